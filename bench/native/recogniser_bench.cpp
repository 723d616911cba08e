// Hours of a meeting recognised at once, as the meeting engine's burst
// mode asks: segments (with all their drafts) per second, by dialogue
// pace and by sound.
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "recognition/recogniser.h"

namespace {

using cfcore::recognition::Recogniser;
using cfcore::recognition::RecogniserStart;

void countSegments(benchmark::State& state, std::int64_t segments, std::int64_t events)
{
    // kAvgIterations divides by the iteration count, giving segments per burst; the two rates
    // divide the totals by elapsed time.
    state.counters["segments"] = benchmark::Counter(static_cast<double>(segments), benchmark::Counter::kAvgIterations);
    state.counters["segments_per_s"] =
        benchmark::Counter(static_cast<double>(segments), benchmark::Counter::kIsRate);
    state.counters["events_per_s"] = benchmark::Counter(static_cast<double>(events), benchmark::Counter::kIsRate);
}

void BM_BurstByDialogue(benchmark::State& state)
{
    const std::int64_t hours = state.range(0);
    std::int64_t segments = 0;
    std::int64_t events = 0;
    for (auto _ : state) {
        // A fresh recogniser each iteration starts at position 0, so every burst covers the whole
        // span.
        Recogniser recogniser(RecogniserStart{});
        // Hours to milliseconds: Arg(5) gives 18,000,000 ms, with no audio passed.
        const auto burst = recogniser.advanceTo(hours * 3600 * 1000, {});
        for (const auto& event : burst)
            segments += event.isFinal;
        events += static_cast<std::int64_t>(burst.size());
        benchmark::DoNotOptimize(burst.data());
    }
    countSegments(state, segments, events);
}
BENCHMARK(BM_BurstByDialogue)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond);

// Ten minutes of tone bursts and pauses, handed over in one piece.
void BM_BurstBySound(benchmark::State& state)
{
    constexpr std::int64_t kLengthMs = 10 * 60 * 1000;
    // 16 samples per millisecond (16 kHz): 9,600,000 samples for ten minutes, built once outside
    // the timed loop.
    std::vector<std::int16_t> audio(static_cast<std::size_t>(kLengthMs * 16));
    for (std::size_t i = 0; i < audio.size(); ++i) {
        // Each 3,000 ms cycle is 2,000 ms of tone, then 1,000 ms of pause.
        const bool voiced = (i / 16) % 3000 < 2000;
        // The tone is a square wave of 8 samples at +5000 and 8 at -5000, one period per
        // millisecond (1 kHz); the pauses hold values from -3 to 3.
        audio[i] = static_cast<std::int16_t>(voiced ? ((i % 16) < 8 ? 5000 : -5000) : static_cast<int>(i % 7) - 3);
    }
    std::int64_t segments = 0;
    std::int64_t events = 0;
    for (auto _ : state) {
        Recogniser recogniser({.hotwords = {}, .positionMs = 0, .finalsSoFar = 0, .soundDriven = true});
        const auto burst = recogniser.advanceTo(kLengthMs, audio);
        for (const auto& event : burst)
            segments += event.isFinal;
        events += static_cast<std::int64_t>(burst.size());
        benchmark::DoNotOptimize(burst.data());
    }
    countSegments(state, segments, events);
}
BENCHMARK(BM_BurstBySound)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
