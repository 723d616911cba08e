// The live transcript holder as a long meeting grows: every segment comes
// as five drafts and then its final, and a watcher keeps the previous state
// as the provider container does, so no list is ever the holder's alone.
//
// LiveMeeting: 10,000 finals and 50,000 drafts from an empty transcript;
// final_100_ns and final_10000_ns are the mean cost of the finals around
// the 100th and the 10,000th, draft_ns that of a draft.
// FinalAtSize: one final on a transcript of N finals.
#include <chrono>
#include <cstdint>
#include <optional>

#include <benchmark/benchmark.h>

#include <QObject>

#include "core/transcript/transcript_controller.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kDraftsPerSegment = 5;
// The finals averaged around a position.
constexpr int kWindow = 100;

cf::TranscriptUpdate update(cf::TranscriptKind kind, int segment, int revision)
{
    const QString id = QStringLiteral("seg-%1").arg(segment);
    const QString text = QStringLiteral("我们下周三之前把第二季度的预算表交给财务部门确认").left(8 + revision * 4);
    return {kind, id, segment % 4, text, segment * 3'000LL, segment * 3'000LL + 2'500};
}

double nanosecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count();
}

// Holds the published state the way a watcher does.
struct Watcher {
    explicit Watcher(cf::TranscriptController& controller)
    {
        QObject::connect(&controller, &cf::ControllerBase::stateChanged, &controller,
                         [this, &controller] { held = controller.state(); });
    }
    std::optional<cf::TranscriptViewState> held;
};

void LiveMeeting(benchmark::State& state)
{
    const int finals = static_cast<int>(state.range(0));
    double final100 = 0;
    double finalLast = 0;
    double draftTotal = 0;
    for (auto _ : state) {
        cf::TranscriptController controller;
        Watcher watcher(controller);
        double windowEarly = 0;
        double windowLate = 0;
        double drafts = 0;
        const Clock::time_point meetingStart = Clock::now();
        for (int segment = 1; segment <= finals; ++segment) {
            for (int revision = 0; revision < kDraftsPerSegment; ++revision) {
                const cf::TranscriptUpdate draft = update(cf::TranscriptKind::draft, segment, revision);
                const Clock::time_point start = Clock::now();
                controller.applyDraft(draft);
                drafts += nanosecondsSince(start);
            }
            const cf::TranscriptUpdate settled = update(cf::TranscriptKind::final_, segment, kDraftsPerSegment);
            const Clock::time_point start = Clock::now();
            controller.applyFinal(settled);
            const double cost = nanosecondsSince(start);
            if (segment > 100 - kWindow / 2 && segment <= 100 + kWindow / 2)
                windowEarly += cost;
            if (segment > finals - kWindow)
                windowLate += cost;
        }
        state.SetIterationTime(nanosecondsSince(meetingStart) / 1e9);
        benchmark::DoNotOptimize(controller.state().finals.size());
        final100 += windowEarly / kWindow;
        finalLast += windowLate / kWindow;
        draftTotal += drafts / (static_cast<double>(finals) * kDraftsPerSegment);
    }
    state.counters["final_100_ns"] = benchmark::Counter(final100, benchmark::Counter::kAvgIterations);
    state.counters["final_last_ns"] = benchmark::Counter(finalLast, benchmark::Counter::kAvgIterations);
    state.counters["draft_ns"] = benchmark::Counter(draftTotal, benchmark::Counter::kAvgIterations);
    state.SetItemsProcessed(state.iterations() * finals * (kDraftsPerSegment + 1));
}

void FinalAtSize(benchmark::State& state)
{
    const int size = static_cast<int>(state.range(0));
    QList<cf::TranscriptSegment> stored;
    for (int segment = 1; segment <= size; ++segment) {
        const cf::TranscriptUpdate line = update(cf::TranscriptKind::final_, segment, kDraftsPerSegment);
        stored.append({line.segmentId, QStringLiteral("m1"), line.speakerId, line.text, line.startMs, line.endMs,
                       cf::SegmentSource::final_, 0});
    }
    const cf::TranscriptUpdate next = update(cf::TranscriptKind::final_, size + 1, kDraftsPerSegment);
    cf::TranscriptController controller;
    Watcher watcher(controller);
    for (auto _ : state) {
        controller.loadFinals(stored);
        const Clock::time_point start = Clock::now();
        controller.applyFinal(next);
        state.SetIterationTime(nanosecondsSince(start) / 1e9);
    }
}

} // namespace

BENCHMARK(LiveMeeting)->Arg(10'000)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(FinalAtSize)->Arg(100)->Arg(1'000)->Arg(10'000)->Iterations(2'000)->UseManualTime()->Unit(benchmark::kNanosecond);

BENCHMARK_MAIN();
