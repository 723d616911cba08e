// The local note generation of a five-hour, a ten-hour and a twenty-hour
// meeting (about 6,000, 12,000 and 24,000 finals): the stand-in dialogue
// said over and over, as the stand-in recogniser gives it (varied 0),
// numbered so that every line differs (1), and lines of words drawn at
// random from few characters (2). Twice the finals should take about
// twice the time.

#include <cstddef>

#include <benchmark/benchmark.h>

#include "support/long_meetings.h"
#include "text/note_generator.h"

namespace {

using namespace cfcore;

void noteGeneration(benchmark::State& state)
{
    const auto finals = static_cast<std::size_t>(state.range(0));
    NoteRequest request = test::longMeeting(finals, static_cast<test::MeetingText>(state.range(1)), 1'765'000'000'000);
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
    ->ArgsProduct({{6000, 12000, 24000}, {0, 1, 2}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
