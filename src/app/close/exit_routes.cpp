/*
 * Funnels termination signals, session end and event-loop quit into one call of the exit routine.
 * The signal handler only writes the signal number as one byte into a socket pair. A
 * QSocketNotifier on the read end brings that byte to the UI thread, where readSignal maps it to a
 * reason. route runs the routine at most once per instance: it spawns the routine while the loop
 * runs, or waits for it synchronously after the loop has ended. The destructor restores the
 * default signal actions before closing the pipe.
 */
#include "app/close/exit_routes.h"

#include <array>
#include <csignal>
#include <utility>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QSessionManager>
#include <QSocketNotifier>

#include <qcoro/qcorotask.h>

#include "core/logging/cf_log.h"
#include "platform/async/spawn.h"

namespace cf {

namespace {

// Global so the handler can reach it; -1 marks an end that is closed or was never opened.
std::array<int, 2> g_signalPipe{-1, -1};
constexpr std::array<int, 3> kRoutedSignals{SIGTERM, SIGINT, SIGHUP};

// Only async-signal-safe work here: the number goes down the pipe.
void noteSignal(int signalNumber)
{
    // The routed signal numbers each fit in one byte, so the value comes back unchanged in
    // readSignal.
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    const ssize_t written = ::write(g_signalPipe[1], &byte, 1);
    (void)written;
}

} // namespace

ExitRoutes::ExitRoutes(QGuiApplication& app, ExitRoutine onExit)
    : QObject(&app)
    , m_onExit(std::move(onExit))
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe.data()) == 0) {
        ::fcntl(g_signalPipe[1], F_SETFL, O_NONBLOCK);
        m_notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &ExitRoutes::readSignal);
        struct sigaction action = {};
        action.sa_handler = noteSignal;
        sigemptyset(&action.sa_mask);
        // SA_RESTART makes system calls interrupted by these signals resume instead of failing
        // with EINTR.
        action.sa_flags = SA_RESTART;
        for (int signalNumber : kRoutedSignals)
            ::sigaction(signalNumber, &action, nullptr);
    } else {
        cfWarn(QStringLiteral("exit"), QStringLiteral("signal pipe unavailable; signals end the process unflushed"));
    }
    connect(&app, &QGuiApplication::commitDataRequest, this, [this](QSessionManager& manager) {
        // The session manager is released at once, so it does not wait on this process, and the
        // exit is spawned in the loop that is still running.
        manager.release();
        route(QStringLiteral("session_end"), false);
    });
    // aboutToQuit comes as the loop ends, so this route waits for the exit itself.
    connect(&app, &QCoreApplication::aboutToQuit, this, [this] { route(QStringLiteral("about_to_quit"), true); });
}

ExitRoutes::~ExitRoutes()
{
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int signalNumber : kRoutedSignals)
        ::sigaction(signalNumber, &action, nullptr);
    // The pipe is closed only after the handlers are back to default, so no handler can write to a
    // closed or reused descriptor.
    for (int& descriptor : g_signalPipe) {
        if (descriptor >= 0)
            ::close(descriptor);
        descriptor = -1;
    }
}

QString ExitRoutes::reasonForSignal(int signalNumber)
{
    switch (signalNumber) {
    case SIGTERM:
        return QStringLiteral("sigterm");
    case SIGINT:
        return QStringLiteral("sigint");
    case SIGHUP:
        return QStringLiteral("sighup");
    default:
        return QStringLiteral("signal");
    }
}

void ExitRoutes::readSignal()
{
    unsigned char byte = 0;
    // A failed or empty read is ignored; each byte stands for one signal.
    if (::read(g_signalPipe[0], &byte, 1) != 1)
        return;
    route(reasonForSignal(byte), false);
}

void ExitRoutes::route(const QString& reason, bool loopEnded)
{
    // A second signal while the exit runs changes nothing.
    if (m_routed)
        return;
    m_routed = true;
    QCoro::Task<void> exit = m_onExit(reason);
    // Once the event loop has ended nothing would resume the flush, so the
    // exit is driven to its end here.
    if (loopEnded)
        QCoro::waitFor(std::move(exit));
    else
        spawn(std::move(exit));
}

} // namespace cf
