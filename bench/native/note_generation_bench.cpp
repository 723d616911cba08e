// The local note generation of a five-hour and a ten-hour meeting (about
// 6,000 and 12,000 finals): the stand-in dialogue said over and over, as
// the stand-in recogniser gives it (varied 0), numbered so that every line
// differs (1), and lines of words drawn at random from few characters (2).

#include <cstdint>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "recognition/dialogue.h"
#include "text/note_generator.h"

namespace {

using namespace cfcore;

// Lines of a dozen words of two characters drawn from seventeen, as a long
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

NoteRequest longMeeting(std::size_t finals, int varied)
{
    NoteRequest request;
    request.title = "周会";
    request.meetingStartMs = 1'765'000'000'000;
    const auto& lines = recognition::dialogueLines();
    for (std::size_t i = 0; i < finals; ++i) {
        const recognition::DialogueLine& line = lines[i % lines.size()];
        std::string text = recognition::renderDialogueText(line.text, {});
        if (varied == 2)
            text = wordSalad(i);
        else if (varied == 1)
            text = "第" + std::to_string(i) + "项，" + text + "（" + std::to_string(i * 7919 % 10007) + "）";
        request.lines.push_back({std::string(line.voice), std::move(text)});
    }
    return request;
}

void noteGeneration(benchmark::State& state)
{
    const auto finals = static_cast<std::size_t>(state.range(0));
    NoteRequest request = longMeeting(finals, static_cast<int>(state.range(1)));
    request.depth = state.range(2) != 0 ? NoteDepth::detailed : NoteDepth::actionItems;
    std::size_t items = 0;
    for (auto _ : state) {
        const GeneratedNote note = generateMeetingNote(request);
        items = note.actionItems.size();
        benchmark::DoNotOptimize(note.markdown.data());
    }
    state.counters["finals"] = static_cast<double>(finals);
    state.counters["actionItems"] = static_cast<double>(items);
}

BENCHMARK(noteGeneration)
    ->ArgNames({"finals", "varied", "detailed"})
    ->ArgsProduct({{6000, 12000}, {0, 1, 2}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
