#pragma once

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

} // namespace cf::test
