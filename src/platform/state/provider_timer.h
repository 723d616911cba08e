#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace cf {

// Runs delayed jobs on the UI thread: the container's retries of failing
// providers, the snack bars' timeouts. Its owner (the container, a snack-bar
// host) owns it; a job still pending when the event loop's timer is
// destroyed never runs. Tests put a fake clock in its place.
class ProviderTimer {
public:
    virtual ~ProviderTimer() = default;
    virtual void schedule(std::chrono::milliseconds delay, std::function<void()> job) = 0;
};

// Single-shot timers of the UI thread's event loop.
std::unique_ptr<ProviderTimer> makeEventLoopTimer();

} // namespace cf
