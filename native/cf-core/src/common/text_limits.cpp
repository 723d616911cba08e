#include "common/text_limits.h"

#include <algorithm>

#include "meetings/meeting_error.h"

namespace cfcore {

namespace {

bool isContinuation(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// "5000 字", or "20 万字" for a round ten thousand, as the figures are read.
std::string characters(std::size_t n)
{
    if (n >= 10'000 && n % 10'000 == 0)
        return std::to_string(n / 10'000) + " 万字";
    return std::to_string(n) + " 字";
}

bool endsSentenceOrWord(std::string_view codePoint)
{
    static constexpr std::string_view kBreaks[] = {" ", "\t", "。", "！", "？", "；", ".", "!", "?", ";"};
    return std::find(std::begin(kBreaks), std::end(kBreaks), codePoint) != std::end(kBreaks);
}

} // namespace

std::size_t utf8CodePoints(std::string_view text)
{
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) { return !isContinuation(c); }));
}

void requireWithinLimit(std::string_view text, std::size_t limit, const std::string& message)
{
    // A code point takes one to four bytes, so most texts are decided by size alone.
    if (text.size() <= limit)
        return;
    if (text.size() > 4 * limit || utf8CodePoints(text) > limit)
        throw MeetingError(kTextTooLongCode, message);
}

std::string segmentTooLongMessage()
{
    return "一段转写不能超过 " + characters(kMaxSegmentTextCodePoints) + "，请分段后再保存";
}

std::string findTooLongMessage()
{
    return "查找内容不能超过 " + characters(kMaxSegmentTextCodePoints);
}

std::string replacementResultTooLongMessage()
{
    return "替换后有段落超过 " + characters(kMaxSegmentTextCodePoints) + "或替换结果超过 "
           + characters(kMaxReplaceResultCodePoints) + "，未做替换，请缩短替换内容";
}

std::string noteTooLongMessage()
{
    return "纪要不能超过 " + characters(kMaxNoteCodePoints) + "，请精简后再保存";
}

std::string speakerLabelTooLongMessage()
{
    return "发言人称呼不能超过 " + characters(kMaxSpeakerLabelCodePoints);
}

std::vector<std::string> splitToSegmentLimit(const std::string& text)
{
    constexpr std::size_t limit = kMaxSegmentTextCodePoints;
    constexpr std::size_t lookFrom = limit - limit / 5;
    std::vector<std::string> pieces;
    std::size_t remaining = utf8CodePoints(text);
    std::size_t from = 0;
    while (remaining > limit) {
        std::size_t end = from;
        std::size_t taken = 0;
        std::size_t breakAt = std::string::npos;
        std::size_t takenAtBreak = 0;
        while (taken < limit) {
            std::size_t next = end + 1;
            while (next < text.size() && isContinuation(text[next]))
                ++next;
            ++taken;
            if (taken >= lookFrom && endsSentenceOrWord(std::string_view(text).substr(end, next - end))) {
                breakAt = next;
                takenAtBreak = taken;
            }
            end = next;
        }
        if (breakAt != std::string::npos) {
            end = breakAt;
            taken = takenAtBreak;
        }
        pieces.push_back(text.substr(from, end - from));
        from = end;
        remaining -= taken;
    }
    pieces.push_back(text.substr(from));
    return pieces;
}

} // namespace cfcore
