/*
 * Measures UTF-8 texts in code points against the limits declared beside it and words the
 * refusals. Each requireXWithinLimits helper checks a list's length first, then each text, mostly
 * through requireWithinLimit. Each throws CoreError with contentTooLong on the first excess.
 * splitToSegmentLimit instead cuts an over-long text into pieces that each pass the segment limit,
 * preferring a break near each piece's end.
 */
#include "common/text_limits.h"

#include <algorithm>

#include "common/core_error.h"

namespace cfcore {

namespace {

// UTF-8 continuation bytes are 10xxxxxx; every other byte starts a code point.
bool isContinuation(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// "5000 字", or "20 万字" for a round ten thousand, as the figures are read.
std::string characters(std::size_t n)
{
    // Example: 200000 gives "20 万字", while 5000 and 15000 stay as plain counts.
    if (n >= 10'000 && n % 10'000 == 0)
        return std::to_string(n / 10'000) + " 万字";
    return std::to_string(n) + " 字";
}

// Takes one whole code point, so full-width punctuation matches only as its complete byte
// sequence.
bool endsSentenceOrWord(std::string_view codePoint)
{
    static constexpr std::string_view kBreaks[] = {" ", "\t", "。", "！", "？", "；", ".", "!", "?", ";"};
    return std::find(std::begin(kBreaks), std::end(kBreaks), codePoint) != std::end(kBreaks);
}

} // namespace

// Counts the bytes that start a code point; in invalid UTF-8 a stray continuation byte is not
// counted and a stray lead byte is.
std::size_t utf8CodePoints(std::string_view text)
{
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) { return !isContinuation(c); }));
}

void requireWithinLimit(std::string_view text, std::size_t limit, const std::string& message)
{
    // A code point takes one to four bytes, so most texts are decided by size alone.
    if (text.size() <= limit)
        return;
    // Above 4 × limit bytes, even four-byte code points cannot fit, so only sizes in between are
    // counted. Example: with limit 50, 120 bytes is counted, while 201 bytes is refused at once.
    if (text.size() > 4 * limit || utf8CodePoints(text) > limit)
        throw CoreError(CoreErrorCode::contentTooLong, message);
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

std::string meetingTitleTooLongMessage()
{
    return "会议标题不能超过 " + characters(kMaxMeetingTitleCodePoints);
}

std::string questionTooLongMessage()
{
    return "问题不能超过 " + characters(kMaxQuestionCodePoints) + "，请精简后再问";
}

std::string topicTitleTooLongMessage()
{
    return "对话标题不能超过 " + characters(kMaxTopicTitleCodePoints);
}

std::string hotwordTooLongMessage()
{
    return "热词不能超过 " + characters(kMaxHotwordCodePoints);
}

std::string convertedMaterialTooLongMessage()
{
    // (2 << 20) >> 20 gives the 2 in "2 MB".
    return "转换后的文字超过 " + std::to_string(kMaxMaterialMarkdownBytes >> 20) + " MB，请拆分文件后再添加";
}

void requireMeetingFormWithinLimits(const std::optional<std::string>& title, const std::optional<std::string>& agenda,
                                    const std::optional<std::vector<Participant>>& participants)
{
    if (title)
        requireWithinLimit(*title, kMaxMeetingTitleCodePoints, meetingTitleTooLongMessage());
    if (agenda)
        requireWithinLimit(*agenda, kMaxAgendaCodePoints, "会议议程不能超过 " + characters(kMaxAgendaCodePoints));
    if (!participants)
        return;
    // The count is checked before any entry, so at most kMaxParticipants names are measured.
    if (participants->size() > kMaxParticipants)
        throw CoreError(CoreErrorCode::contentTooLong, "参会人不能超过 " + std::to_string(kMaxParticipants) + " 位");
    for (const Participant& participant : *participants) {
        requireWithinLimit(participant.name, kMaxParticipantNameCodePoints,
                           "参会人姓名不能超过 " + characters(kMaxParticipantNameCodePoints));
        if (participant.role)
            requireWithinLimit(*participant.role, kMaxParticipantRoleCodePoints,
                               "参会人角色不能超过 " + characters(kMaxParticipantRoleCodePoints));
    }
}

void requireMaterialsWithinLimits(const std::vector<PreMeetingMaterialInput>& materials)
{
    if (materials.size() > kMaxMaterials)
        throw CoreError(CoreErrorCode::contentTooLong, "会议材料不能超过 " + std::to_string(kMaxMaterials) + " 个");
    std::size_t total = 0;
    for (const PreMeetingMaterialInput& material : materials) {
        requireWithinLimit(material.fileName, kMaxMaterialFileNameCodePoints,
                           "材料文件名不能超过 " + characters(kMaxMaterialFileNameCodePoints));
        if (material.markdownText.size() > kMaxMaterialMarkdownBytes)
            throw CoreError(CoreErrorCode::contentTooLong, "材料「" + material.fileName + "」的文字超过 "
                                                     + std::to_string(kMaxMaterialMarkdownBytes >> 20)
                                                     + " MB，请删去该材料后再保存");
        total += material.markdownText.size();
    }
    // The total limit equals the per-material one, so two materials of 1.5 MB each pass singly and
    // are refused together. With at most 100 materials of 2 MB each, the sum cannot overflow.
    if (total > kMaxMaterialsMarkdownBytes)
        throw CoreError(CoreErrorCode::contentTooLong, "会议材料的文字合计不能超过 " + std::to_string(kMaxMaterialsMarkdownBytes >> 20)
                                                 + " MB，请删去部分材料后再保存");
}

void requireHotwordsWithinLimits(const std::optional<std::vector<Hotword>>& hotwords)
{
    // An absent list is not checked; an empty one passes.
    if (!hotwords)
        return;
    if (hotwords->size() > kMaxHotwords)
        throw CoreError(CoreErrorCode::contentTooLong, "热词不能超过 " + std::to_string(kMaxHotwords) + " 个");
    for (const Hotword& hotword : *hotwords)
        requireWithinLimit(hotword.word, kMaxHotwordCodePoints, hotwordTooLongMessage());
}

void requireWorkTermsWithinLimits(const std::vector<std::string>& terms)
{
    if (terms.size() > kMaxWorkTerms)
        throw CoreError(CoreErrorCode::contentTooLong, "最多添加 " + std::to_string(kMaxWorkTerms) + " 个术语");
    for (const std::string& term : terms)
        requireWithinLimit(term, kMaxWorkTermCodePoints, "术语不能超过 " + characters(kMaxWorkTermCodePoints));
}

void requireSettingWithinLimits(const std::string& key, const std::string& value)
{
    requireWithinLimit(key, kMaxSettingKeyCodePoints, "设置项名称不能超过 " + characters(kMaxSettingKeyCodePoints));
    requireWithinLimit(value, kMaxSettingValueCodePoints, "设置值不能超过 " + characters(kMaxSettingValueCodePoints));
}

void requireUsageEventWithinLimits(const std::string& event, const std::vector<StatDim>& dims)
{
    const std::string message = "统计事件过长";
    // Every part of the event reuses the setting limits and one message, so the refusal does not
    // say which part was too long.
    requireWithinLimit(event, kMaxSettingKeyCodePoints, message);
    if (dims.size() > kMaxUsageDimensions)
        throw CoreError(CoreErrorCode::contentTooLong, message);
    for (const StatDim& dim : dims) {
        requireWithinLimit(dim.key, kMaxSettingKeyCodePoints, message);
        requireWithinLimit(dim.value, kMaxSettingValueCodePoints, message);
    }
}

// Each round walks exactly limit code points, remembering the last space or sentence end among the
// 4000th to the 5000th. The piece ends right after it, else at the 5000th. Example: 12000 code
// points whose last such break in the first 5000 is the 4500th give a piece of 4500 and leave
// 7500.
std::vector<std::string> splitToSegmentLimit(const std::string& text)
{
    constexpr std::size_t limit = kMaxSegmentTextCodePoints;
    constexpr std::size_t lookFrom = limit - limit / 5;
    std::vector<std::string> pieces;
    std::size_t remaining = utf8CodePoints(text);
    std::size_t from = 0;
    // remaining > limit means at least limit + 1 code points lie ahead, so the walk below stays
    // inside the text.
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
            // A later break overwrites an earlier one, so the last one in the window wins.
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
    // The rest is within the limit; an empty text yields one empty piece.
    pieces.push_back(text.substr(from));
    return pieces;
}

} // namespace cfcore
