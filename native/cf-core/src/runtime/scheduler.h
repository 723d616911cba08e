#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace cfcore {

// The core's clock and its timers. Time is epoch milliseconds that run at
// the speed factor (1 by default), or stand still on a manual clock that a
// test moves. Every job runs on the worker, never blocking it while it
// waits. The speed factor and the manual clock are set only through the
// test hooks.
class Scheduler final {
public:
    using TimerId = std::uint64_t;

    static Scheduler& instance();

    std::int64_t nowMs();

    // Runs `job` once the clock has reached `atMs` (on a manual clock: when
    // an advance passes it). Timers due at the same time run in the order
    // they were set.
    TimerId runAt(std::int64_t atMs, std::function<void()> job);
    TimerId runAfter(std::int64_t delayMs, std::function<void()> job);
    // Forgets a timer that has not run yet; 0 and stale ids are fine.
    void cancel(TimerId id);

    // Runs `job` after `durationMs` of simulated work, divided by the speed
    // factor and measured in real time even on a manual clock, so a call's
    // latency never waits for a test to move the clock. Work runs in the
    // order it was handed in.
    void runAfterWork(std::int64_t durationMs, std::function<void()> job);
    // When `durationMs` of simulated work begun now is done, measured as
    // runAfterWork measures it; for work that waits on a thread of its own
    // and so takes no place in runAfterWork's order.
    std::chrono::steady_clock::time_point workDoneAt(std::int64_t durationMs);

    double speedFactor();
    void setSpeedFactor(double factor);
    // From now on the clock stands at `startMs` until advanced.
    void useManualClock(std::int64_t startMs);
    bool isManualClock();
    // Moves the manual clock forward by `ms`, running each timer that
    // falls due on the way at its own time and waiting for it. Never call
    // it from the worker.
    void advanceManualClock(std::int64_t ms);

    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

private:
    Scheduler();
    struct State;
    State* m_state;
};

} // namespace cfcore
