/*
 * Formats local search hits into a readable answer with numbered citations, and into a one-line
 * JSON "[HITS: ...]" frame that storedAnswer puts after the answer. User texts inside citation
 * lines, error frames and failure markers are flattened to one line, so each stays on a single
 * line. answerChunks cuts text for streaming on code point boundaries and keeps any chunk from
 * being taken for a control frame by readsAsControlFrame.
 */
#include "chat/answer_text.h"

#include <cstdio>

#include <nlohmann/json.hpp>

namespace cfcore {

namespace {

std::string oneLine(std::string text)
{
    for (char& c : text) {
        if (c == '\n' || c == '\r')
            c = ' ';
    }
    return text;
}

std::string clockText(std::int64_t ms)
{
    // Zero or negative times show as "00:00". For example, 3,725,000 ms is 3725 s and shows as
    // "1:02:05", while 65,000 ms shows as "01:05", with no hour field.
    const std::int64_t seconds = ms > 0 ? ms / 1000 : 0;
    char text[32];
    if (seconds >= 3600)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                      static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
    else
        std::snprintf(text, sizeof text, "%02lld:%02lld", static_cast<long long>(seconds / 60),
                      static_cast<long long>(seconds % 60));
    return text;
}

bool isFramed(const std::string& item, const char* prefix)
{
    // Something must follow the prefix, the last byte must be ']' and there must be no newline.
    // "[ERROR: x]" counts as framed; "[ERROR: " alone does not.
    const std::string p(prefix);
    return item.size() > p.size() && item.compare(0, p.size(), p) == 0 && item.back() == ']'
           && item.find('\n') == std::string::npos;
}

const char* sourceTypeOf(const SearchHit& hit)
{
    switch (hit.source) {
    case SearchHitSource::note:
        return "note";
    case SearchHitSource::material:
        return "material";
    case SearchHitSource::segment:
        break;
    }
    // A segment hit is split by its keyed flag into two source types.
    return hit.keyed ? "key_segment" : "segment";
}

bool startsCodePoint(char c)
{
    // UTF-8 continuation bytes look like 10xxxxxx, and every other byte starts a code point. So
    // cutting just before a byte that passes this test never splits a character.
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
}

} // namespace

std::string extractAnswer(const std::vector<SearchHit>& hits)
{
    if (hits.empty())
        return kNotFoundAnswer;
    std::string answer = "根据会议记录，相关内容如下：\n\n";
    // Each line ends with the hit's 1-based position, [1], [2] and so on, in the same order
    // hitsFrame lists the hits.
    for (std::size_t i = 0; i < hits.size(); ++i) {
        const SearchHit& hit = hits[i];
        const std::string title = hit.meetingTitle.empty() ? "无标题会议" : oneLine(hit.meetingTitle);
        std::string source;
        switch (hit.source) {
        case SearchHitSource::segment:
            source = oneLine(hit.speaker) + "（" + clockText(hit.startMs) + "，《" + title + "》）";
            break;
        case SearchHitSource::note:
            source = std::string("会议纪要（《") + title + "》）";
            break;
        case SearchHitSource::material:
            source = "会议材料 " + oneLine(hit.fileName) + "（《" + title + "》）";
            break;
        }
        answer += "- " + source + "：" + oneLine(hit.text) + " [" + std::to_string(i + 1) + "]\n";
    }
    answer += "\n（以上为本地检索摘录，非 AI 生成）";
    return answer;
}

std::string hitsFrame(const std::vector<SearchHit>& hits)
{
    nlohmann::json list = nlohmann::json::array();
    for (const SearchHit& hit : hits) {
        nlohmann::json element{{"meetingId", hit.meetingId},
                               {"meetingTitle", hit.meetingTitle},
                               {"text", hit.text},
                               {"meetingDate", hit.meetingStartedAtMs},
                               {"score", hit.score},
                               {"sourceType", sourceTypeOf(hit)}};
        // Only a segment has a place in the meeting's time.
        if (hit.source == SearchHitSource::segment) {
            element["startedAt"] = hit.startMs;
            element["endedAt"] = hit.endMs;
            element["segmentId"] = hit.segmentId;
        }
        if (hit.source == SearchHitSource::material)
            element["fileName"] = hit.fileName;
        list.push_back(std::move(element));
    }
    // Compact, so the frame is one line; broken UTF-8 from storage must not
    // stop the answer.
    return "[HITS: " + list.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "]";
}

std::string storedAnswer(const std::string& answer, const std::vector<SearchHit>& hits)
{
    if (hits.empty())
        return answer;
    // The frame goes on its own line after the answer. With no hits, no frame is added.
    return answer + "\n" + hitsFrame(hits);
}

std::string errorFrame(const std::string& code, const std::string& detail)
{
    // Only the detail is flattened; the code is inserted as given.
    return "[ERROR: " + code + "|" + oneLine(detail) + "]";
}

std::string failureMarker(const std::string& reason)
{
    return "[FAILED: " + oneLine(reason) + "]";
}

bool readsAsControlFrame(const std::string& item)
{
    // The done and thinking frames must match exactly. HITS and ERROR frames carry varying
    // content, so they are matched by shape.
    return item == kDoneFrame || item == kThinkingFrame || isFramed(item, "[HITS: ") || isFramed(item, "[ERROR: ");
}

std::vector<std::string> answerChunks(const std::string& text, std::size_t maxCodePoints)
{
    std::vector<std::string> chunks;
    // A zero limit gives no chunks, even for non-empty text.
    if (maxCodePoints == 0)
        return chunks;
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t end = from;
        std::size_t taken = 0;
        // Each pass steps over one whole code point. With maxCodePoints 2, "中文字" (9 bytes) becomes
        // "中文" (6 bytes) and then "字".
        while (end < text.size() && taken < maxCodePoints) {
            ++end;
            while (end < text.size() && !startsCodePoint(text[end]))
                ++end;
            ++taken;
        }
        std::string chunk = text.substr(from, end - from);
        // Only longer pieces could; cut one code point off and go on.
        if (readsAsControlFrame(chunk)) {
            // Steps back from the last byte to the start of the last code point and drops it. The
            // next chunk then begins with that code point.
            std::size_t cut = chunk.size() - 1;
            while (cut > 0 && !startsCodePoint(chunk[cut]))
                --cut;
            chunk.resize(cut);
            end = from + cut;
        }
        chunks.push_back(std::move(chunk));
        from = end;
    }
    return chunks;
}

} // namespace cfcore
