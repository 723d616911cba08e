#pragma once

#include <optional>
#include <utility>

#include <qcoro/qcorotask.h>

#include <QEventLoop>

namespace cf::testing {

// Runs a task to completion in a local event loop and returns its value.
template <typename T>
T runTask(QCoro::Task<T> task)
{
    std::optional<T> result;
    bool finished = false;
    QEventLoop loop;
    auto await = [&]() -> QCoro::Task<> {
        result.emplace(co_await std::move(task));
        finished = true;
        loop.quit();
    };
    auto running = await();
    if (!finished)
        loop.exec();
    return std::move(*result);
}

} // namespace cf::testing
