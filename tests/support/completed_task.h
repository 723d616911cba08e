#pragma once

// The outcome of a task whose core answers are all ready, without an event
// loop: it has ended by the time these return, or the test fails.

#include <optional>
#include <utility>

#include <gtest/gtest.h>

#include <qcoro/qcorotask.h>

namespace cf::test {

namespace detail {

template <typename T>
QCoro::Task<void> storeInto(QCoro::Task<T> task, std::optional<T>& out)
{
    out.emplace(co_await std::move(task));
}

inline QCoro::Task<void> flagWhenDone(QCoro::Task<void> task, bool& done)
{
    co_await std::move(task);
    done = true;
}

} // namespace detail

template <typename T>
T completed(QCoro::Task<T> task)
{
    std::optional<T> out;
    QCoro::Task<void> driver = detail::storeInto(std::move(task), out);
    EXPECT_TRUE(out.has_value()) << "the task waits on something";
    return std::move(out).value();
}

inline void completed(QCoro::Task<void> task)
{
    bool done = false;
    QCoro::Task<void> driver = detail::flagWhenDone(std::move(task), done);
    EXPECT_TRUE(done) << "the task waits on something";
}

} // namespace cf::test
