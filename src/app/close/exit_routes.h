#pragma once

#include <functional>

#include <QObject>
#include <QString>

#ifndef Q_MOC_RUN
#include <qcoro/qcorotask.h>
#endif

class QGuiApplication;
class QSocketNotifier;

namespace cf {

// Routes the process's other ends through the exit routine: SIGTERM, SIGINT
// and SIGHUP (noted by the handler on a self-pipe, handled on the UI
// thread), the session manager's end of session, and a quit of the event
// loop. Only one instance per process.
class ExitRoutes final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ExitRoutes)

public:
    using ExitRoutine = std::function<QCoro::Task<void>(QString reason)>;

    // onExit (hardExit) runs once, with the first reason that arrives.
    ExitRoutes(QGuiApplication& app, ExitRoutine onExit);
    ~ExitRoutes() override;

    // "sigterm", "sigint", "sighup"; "signal" for any other number.
    static QString reasonForSignal(int signalNumber);

private:
    void readSignal();
    void route(const QString& reason, bool loopEnded);

    ExitRoutine m_onExit;
    QSocketNotifier* m_notifier = nullptr;
    bool m_routed = false;
};

} // namespace cf
