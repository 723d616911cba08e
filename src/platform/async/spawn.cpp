#include "platform/async/spawn.h"

#include "platform/async/uncaught_error.h"

namespace cf {

namespace {

QCoro::Task<void> awaitReporting(QCoro::Task<void> task)
{
    try {
        co_await task;
    } catch (...) {
        reportUncaughtError(std::current_exception());
    }
}

} // namespace

void spawn(QCoro::Task<void> task)
{
    // The driver coroutine owns the task in its frame; its own Task object
    // may go at once: an eager QCoro task keeps running when it is dropped.
    (void)awaitReporting(std::move(task));
}

} // namespace cf
