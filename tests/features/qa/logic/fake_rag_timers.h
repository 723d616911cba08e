/*
 * Provides a fake timer source for the Q&A logic tests, driven by a clock that moves only when
 * advanced. FakeRagClock keeps pending jobs in a map keyed by increasing ids; advance steps time
 * to each job that comes due, in due order, runs it, and moves periodic jobs on by their interval.
 * FakeRagTimers implements RagTimerSource by adding jobs to the shared clock and returning Timer
 * handles that hold only a weak pointer to it. Destroying a handle removes its job, and if the
 * clock is already gone the removal is skipped.
 */
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>

#include "features/qa/logic/rag_timers.h"

namespace cf::test {

// A clock that moves only when the test says so; due timers fire in order of
// their due time while it moves. Shared state, so the controller may own the
// source while the test keeps a handle.
class FakeRagClock final {
public:
    std::chrono::milliseconds now() const { return m_now; }

    // Moves the clock forward, firing every timer that comes due on the way.
    void advance(std::chrono::milliseconds by)
    {
        // Each pass picks the earliest job due at or before target, so a job added or moved by a
        // callback still fires in this advance if it comes due in time; equal due times go to the
        // lowest id, because the scan keeps the first minimum in map order.
        const std::chrono::milliseconds target = m_now + by;
        for (;;) {
            auto next = earliestDue(target);
            if (next == m_entries.end())
                break;
            m_now = next->second.due;
            // The job is copied out before its entry may be erased, so it stays alive while
            // running even if it removes its own timer.
            const std::shared_ptr<std::function<void()>> job = next->second.job;
            // A periodic entry is moved on by its interval before it runs: interval 100 from
            // 1,000,000 fires at 1,000,100 and is next due at 1,000,200.
            if (next->second.interval.count() > 0)
                next->second.due += next->second.interval;
            else
                m_entries.erase(next);
            (*job)();
        }
        // The clock always ends exactly at target, even when the last job fired earlier.
        m_now = target;
    }

    std::size_t pending() const { return m_entries.size(); }

    std::uint64_t add(std::chrono::milliseconds delay, std::chrono::milliseconds interval, std::function<void()> job)
    {
        // Ids start at 1 and are never reused, so removing a stale id finds nothing.
        const std::uint64_t id = ++m_lastId;
        m_entries.emplace(id, Entry{m_now + delay, interval, std::make_shared<std::function<void()>>(std::move(job))});
        return id;
    }
    void remove(std::uint64_t id) { m_entries.erase(id); }

private:
    struct Entry {
        std::chrono::milliseconds due;
        std::chrono::milliseconds interval;
        std::shared_ptr<std::function<void()>> job;
    };

    std::map<std::uint64_t, Entry>::iterator earliestDue(std::chrono::milliseconds limit)
    {
        auto best = m_entries.end();
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
            if (it->second.due <= limit && (best == m_entries.end() || it->second.due < best->second.due))
                best = it;
        }
        return best;
    }

    // now() starts at 1,000,000 ms.
    std::chrono::milliseconds m_now{1'000'000};
    std::uint64_t m_lastId = 0;
    std::map<std::uint64_t, Entry> m_entries;
};

class FakeRagTimers final : public RagTimerSource {
public:
    explicit FakeRagTimers(std::shared_ptr<FakeRagClock> clock) : m_clock(std::move(clock)) {}

    std::chrono::milliseconds now() const override { return m_clock->now(); }

    std::unique_ptr<RagTimer> singleShot(std::chrono::milliseconds delay, std::function<void()> job) override
    {
        // A single shot is an entry with interval zero, which advance erases after it fires.
        return std::make_unique<Timer>(m_clock, m_clock->add(delay, std::chrono::milliseconds(0), std::move(job)));
    }

    std::unique_ptr<RagTimer> periodic(std::chrono::milliseconds interval, std::function<void()> job) override
    {
        // A periodic timer first fires one interval from now.
        return std::make_unique<Timer>(m_clock, m_clock->add(interval, interval, std::move(job)));
    }

private:
    class Timer final : public RagTimer {
    public:
        Timer(std::weak_ptr<FakeRagClock> clock, std::uint64_t id) : m_clock(std::move(clock)), m_id(id) {}
        ~Timer() override
        {
            if (auto clock = m_clock.lock())
                clock->remove(m_id);
        }

    private:
        std::weak_ptr<FakeRagClock> m_clock;
        std::uint64_t m_id;
    };

    std::shared_ptr<FakeRagClock> m_clock;
};

} // namespace cf::test
