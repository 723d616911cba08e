#include "core_areas.h"

#include <future>
#include <optional>
#include <string>

#include "common/disk_fault_seam.h"
#include "common/file_ops.h"
#include "runtime/runtime.h"
#include "runtime/scheduler.h"
#include "runtime/test_hooks.h"

namespace cfcore {

Core& Core::instance()
{
    static Core* core = new Core;
    return *core;
}

} // namespace cfcore

// The test hooks that reach into an area (see runtime/test_hooks.h).

#define CF_EXPORT extern "C" __attribute__((visibility("default")))

// Writes a short WAV (16 kHz mono, 16-bit) of `durationMs` as the recording
// of `meetingId` in the account the core has open. false when the hooks are
// off, before init or for an invalid id. Never call it from the worker.
CF_EXPORT bool cfcore_test_create_recording(const char* meetingId, int64_t durationMs)
{
    using namespace cfcore;
    if (!testHooksEnabled() || !meetingId)
        return false;
    std::promise<bool> created;
    auto result = created.get_future();
    runOnWorker([&created, id = std::string(meetingId), durationMs] {
        created.set_value(Core::instance().recordings.createTestRecording(id, durationMs));
    });
    return result.get();
}

// Starts (true) or finishes (false) one note generation as the note code
// will, so that the refusals it causes can be tested before notes exist.
// false when the hooks are off. Never call it from the worker.
CF_EXPORT bool cfcore_test_note_generation(bool running)
{
    using namespace cfcore;
    if (!testHooksEnabled())
        return false;
    std::promise<void> done;
    auto finished = done.get_future();
    runOnWorker([&done, running] {
        CoreContext& context = Core::instance().context;
        if (running)
            context.noteGenerationStarted();
        else
            context.noteGenerationFinished();
        done.set_value();
    });
    finished.get();
    return true;
}

namespace {

// Runs `job` on the worker and waits for it; false when the hooks are off.
template <typename Job>
bool onWorkerIfHooks(Job job)
{
    using namespace cfcore;
    if (!testHooksEnabled())
        return false;
    std::promise<void> done;
    auto finished = done.get_future();
    runOnWorker([&done, &job] {
        job(Core::instance());
        done.set_value();
    });
    finished.get();
    return true;
}

} // namespace

// The clock of the core: a speed factor (> 0) for its timers and simulated
// latencies, or a manual clock standing at `startMs` (epoch ms) that only
// cfcore_test_advance_clock moves. Never call them from the worker.
CF_EXPORT bool cfcore_test_set_speed_factor(double factor)
{
    if (!cfcore::testHooksEnabled() || !(factor > 0.0))
        return false;
    cfcore::Scheduler::instance().setSpeedFactor(factor);
    return true;
}

CF_EXPORT bool cfcore_test_use_manual_clock(int64_t startMs)
{
    if (!cfcore::testHooksEnabled())
        return false;
    cfcore::Scheduler::instance().useManualClock(startMs);
    return true;
}

// Moves the manual clock by `ms`, running every timer due on the way (the
// live meeting's clock among them) before it returns.
CF_EXPORT bool cfcore_test_advance_clock(int64_t ms)
{
    if (!cfcore::testHooksEnabled() || !cfcore::Scheduler::instance().isManualClock())
        return false;
    cfcore::Scheduler::instance().advanceManualClock(ms);
    return true;
}

// The next `count` calls of `operation` (its name in the interface, e.g.
// "meetingStart") fail with `code`.
CF_EXPORT bool cfcore_test_fail_next(const char* operation, int32_t count, const char* code)
{
    if (!operation || !code)
        return false;
    return onWorkerIfHooks([op = std::string(operation), count, c = std::string(code)](cfcore::Core& core) {
        core.context.injectedFaults().failNext(op, count, c);
    });
}

// At that meeting-clock time of the live meeting its speech link drops, or
// its persistence reports a failure; negative: never.
CF_EXPORT bool cfcore_test_disconnect_at(int64_t positionMs)
{
    return onWorkerIfHooks([positionMs](cfcore::Core& core) {
        core.engine.disconnectAt(positionMs < 0 ? std::optional<int64_t>() : std::optional<int64_t>(positionMs));
    });
}

CF_EXPORT bool cfcore_test_persist_failed_at(int64_t positionMs)
{
    return onWorkerIfHooks([positionMs](cfcore::Core& core) {
        core.engine.persistFailedAt(positionMs < 0 ? std::optional<int64_t>() : std::optional<int64_t>(positionMs));
    });
}

// After `bytes` more bytes every file write of the core fails with
// `errorNumber` (ENOSPC: as on a full disk); negative bytes ends that.
CF_EXPORT bool cfcore_test_fail_writes_after(int64_t bytes, int32_t errorNumber)
{
    if (!cfcore::testHooksEnabled())
        return false;
    cfcore::setWriteFaultForTesting(bytes, errorNumber);
    return true;
}

// The meeting duration limit in ms of meeting time; 0 restores five hours.
CF_EXPORT bool cfcore_test_set_duration_limit(int64_t limitMs)
{
    return onWorkerIfHooks([limitMs](cfcore::Core& core) { core.engine.setDurationLimitMs(limitMs); });
}

// Runs the live meeting `meetingMs` of meeting time ahead at once; the
// number of finals it gave, -1 when no meeting records or the hooks are off.
CF_EXPORT int64_t cfcore_test_burst(int64_t meetingMs)
{
    int64_t finals = -1;
    onWorkerIfHooks([&finals, meetingMs](cfcore::Core& core) { finals = core.engine.burst(meetingMs); });
    return finals;
}

// The disk the core writes to is full (1: as SQLite reports it, 2: as an
// I/O error with ENOSPC) or has space again (0): every write of a database
// file and of the core's own files fails meanwhile. Only databases opened
// while the hooks are enabled see it, which are all of a test's.
CF_EXPORT bool cfcore_test_fill_disk(int32_t fault)
{
    using cfcore::DiskFault;
    if (!cfcore::testHooksEnabled() || fault < 0 || fault > 2)
        return false;
    return cfcore::setSimulatedDiskFault(fault == 0 ? DiskFault::none
                                         : fault == 1 ? DiskFault::full
                                                      : DiskFault::noSpaceIoError);
}
