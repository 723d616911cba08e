#pragma once

#include <utility>

#include <qcoro/qcorotask.h>

namespace cf {

// Starts a task nobody awaits. A QCoro task keeps its exception to itself
// unless awaited, so this awaits it and hands any failure to the uncaught
// error handler instead of letting it vanish. The one way to start
// background work: a task that is dropped instead does not compile.
void spawn(QCoro::Task<void> task);

namespace detail {

template <typename T>
QCoro::Task<void> withoutResult(QCoro::Task<T> task)
{
    co_await task;
}

} // namespace detail

// The same for a task whose result nobody reads.
template <typename T>
void spawn(QCoro::Task<T> task)
{
    spawn(detail::withoutResult(std::move(task)));
}

} // namespace cf
