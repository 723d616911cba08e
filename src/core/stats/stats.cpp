/*
 * Sends usage events to the core's telemetry through one process-wide handle, read afresh at each
 * call, so every call does nothing while no handle is set. Counting spawns a task that nobody
 * awaits. The exit flush races the core's flush against a timer through a shared latch, and the
 * caller resumes at whichever comes first.
 */
#include "core/stats/stats.h"

#include <chrono>
#include <coroutine>

#include <QTimer>

#include "core/update/app_version.h"
#include "native/bridge/confera_api.h"
#include "platform/async/spawn.h"

namespace cf {

namespace {

constexpr std::chrono::seconds kExitFlushLimit(4);

// Each call copies this pointer before it awaits, so a handle replaced meanwhile does not drop the
// api that a running call uses.
std::shared_ptr<const ConferaApi>& handleSlot()
{
    static std::shared_ptr<const ConferaApi> handle;
    return handle;
}

// Opens once, from whichever side comes first: the flush or the time limit.
class ExitLatch final {
public:
    // A constructor, not an aggregate: see src/platform/async/README.md.
    class Awaiter {
    public:
        explicit Awaiter(ExitLatch& latch) : m_latch(latch) {}
        bool await_ready() const noexcept { return m_latch.m_open; }
        // One waiter slot: flushForExit is the only awaiter, once per latch.
        void await_suspend(std::coroutine_handle<> handle) { m_latch.m_waiter = handle; }
        void await_resume() const noexcept {}

    private:
        ExitLatch& m_latch;
    };

    Awaiter wait() { return Awaiter(*this); }

    void open()
    {
        // open is reached twice in an exit flush, from the timer and from the flush; the later
        // call returns here, so the waiter resumes once.
        if (m_open)
            return;
        m_open = true;
        // Taking the handle out before resuming leaves the slot empty, so it can never be resumed
        // a second time.
        if (std::coroutine_handle<> waiter = std::exchange(m_waiter, {}))
            waiter.resume();
    }

private:
    bool m_open = false;
    std::coroutine_handle<> m_waiter;
};

QCoro::Task<void> recordIgnoringFailure(std::shared_ptr<const ConferaApi> api, QString event, QList<StatDim> dims)
{
    try {
        co_await api->telemetryRecord(event, dims, 1);
    } catch (...) {
        // Counting must never disturb the application.
    }
}

QCoro::Task<void> flushThenOpen(std::shared_ptr<const ConferaApi> api, std::shared_ptr<ExitLatch> latch)
{
    try {
        co_await api->telemetryFlush(true);
    } catch (...) {
    }
    // The latch opens even when the flush threw, so a failed flush does not hold the exit until
    // the timer fires.
    latch->open();
}

} // namespace

void Stats::setHandle(std::shared_ptr<const ConferaApi> api)
{
    handleSlot() = std::move(api);
}

void Stats::log(const QString& event, const StatDimensions& dimensions)
{
    logCount(event, dimensions);
}

void Stats::logCount(const QString& event, const StatDimensions& dimensions)
{
    const std::shared_ptr<const ConferaApi> api = handleSlot();
    if (!api)
        return;
    QList<StatDim> dims;
    dims.reserve(dimensions.size());
    // Keys and values go over pairwise in the caller's order.
    for (const auto& [key, value] : dimensions)
        dims.push_back(StatDim{key, value});
    // The request leaves now, so events reach the core in the order of the
    // calls; nobody waits for the answer.
    spawn(recordIgnoringFailure(api, event, dims));
}

QCoro::Task<void> Stats::setAppVersion()
{
    const std::shared_ptr<const ConferaApi> api = handleSlot();
    if (!api)
        co_return;
    co_await api->telemetrySetAppVersion(QString::fromLatin1(appVersion()));
}

QCoro::Task<void> Stats::flushForStartup()
{
    const std::shared_ptr<const ConferaApi> api = handleSlot();
    if (!api)
        co_return;
    try {
        co_await api->telemetryFlush(false);
    } catch (...) {
    }
}

QCoro::Task<void> Stats::flushForExit()
{
    const std::shared_ptr<const ConferaApi> api = handleSlot();
    if (!api)
        co_return;
    auto latch = std::make_shared<ExitLatch>();
    // The timer and the flush each hold the latch by shared pointer, so whichever of them ends
    // later still finds it alive after flushForExit has returned.
    QTimer::singleShot(kExitFlushLimit, [latch] { latch->open(); });
    spawn(flushThenOpen(api, latch));
    co_await latch->wait();
}

QCoro::Task<void> Stats::resetAnonId()
{
    const std::shared_ptr<const ConferaApi> api = handleSlot();
    if (!api)
        co_return;
    co_await api->telemetryResetAnonId();
}

} // namespace cf
