// Segments per second through the meeting engine: a live meeting's burst
// of meeting time, each final stored and sent as in a real meeting.

#include <cstdlib>
#include <future>
#include <string>

#include <benchmark/benchmark.h>

#include "core_areas.h"
#include "common/uuid.h"
#include "runtime/runtime.h"
#include "runtime/scheduler.h"

namespace {

using namespace cfcore;

template <typename Job>
void onWorker(Job job)
{
    // The caller blocks until the job has run on the core's worker, so the job may capture locals
    // by reference.
    std::promise<void> done;
    auto finished = done.get_future();
    runOnWorker([&] {
        job(Core::instance());
        done.set_value();
    });
    finished.get();
}

bool openCore()
{
    static const bool opened = [] {
        // mkdtemp replaces the XXXXXX in the string's own buffer, so afterwards folder names the
        // created directory.
        std::string folder = "/tmp/cf-meeting-bench-XXXXXX";
        if (!::mkdtemp(folder.data()))
            return false;
        // The manual clock is set before init, so the core opens at a fixed time rather than at
        // wall-clock time.
        Scheduler::instance().useManualClock(1'765'000'000'000);
        bool ok = false;
        onWorker([&](Core& core) {
            core.lifecycle.init(Call<HandleReply>(0), InitArgs{"https://g.invalid/api/v1",
                                                               folder + "/Confera/data/_unauth/confera.db"});
            // ok is written on the worker; the wait on the future in onWorker orders that write
            // before the read below.
            ok = core.context.isOpen();
        });
        return ok;
    }();
    return opened;
}

void BM_MeetingBurst(benchmark::State& state)
{
    if (!openCore()) {
        state.SkipWithError("the core did not open");
        return;
    }
    // Minutes to milliseconds: Arg(60) gives 3,600,000 ms, one hour of meeting.
    const std::int64_t meetingMs = state.range(0) * 60'000;
    std::int64_t segments = 0;
    for (auto _ : state) {
        // Starting a meeting under a fresh id stays out of the timing, so only the burst is
        // measured.
        state.PauseTiming();
        const std::string id = newUuidV4();
        onWorker([&](Core& core) {
            Call<std::string> call(0);
            core.engine.start(call, MeetingStartArgs{0, id, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                                     std::nullopt});
        });
        state.ResumeTiming();
        std::int64_t finals = 0;
        onWorker([&](Core& core) { finals = core.engine.burst(meetingMs); });
        segments += finals;
        // Ending the meeting is paused too, so it does not count toward the rate.
        state.PauseTiming();
        onWorker([&](Core& core) {
            Call<void> call(0);
            core.engine.end(call, id);
        });
        state.ResumeTiming();
    }
    state.counters["segments/s"] = benchmark::Counter(static_cast<double>(segments), benchmark::Counter::kIsRate);
}
// The work runs on the core's worker, so the rate is per wall-clock second.
BENCHMARK(BM_MeetingBurst)->Arg(60)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
