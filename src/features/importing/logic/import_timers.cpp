/*
 * Implements ImportTimers on the Qt event loop. The clock reads the system time in milliseconds
 * since the epoch. Each periodic timer is a QTimer owned by the object returned to the caller, and
 * a shared alive flag, cleared by its destructor, drops any job that was queued just before the
 * timer was destroyed.
 */
#include "features/importing/logic/import_timers.h"

#include <QDateTime>
#include <QTimer>

namespace cf {

namespace {

class EventLoopImportTimer final : public ImportTimer {
public:
    EventLoopImportTimer(std::chrono::milliseconds interval, std::function<void()> job)
    {
        // The QTimer repeats by default, so once started it fires every interval until this object
        // is destroyed.
        m_timer.setInterval(interval);
        // The job runs outside the timer's own signal, so it may destroy
        // this timer.
        QObject::connect(&m_timer, &QTimer::timeout, [alive = m_alive, job = std::move(job)] {
            // Each tick queues the job with a zero-delay single shot. The queued lambda holds its
            // own copy of the flag, so its check still works after the timer object is gone.
            QTimer::singleShot(0, [alive, job] {
                if (*alive)
                    job();
            });
        });
        m_timer.start();
    }
    // Clearing the flag, not only stopping the QTimer, also covers a job that is already queued
    // but has not run yet.
    ~EventLoopImportTimer() override { *m_alive = false; }
    Q_DISABLE_COPY_MOVE(EventLoopImportTimer)

private:
    // Shared with every queued job, which may read it after this object has been destroyed.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    QTimer m_timer;
};

class EventLoopImportTimers final : public ImportTimers {
public:
    std::int64_t nowEpochMs() const override { return QDateTime::currentMSecsSinceEpoch(); }

    std::unique_ptr<ImportTimer> periodic(std::chrono::milliseconds interval, std::function<void()> job) override
    {
        return std::make_unique<EventLoopImportTimer>(interval, std::move(job));
    }
};

} // namespace

std::unique_ptr<ImportTimers> makeEventLoopImportTimers()
{
    return std::make_unique<EventLoopImportTimers>();
}

} // namespace cf
