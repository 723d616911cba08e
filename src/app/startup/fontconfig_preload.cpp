/*
 * Runs FcInit on a worker thread and lets other code wait for it through a process-wide counter,
 * guarded by a mutex and signalled by a condition variable.
 */
#include "app/startup/fontconfig_preload.h"

#include <condition_variable>
#include <mutex>
#include <system_error>

#include <fontconfig/fontconfig.h>

namespace cf {

namespace {

struct PreloadState {
    std::mutex mutex;
    std::condition_variable finished;
    int running = 0;
};

PreloadState& preloadState()
{
    static PreloadState state;
    return state;
}

} // namespace

FontconfigPreload::FontconfigPreload()
{
    PreloadState& state = preloadState();
    {
        const std::lock_guard lock(state.mutex);
        // The count rises before the thread starts, so an awaitFontconfigPreload right after
        // construction cannot see zero and return early.
        ++state.running;
    }
    // Without a thread Qt loads the configuration itself when it first needs it.
    try {
        m_worker = std::thread([&state] {
            FcInit();
            {
                const std::lock_guard lock(state.mutex);
                --state.running;
            }
            state.finished.notify_all();
        });
    } catch (const std::system_error&) {
        const std::lock_guard lock(state.mutex);
        // When no thread could be made, the count is taken back so that waiters do not block on a
        // load that never happens.
        --state.running;
    }
}

FontconfigPreload::~FontconfigPreload()
{
    if (m_worker.joinable())
        m_worker.join();
}

void awaitFontconfigPreload()
{
    PreloadState& state = preloadState();
    std::unique_lock lock(state.mutex);
    state.finished.wait(lock, [&state] { return state.running == 0; });
}

} // namespace cf
