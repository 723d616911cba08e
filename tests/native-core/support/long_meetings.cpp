#include "support/long_meetings.h"

#include <cstdint>
#include <string>

#include "recognition/dialogue.h"

namespace cfcore::test {

namespace {

// Lines of a dozen words of two characters drawn from few, as a long
// discussion of few topics gives them: each pair of characters in hundreds
// of lines, none in most.
std::string wordSalad(std::size_t line)
{
    static const std::u32string kSyllables = U"版本发布接口测试数据看板用户增长渠道预算成本方案风";
    std::uint64_t state = 0x9E3779B97F4A7C15ULL * (line + 1);
    std::u32string text;
    for (int word = 0; word < 12; ++word) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        text += kSyllables[(state >> 33) % kSyllables.size()];
        text += kSyllables[(state >> 45) % kSyllables.size()];
        text += word == 5 ? U'，' : U'的';
    }
    text += U'。';
    std::string utf8;
    for (const char32_t c : text) {
        utf8 += static_cast<char>(0xE0 | (c >> 12));
        utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        utf8 += static_cast<char>(0x80 | (c & 0x3F));
    }
    return utf8;
}

} // namespace

NoteRequest longMeeting(std::size_t finals, MeetingText kind, std::int64_t startMs)
{
    NoteRequest request;
    request.title = "周会";
    request.meetingStartMs = startMs;
    const auto& lines = recognition::dialogueLines();
    for (std::size_t i = 0; i < finals; ++i) {
        const recognition::DialogueLine& line = lines[i % lines.size()];
        std::string text = recognition::renderDialogueText(line.text, {});
        if (kind == MeetingText::wordSalad)
            text = wordSalad(i);
        else if (kind == MeetingText::numbered)
            text = "第" + std::to_string(i) + "项，" + text + "（" + std::to_string(i * 7919 % 10007) + "）";
        request.lines.push_back({std::string(line.voice), std::move(text)});
    }
    return request;
}

} // namespace cfcore::test
