#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include <QDateTime>

#include "platform/async/clock.h"

namespace cf::test {

// A clock that moves only when the test says so; timers that come due on the
// way fire in order of their due time (and of their start for equal times).
// The code under test owns the Clock from clock(); the test keeps this
// handle on the same time.
class FakeClock final {
public:
    FakeClock() : m_state(std::make_shared<State>()) {}

    std::unique_ptr<Clock> clock() const { return std::make_unique<Handle>(m_state); }

    // Moves the clock forward, firing every timer that comes due on the way.
    void advance(std::chrono::milliseconds by)
    {
        const std::chrono::milliseconds target = m_state->elapsed + by;
        for (;;) {
            auto next = m_state->earliestDue(target);
            if (next == m_state->entries.end())
                break;
            m_state->elapsed = next->second.due;
            const std::shared_ptr<std::function<void()>> job = next->second.job;
            if (next->second.interval.count() > 0)
                next->second.due += next->second.interval;
            else
                m_state->entries.erase(next);
            (*job)();
        }
        m_state->elapsed = target;
    }

    // The wall time at the current instant; it moves with advance().
    void setNow(const QDateTime& now) { m_state->wallAtZero = now.addMSecs(-m_state->elapsed.count()); }
    QDateTime now() const { return m_state->now(); }
    std::chrono::milliseconds elapsed() const { return m_state->elapsed; }

    // Timers and scheduled jobs still to fire.
    std::size_t pending() const { return m_state->entries.size(); }
    // Every delay and interval asked for, in order.
    const std::vector<std::chrono::milliseconds>& requested() const { return m_state->requested; }

private:
    struct Entry {
        std::chrono::milliseconds due;
        std::chrono::milliseconds interval;
        std::shared_ptr<std::function<void()>> job;
    };

    struct State {
        std::chrono::milliseconds elapsed{0};
        QDateTime wallAtZero = QDateTime(QDate(2026, 1, 5), QTime(9, 0));
        std::uint64_t lastId = 0;
        std::map<std::uint64_t, Entry> entries;
        std::vector<std::chrono::milliseconds> requested;

        QDateTime now() const { return wallAtZero.addMSecs(elapsed.count()); }

        std::uint64_t add(std::chrono::milliseconds delay, std::chrono::milliseconds interval,
                          std::function<void()> job)
        {
            requested.push_back(interval.count() > 0 ? interval : delay);
            const std::uint64_t id = ++lastId;
            entries.emplace(id,
                            Entry{elapsed + delay, interval, std::make_shared<std::function<void()>>(std::move(job))});
            return id;
        }

        std::map<std::uint64_t, Entry>::iterator earliestDue(std::chrono::milliseconds limit)
        {
            auto best = entries.end();
            for (auto it = entries.begin(); it != entries.end(); ++it) {
                if (it->second.due <= limit && (best == entries.end() || it->second.due < best->second.due))
                    best = it;
            }
            return best;
        }
    };

    class Timer final : public ClockTimer {
    public:
        Timer(std::weak_ptr<State> state, std::uint64_t id) : m_state(std::move(state)), m_id(id) {}
        ~Timer() override
        {
            if (const auto state = m_state.lock())
                state->entries.erase(m_id);
        }

    private:
        std::weak_ptr<State> m_state;
        std::uint64_t m_id;
    };

    class Handle final : public Clock {
    public:
        explicit Handle(std::shared_ptr<State> state) : m_state(std::move(state)) {}
        ~Handle() override
        {
            // What was scheduled dies with the clock that scheduled it.
            for (const std::uint64_t id : m_scheduled)
                m_state->entries.erase(id);
        }

        std::chrono::milliseconds elapsed() const override { return m_state->elapsed; }
        QDateTime now() const override { return m_state->now(); }

        std::unique_ptr<ClockTimer> singleShot(std::chrono::milliseconds delay, std::function<void()> job) override
        {
            return std::make_unique<Timer>(m_state, m_state->add(delay, std::chrono::milliseconds(0), std::move(job)));
        }

        std::unique_ptr<ClockTimer> periodic(std::chrono::milliseconds interval, std::function<void()> job) override
        {
            return std::make_unique<Timer>(m_state, m_state->add(interval, interval, std::move(job)));
        }

        void schedule(std::chrono::milliseconds delay, std::function<void()> job) override
        {
            m_scheduled.push_back(m_state->add(delay, std::chrono::milliseconds(0), std::move(job)));
        }

    private:
        std::shared_ptr<State> m_state;
        std::vector<std::uint64_t> m_scheduled;
    };

    std::shared_ptr<State> m_state;
};

} // namespace cf::test
