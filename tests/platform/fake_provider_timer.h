#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "platform/state/provider_timer.h"

namespace cf::test {

// A clock that only moves when the test says so. It records every delay it
// was asked for, in order.
class FakeProviderTimer final : public ProviderTimer {
public:
    struct Shared {
        std::chrono::milliseconds now{0};
        std::multimap<std::chrono::milliseconds, std::function<void()>> due;
        std::vector<std::chrono::milliseconds> requested;
    };

    explicit FakeProviderTimer(std::shared_ptr<Shared> shared) : m_shared(std::move(shared)) {}

    void schedule(std::chrono::milliseconds delay, std::function<void()> job) override
    {
        m_shared->requested.push_back(delay);
        m_shared->due.emplace(m_shared->now + delay, std::move(job));
    }

private:
    std::shared_ptr<Shared> m_shared;
};

// The test's handle on the fake clock; the container owns the timer itself.
class FakeClock final {
public:
    FakeClock() : m_shared(std::make_shared<FakeProviderTimer::Shared>()) {}

    std::unique_ptr<ProviderTimer> timer() const { return std::make_unique<FakeProviderTimer>(m_shared); }

    // Moves the clock and runs what falls due, in time order.
    void advance(std::chrono::milliseconds step)
    {
        const auto until = m_shared->now + step;
        while (!m_shared->due.empty() && m_shared->due.begin()->first <= until) {
            auto it = m_shared->due.begin();
            m_shared->now = it->first;
            std::function<void()> job = std::move(it->second);
            m_shared->due.erase(it);
            job();
        }
        m_shared->now = until;
    }

    std::size_t pending() const { return m_shared->due.size(); }
    const std::vector<std::chrono::milliseconds>& requested() const { return m_shared->requested; }

private:
    std::shared_ptr<FakeProviderTimer::Shared> m_shared;
};

} // namespace cf::test
