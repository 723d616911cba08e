// Replace-all over a five-hour meeting's 6,000 stored finals, in one
// transaction as the core runs it, and the undo that puts the texts back.

#include <cstdint>
#include <cstdlib>
#include <future>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "common/uuid.h"
#include "core_areas.h"
#include "runtime/runtime.h"
#include "runtime/scheduler.h"
#include "store/meeting_store.h"
#include "store/transcript_store.h"

namespace {

using namespace cfcore;

// Every third segment (i = 0, 3, 6, …) holds the searched word, so each replace-all changes 2,000
// of the 6,000 texts.
constexpr int kSegments = 6'000;

// Runs the job on the core's worker with Core::instance() and blocks the benchmark thread until it
// returns. This lets the lambdas capture locals by reference.
template <typename Job>
void onWorker(Job job)
{
    std::promise<void> done;
    auto finished = done.get_future();
    runOnWorker([&] {
        job(Core::instance());
        done.set_value();
    });
    finished.get();
}

// The id of a stored meeting of kSegments finals; "里程碑" in every third.
std::string storedMeeting()
{
    // The static initializer builds the meeting once per process, and both benchmarks share it. An
    // empty id means the temporary folder or the core's database did not open.
    static const std::string id = [] {
        std::string folder = "/tmp/cf-replace-bench-XXXXXX";
        if (!::mkdtemp(folder.data()))
            return std::string();
        Scheduler::instance().useManualClock(1'765'000'000'000);
        std::string meetingId;
        onWorker([&](Core& core) {
            core.lifecycle.init(Call<HandleReply>(0), InitArgs{"https://g.invalid/api/v1",
                                                               folder + "/Confera/data/_unauth/confera.db"});
            // With no open database, meetingId stays empty and each benchmark skips with an error.
            if (!core.context.isOpen())
                return;
            Database& db = core.context.database();
            meetingId = newUuidV4();
            Meeting meeting{};
            meeting.id = meetingId;
            meeting.title = "季度规划";
            meeting.startedAtMs = 1'765'000'000'000;
            meeting.status = MeetingStatus::ended;
            meeting.source = "live";
            // The meeting and all its segments are written in one transaction rather than 6,001
            // separate ones.
            inTransaction(db, [&] {
                writeMeeting(db, meeting);
                for (int i = 0; i < kSegments; ++i) {
                    // Segment i starts at i × 3,000 ms and ends 2,800 ms later; for example,
                    // segment 2 spans 6,000 to 8,800.
                    const std::int64_t at = std::int64_t{i} * 3'000;
                    std::string text = "第" + std::to_string(i) + "段，我们先过一下本周的进度，然后讨论下一个";
                    text += i % 3 == 0 ? "里程碑的排期和风险。" : "版本的测试安排和上线计划。";
                    insertFinalSegment(db, {"seg-" + std::to_string(i), meetingId, i % 4, text, at, at + 2'800,
                                            SegmentSource::final_, at});
                }
            });
        });
        return meetingId;
    }();
    return id;
}

void BM_ReplaceAll(benchmark::State& state)
{
    const std::string id = storedMeeting();
    if (id.empty()) {
        state.SkipWithError("the core did not open");
        return;
    }
    std::uint32_t replaced = 0;
    // Only the replace is timed. It runs in one transaction, and its result carries the texts it
    // overwrote.
    for (auto _ : state) {
        ReplaceAllResult result{};
        onWorker([&](Core& core) {
            Database& db = core.context.database();
            result = inTransaction(db, [&] { return replaceInSegments(db, id, "里程碑", "节点"); });
        });
        replaced = result.replacedCount;
        // The undo runs with the clock paused. It puts the previous texts back, so every iteration
        // starts from the same stored texts and replaces the same 2,000.
        state.PauseTiming();
        onWorker([&](Core& core) {
            Database& db = core.context.database();
            inTransaction(db, [&] { return restoreSegmentTexts(db, id, result.previousTexts); });
        });
        state.ResumeTiming();
    }
    // This reports the last iteration's count, which is the same in every iteration because each
    // one is undone.
    state.counters["replaced"] = replaced;
}
// The work runs on the worker thread while this thread only waits, so wall-clock time is measured
// rather than this thread's CPU time.
BENCHMARK(BM_ReplaceAll)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_RestoreAfterReplaceAll(benchmark::State& state)
{
    const std::string id = storedMeeting();
    if (id.empty()) {
        state.SkipWithError("the core did not open");
        return;
    }
    for (auto _ : state) {
        // This mirrors BM_ReplaceAll: the replace is untimed and only the restore is measured,
        // which still leaves the texts as they began.
        state.PauseTiming();
        ReplaceAllResult result{};
        onWorker([&](Core& core) {
            Database& db = core.context.database();
            result = inTransaction(db, [&] { return replaceInSegments(db, id, "里程碑", "节点"); });
        });
        state.ResumeTiming();
        onWorker([&](Core& core) {
            Database& db = core.context.database();
            inTransaction(db, [&] { return restoreSegmentTexts(db, id, result.previousTexts); });
        });
    }
}
BENCHMARK(BM_RestoreAfterReplaceAll)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
