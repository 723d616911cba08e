/*
 * Implements Clock on the Qt event loop. Elapsed time comes from a QElapsedTimer started at
 * construction, and wall time from the system. Each EventLoopTimer owns an unparented heap QTimer
 * that runs its job on timeout; on destruction it stops, disconnects and defers deletion.
 * schedule() ties one-off jobs to a member QObject instead.
 */
#include "platform/async/clock.h"

#include <utility>

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

namespace cf {

namespace {

class EventLoopTimer final : public ClockTimer {
public:
    EventLoopTimer(std::chrono::milliseconds interval, bool repeating, std::function<void()> job)
        : m_timer(new QTimer)
    {
        // Precise, so that short delays are not coarsened.
        m_timer->setTimerType(Qt::PreciseTimer);
        m_timer->setSingleShot(!repeating);
        m_timer->setInterval(interval);
        // The QTimer is also the connection's context, so the job goes with it.
        QObject::connect(m_timer, &QTimer::timeout, m_timer, std::move(job));
        m_timer->start();
    }

    ~EventLoopTimer() override
    {
        // QPointer becomes null if the QTimer was already deleted elsewhere.
        if (!m_timer)
            return;
        m_timer->stop();
        // Disconnected at once, so a timeout already queued cannot run the job after the stop.
        m_timer->disconnect();
        // The job may be the one destroying this timer: let the QTimer go
        // once its timeout has returned.
        m_timer->deleteLater();
    }

    Q_DISABLE_COPY_MOVE(EventLoopTimer)

private:
    QPointer<QTimer> m_timer;
};

class EventLoopClock final : public Clock {
public:
    EventLoopClock() { m_elapsed.start(); }

    // Counts from construction, so only differences between readings mean anything.
    std::chrono::milliseconds elapsed() const override { return std::chrono::milliseconds(m_elapsed.elapsed()); }
    QDateTime now() const override { return QDateTime::currentDateTime(); }

    std::unique_ptr<ClockTimer> singleShot(std::chrono::milliseconds delay, std::function<void()> job) override
    {
        return std::make_unique<EventLoopTimer>(delay, false, std::move(job));
    }

    std::unique_ptr<ClockTimer> periodic(std::chrono::milliseconds interval, std::function<void()> job) override
    {
        return std::make_unique<EventLoopTimer>(interval, true, std::move(job));
    }

    void schedule(std::chrono::milliseconds delay, std::function<void()> job) override
    {
        // The context object cancels what is pending when this clock goes.
        QTimer::singleShot(delay, &m_context, std::move(job));
    }

private:
    QElapsedTimer m_elapsed;
    QObject m_context;
};

} // namespace

std::unique_ptr<Clock> makeEventLoopClock()
{
    return std::make_unique<EventLoopClock>();
}

} // namespace cf
