/*
 * Holds the application root in a layout without margins and, outside test mode, filters the
 * top-level window's events. Close events are swallowed and handed to the close gatekeeper, and a
 * window restored from minimised shows any pending no-tray notice as a snack bar. The tray starts
 * when appReadyProvider turns true, or on the next event-loop turn if it is already true at
 * construction. startTray sets m_started before the asynchronous init, so repeated triggers do
 * nothing; a failed init clears it and arms a single-shot 60-second retry. Every tray callback
 * holds a guarded pointer to the host and does nothing once the host is destroyed.
 */
#include "app/close/close_tray_host.h"

#include <chrono>
#include <exception>
#include <utility>

#include <QCloseEvent>
#include <QDebug>
#include <QVBoxLayout>

#include "app/close/close_providers.h"
#include "app/tray/desktop_notifications.h"
#include "app/tray/tray_service.h"
#include "core/app_paths.h"
#include "core/providers/core_providers.h"
#include "core/session/meeting_controller.h"
#include "platform/async/spawn.h"
#include "platform/state/provider_container.h"
#include "ui/widgets/app_snack_bar.h"

namespace cf {

namespace {

constexpr auto kTrayRetry = std::chrono::seconds(60);

// Runs the tray's init and reports back only while the host still exists: a thrown exception goes
// to onFailure, a normal return to onSuccess.
QCoro::Task<void> initTray(QPointer<CloseTrayHost> host, std::shared_ptr<TrayService> tray,
                           std::function<void()> onExit, std::function<void()> onShow,
                           std::function<void(std::exception_ptr)> onFailure, std::function<void()> onSuccess)
{
    try {
        // The exit and show callbacks are moved into the tray. onFailure and onSuccess stay in
        // this frame for use after the await.
        co_await tray->init(std::move(onExit), std::move(onShow));
    } catch (...) {
        if (host)
            onFailure(std::current_exception());
        co_return;
    }
    if (host)
        onSuccess();
}

} // namespace

CloseTrayHost::CloseTrayHost(QWidget* child, QWidget* window, ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , m_child(child)
    , m_window(window)
    , m_container(container)
    , m_testMode(isTestMode())
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child);
    // A single shot; scheduleRetry rearms it after each failure.
    m_retryTimer.setSingleShot(true);
    m_retryTimer.setInterval(kTrayRetry);
    connect(&m_retryTimer, &QTimer::timeout, this, [this] {
        if (!m_started)
            startTray();
    });
    // Test mode stops here: no event filter, no provider listeners, no tray.
    if (m_testMode)
        return;
    if (m_window)
        m_window->installEventFilter(this);
    // Starts the tray on a change to true from false or from no value. A change to false leaves a
    // running tray alone.
    m_container.listen(appReadyProvider, this, [this](const std::optional<bool>& previous, const bool& ready) {
        if (ready && previous != std::optional<bool>(true))
            startTray();
    });
    m_container.listen(trayRecordingStateProvider, this,
                       [this](const std::optional<TrayRecordingState>&, const TrayRecordingState& state) {
                           if (m_tray)
                               m_tray->setRecordingState(state.recording, state.startedAtMs);
                       });
    // Covers an app that is already ready before the listener could fire. The zero-delay timer
    // defers startTray until construction has finished and the event loop runs, and m_scheduled
    // prevents a second deferred start from being queued.
    if (!m_started && !m_scheduled && m_container.read(appReadyProvider)) {
        m_scheduled = true;
        QTimer::singleShot(0, this, [this] {
            m_scheduled = false;
            startTray();
        });
    }
}

CloseTrayHost::~CloseTrayHost()
{
    m_retryTimer.stop();
    if (m_testMode)
        return;
    if (m_window)
        m_window->removeEventFilter(this);
    // Destroying the tray is asynchronous: the task is spawned, not awaited.
    if (m_tray)
        spawn(m_tray->destroy());
}

bool CloseTrayHost::eventFilter(QObject* watched, QEvent* event)
{
    // A pending notice is shown, and cleared through exchange, on the first state change in which
    // the window is not minimised.
    if (watched == m_window && event->type() == QEvent::WindowStateChange && !m_pendingNotice.isEmpty()
        && !m_window->isMinimized()) {
        AppSnackBar::showOn(QPointer<AppSnackBarHost>(rootMessengerKey().currentState()),
                            std::exchange(m_pendingNotice, QString()));
    }
    if (watched != m_window || event->type() != QEvent::Close)
        return QWidget::eventFilter(watched, event);
    // The window never closes by itself: the close flow decides.
    event->ignore();
    spawn(m_container.read(closeGatekeeperProvider)->handleClose());
    // Returning true consumes the event, so the window stays open until the close flow acts.
    return true;
}

void CloseTrayHost::startTray()
{
    if (m_started)
        return;
    // Set before the asynchronous init, so the listener, the retry timer and the deferred start
    // cannot start it twice.
    m_started = true;
    // The tray service is fetched and configured only once; a retry reuses it and only runs init
    // again.
    if (!m_tray) {
        m_tray = m_container.read(trayServiceProvider);
        m_tray->setWindow(m_window);
        m_tray->setExitRoutine(m_container.read(hardExitProvider));
        // A snack bar on the window that was just minimised would go unseen.
        const QPointer<CloseTrayHost> self(this);
        m_tray->setNoTrayNotice([self](const QString& message) {
            if (!self)
                return;
            // A desktop notification owned by the host is used when available. Otherwise the
            // message waits in m_pendingNotice until the window is restored.
            if (DesktopNotifications::available()) {
                auto* notifications = new DesktopNotifications(self);
                notifications->show(QStringLiteral("Confera"), message);
                return;
            }
            self->m_pendingNotice = message;
        });
    }
    const QPointer<CloseTrayHost> host(this);
    spawn(initTray(
        host, m_tray, [host] { if (host) host->exitFromTray(); }, [host] { if (host) host->showWindow(); },
        [host](std::exception_ptr failure) {
            // Clearing m_started lets the retry timer or a later ready signal start the tray
            // again.
            host->m_started = false;
            qDebug().noquote() << "tray init failed, retry in 60s: " << describeErr(failure);
            host->scheduleRetry();
        },
        [host] {
            // Success cancels any armed retry and applies the recording state read now, so the
            // icon matches the meeting from the start.
            host->m_retryTimer.stop();
            const TrayRecordingState state = host->m_container.read(trayRecordingStateProvider);
            host->m_tray->setRecordingState(state.recording, state.startedAtMs);
        }));
}

// Restarting always waits the full 60 seconds from now.
void CloseTrayHost::scheduleRetry()
{
    m_retryTimer.stop();
    m_retryTimer.start();
}

void CloseTrayHost::showWindow()
{
    if (!m_window)
        return;
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void CloseTrayHost::exitFromTray()
{
    // While recording, exiting from the tray does not quit directly. The window comes back and the
    // close flow runs, so its recording checks apply.
    if (m_container.read(meetingControllerProvider).isRecording) {
        showWindow();
        spawn(m_container.read(closeGatekeeperProvider)->handleClose());
        return;
    }
    spawn(m_tray->exitApp());
}

} // namespace cf
