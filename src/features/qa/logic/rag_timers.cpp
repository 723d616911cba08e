/*
 * Runs question-answering timers on Qt's event loop. Each RagTimer wraps a heap QTimer that calls
 * its job on timeout, either once or repeatedly. The source's clock is a QElapsedTimer started
 * when the source is built. Destroying a RagTimer stops and disconnects its QTimer and defers the
 * QTimer's deletion, so a job may drop its own timer.
 */
#include "features/qa/logic/rag_timers.h"

#include <utility>

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

namespace cf {

namespace {

class EventLoopRagTimer final : public RagTimer {
public:
    EventLoopRagTimer(std::chrono::milliseconds interval, bool repeating, std::function<void()> job)
        : m_timer(new QTimer)
    {
        // PreciseTimer keeps millisecond accuracy; Qt's default coarse type lets a timeout drift
        // by a few percent of the interval.
        m_timer->setTimerType(Qt::PreciseTimer);
        m_timer->setSingleShot(!repeating);
        m_timer->setInterval(interval);
        // With the QTimer as the connection context, the job is dropped together with the QTimer.
        QObject::connect(m_timer, &QTimer::timeout, m_timer, std::move(job));
        m_timer->start();
    }

    ~EventLoopRagTimer() override
    {
        // The QPointer reads null once the QTimer is gone, and then there is nothing to stop.
        if (!m_timer)
            return;
        m_timer->stop();
        // Deletion is deferred, so the QTimer lives on briefly; disconnecting makes sure the job
        // cannot run again in that window.
        m_timer->disconnect();
        // The job may be the one destroying this timer: let the QTimer go
        // once its timeout has returned.
        m_timer->deleteLater();
    }

    Q_DISABLE_COPY_MOVE(EventLoopRagTimer)

private:
    QPointer<QTimer> m_timer;
};

class EventLoopRagTimers final : public RagTimerSource {
public:
    EventLoopRagTimers() { m_clock.start(); }

    // Counts from the source's construction, so values from different sources cannot be compared.
    std::chrono::milliseconds now() const override { return std::chrono::milliseconds(m_clock.elapsed()); }

    std::unique_ptr<RagTimer> singleShot(std::chrono::milliseconds delay, std::function<void()> job) override
    {
        return std::make_unique<EventLoopRagTimer>(delay, false, std::move(job));
    }

    std::unique_ptr<RagTimer> periodic(std::chrono::milliseconds interval, std::function<void()> job) override
    {
        return std::make_unique<EventLoopRagTimer>(interval, true, std::move(job));
    }

private:
    QElapsedTimer m_clock;
};

} // namespace

std::unique_ptr<RagTimerSource> makeEventLoopRagTimers()
{
    return std::make_unique<EventLoopRagTimers>();
}

} // namespace cf
