#pragma once

#include <coroutine>
#include <exception>
#include <utility>

#include <qcoro/qcorotask.h>

namespace cf::test {

// Tasks that are done when they are made: a value, nothing, or a failure.
template <typename T>
QCoro::Task<T> ready(T value)
{
    co_return value;
}

inline QCoro::Task<void> readyVoid()
{
    co_return;
}

template <typename T, typename E>
QCoro::Task<T> failing(E error)
{
    if (true)
        throw error;
    co_return T{};
}

template <typename E>
QCoro::Task<void> failingVoid(E error)
{
    if (true)
        throw error;
    co_return;
}

// Holds a scripted core answer back until the test lets it go:
// `co_await GateAwaiter{*gate}` inside the answer, `gate->release()` in the test.
struct Gate {
    bool open = false;
    std::coroutine_handle<> waiter;

    void release()
    {
        open = true;
        if (waiter)
            std::exchange(waiter, {}).resume();
    }
};

struct GateAwaiter {
    Gate& gate;
    bool await_ready() const noexcept { return gate.open; }
    void await_suspend(std::coroutine_handle<> handle) noexcept { gate.waiter = handle; }
    void await_resume() const noexcept {}
};

} // namespace cf::test
