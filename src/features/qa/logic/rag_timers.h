#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace cf {

// A running timer; destroying it stops it, also from inside its own job.
class RagTimer {
public:
    virtual ~RagTimer() = default;
};

// The clock and timers of question answering: a monotonic time and one-shot
// or periodic timers on the UI thread. Tests put a fake clock in its place.
class RagTimerSource {
public:
    virtual ~RagTimerSource() = default;

    // Monotonic; only differences mean anything.
    virtual std::chrono::milliseconds now() const = 0;
    virtual std::unique_ptr<RagTimer> singleShot(std::chrono::milliseconds delay, std::function<void()> job) = 0;
    virtual std::unique_ptr<RagTimer> periodic(std::chrono::milliseconds interval, std::function<void()> job) = 0;
};

// Timers of the UI thread's event loop with a steady clock.
std::unique_ptr<RagTimerSource> makeEventLoopRagTimers();

} // namespace cf
