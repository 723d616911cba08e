#include "core_areas.h"

#include <future>
#include <string>

#include "runtime/runtime.h"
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
