// The local note generation of a five-hour meeting (about 6,000 finals):
// the stand-in dialogue said over and over, as the stand-in recogniser
// gives it, and a meeting whose every line differs.

#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "notes/note_generator.h"
#include "recognition/dialogue.h"

namespace {

using namespace cfcore;

constexpr std::size_t kFinals = 6000;

NoteRequest fiveHourMeeting(bool varied)
{
    NoteRequest request;
    request.title = "周会";
    request.meetingStartMs = 1'765'000'000'000;
    const auto& lines = recognition::dialogueLines();
    for (std::size_t i = 0; i < kFinals; ++i) {
        const recognition::DialogueLine& line = lines[i % lines.size()];
        std::string text = recognition::renderDialogueText(line.text, {});
        if (varied)
            text = "第" + std::to_string(i) + "项，" + text + "（" + std::to_string(i * 7919 % 10007) + "）";
        request.lines.push_back({std::string(line.voice), std::move(text)});
    }
    return request;
}

void noteGeneration(benchmark::State& state)
{
    NoteRequest request = fiveHourMeeting(state.range(0) != 0);
    request.depth = state.range(1) != 0 ? NoteDepth::detailed : NoteDepth::actionItems;
    std::size_t items = 0;
    for (auto _ : state) {
        const GeneratedNote note = generateMeetingNote(request);
        items = note.actionItems.size();
        benchmark::DoNotOptimize(note.markdown.data());
    }
    state.counters["finals"] = static_cast<double>(kFinals);
    state.counters["actionItems"] = static_cast<double>(items);
}

BENCHMARK(noteGeneration)
    ->ArgNames({"varied", "detailed"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
