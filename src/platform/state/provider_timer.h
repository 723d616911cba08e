#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace cf {

// Runs the container's delayed jobs (the retries of failing providers).
// The container owns it; a job still pending when it is destroyed never
// runs. Tests put a fake clock in its place.
class ProviderTimer {
public:
    virtual ~ProviderTimer() = default;
    virtual void schedule(std::chrono::milliseconds delay, std::function<void()> job) = 0;
};

// Single-shot timers of the UI thread's event loop.
std::unique_ptr<ProviderTimer> makeEventLoopTimer();

} // namespace cf
