/*
 * Ends the process in a fixed order: a bounded wait on the statistics flush, a log flush, then the
 * core's exit. If the core comes back, the process is ended directly. The bounded wait shares one
 * state between a timer and the running flush. Whichever finishes first resumes the waiting
 * coroutine; the other later finds it finished and does nothing.
 */
#include "core/close/hard_exit.h"

#include <cstdlib>
#include <coroutine>
#include <exception>
#include <memory>
#include <utility>

#include <QTimer>

#include "core/logging/cf_log.h"
#include "core/stats/stats.h"
#include "native/bridge/confera_api.h"
#include "platform/async/spawn.h"

namespace cf {

namespace {

// The first of "the task finished" and "the limit passed" resumes the
// waiter; the task keeps running on its own if the limit came first.
struct BoundedWait {
    bool finished = false;
    std::coroutine_handle<> waiter;

    void finish()
    {
        // The guard turns the second of timer and flush into a no-op, so the waiter is resumed
        // once.
        if (finished)
            return;
        finished = true;
        if (waiter)
            std::exchange(waiter, nullptr).resume();
    }
};

class BoundedWaitAwaiter final {
public:
    explicit BoundedWaitAwaiter(std::shared_ptr<BoundedWait> wait) : m_wait(std::move(wait)) {}
    // If finish already ran before the co_await, the waiter does not suspend at all.
    bool await_ready() const noexcept { return m_wait->finished; }
    void await_suspend(std::coroutine_handle<> waiter) noexcept { m_wait->waiter = waiter; }
    void await_resume() const noexcept {}

private:
    std::shared_ptr<BoundedWait> m_wait;
};

QCoro::Task<void> runAndFinish(std::function<QCoro::Task<void>()> work, std::shared_ptr<BoundedWait> wait)
{
    try {
        co_await work();
    } catch (...) {
        // The flush's failures do not hold up the exit.
    }
    wait->finish();
}

QCoro::Task<void> awaitAtMost(std::function<QCoro::Task<void>()> work, std::chrono::milliseconds limit)
{
    auto wait = std::make_shared<BoundedWait>();
    // The lambda holds its own reference, so the state outlives this coroutine while a flush runs
    // past the limit.
    QTimer::singleShot(limit, [wait] { wait->finish(); });
    spawn(runAndFinish(std::move(work), wait));
    co_await BoundedWaitAwaiter(wait);
}

QString describe(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace

HardExitSteps HardExitSteps::real()
{
    HardExitSteps steps;
    steps.flushStats = [] { return Stats::flushForExit(); };
    steps.flushLog = [] { cfLogFlush(); };
    steps.coreExit = [](QString reason) { return exitNow(reason); };
    steps.endProcess = [](int exitCode) { std::_Exit(exitCode); };
    return steps;
}

QCoro::Task<void> hardExit(QString reason)
{
    return hardExit(std::move(reason), HardExitSteps::real());
}

QCoro::Task<void> hardExit(QString reason, HardExitSteps steps)
{
    cfInfo(QStringLiteral("exit"), QStringLiteral("hardExit: ") + reason);
    if (steps.flushStats)
        co_await awaitAtMost(steps.flushStats, steps.flushLimit);
    steps.flushLog();
    std::exception_ptr failure;
    try {
        co_await steps.coreExit(reason);
    } catch (...) {
        failure = std::current_exception();
    }
    const QString text = failure ? describe(failure) : QStringLiteral("the core returned without ending the process");
    cfInfo(QStringLiteral("exit"), QStringLiteral("hardExit: core exit failed, ending the process: ") + text);
    steps.flushLog();
    // The log is flushed again so the failure line reaches disk before std::_Exit, which runs no
    // destructors or exit handlers.
    steps.endProcess(0);
}

} // namespace cf
