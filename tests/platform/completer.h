/*
 * Stands in by hand for an asynchronous result. Each task() coroutine suspends on a shared State
 * until complete() or fail() stores the outcome and resumes every waiter in arrival order. Tasks
 * started after that return at once, and copies of a Completer share the same State.
 */
#pragma once

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

namespace cf::test {

// A task the test completes by hand: every task() awaits the same outcome.
template <typename T>
class Completer final {
public:
    QCoro::Task<T> task() const { return wait(m_state); }

    void complete(T value)
    {
        m_state->value.emplace(std::move(value));
        finish();
    }
    void fail(std::exception_ptr error)
    {
        m_state->error = std::move(error);
        finish();
    }
    bool isAwaited() const { return !m_state->waiters.empty(); }

private:
    struct State {
        std::optional<T> value;
        std::exception_ptr error;
        bool done = false;
        std::vector<std::coroutine_handle<>> waiters;
    };

    // A constructor, not an aggregate: see src/platform/async/README.md.
    struct Awaiter {
        explicit Awaiter(std::shared_ptr<State> awaited) : state(std::move(awaited)) {}
        std::shared_ptr<State> state;
        bool await_ready() const noexcept { return state->done; }
        void await_suspend(std::coroutine_handle<> handle) { state->waiters.push_back(handle); }
        void await_resume() const noexcept {}
    };

    // Takes the state by value, so an awaiting task keeps it alive after the completer is gone. A
    // stored error wins over a stored value.
    static QCoro::Task<T> wait(std::shared_ptr<State> state)
    {
        co_await Awaiter(state);
        if (state->error)
            std::rethrow_exception(state->error);
        co_return *state->value;
    }

    void finish()
    {
        // What the waiters run may move or destroy this completer.
        std::shared_ptr<State> state = m_state;
        state->done = true;
        // The waiter list is swapped out before resuming, so a task started from inside a waiter
        // sees done and never joins the list being walked.
        for (std::coroutine_handle<> handle : std::exchange(state->waiters, {}))
            handle.resume();
    }

    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace cf::test
