#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include <QDateTime>

namespace cf {

// A running timer; destroying it stops it, also from inside its own job.
class ClockTimer {
public:
    virtual ~ClockTimer() = default;
};

// The one source of time for logic: a monotonic clock, the local wall time
// and timers on the UI thread. Whatever waits, polls or stamps a time takes
// a Clock, so that its tests step a fake one (tests/support/fake_clock.h)
// instead of waiting out real time.
class Clock {
public:
    virtual ~Clock() = default;

    // Monotonic; only differences mean anything.
    virtual std::chrono::milliseconds elapsed() const = 0;
    // The local wall time, for what is shown or stored.
    virtual QDateTime now() const = 0;

    // Runs `job` once after `delay`, or every `interval`, until the returned
    // timer is destroyed; never inside this call.
    virtual std::unique_ptr<ClockTimer> singleShot(std::chrono::milliseconds delay, std::function<void()> job) = 0;
    virtual std::unique_ptr<ClockTimer> periodic(std::chrono::milliseconds interval, std::function<void()> job) = 0;

    // Runs `job` once after `delay` for as long as this clock lives: for
    // owners that never cancel one job alone (retries, timeouts).
    virtual void schedule(std::chrono::milliseconds delay, std::function<void()> job) = 0;
};

// The UI thread's event loop with a steady clock.
std::unique_ptr<Clock> makeEventLoopClock();

} // namespace cf
