/*
 * Runs the tray icon's life. init checks for a tray and then builds the icon, its two-entry menu
 * and a notifier. setRecordingState swaps the icon and tooltip while a timer refreshes the elapsed
 * time. hideToTray hides or minimises the window with a notice, and exitApp removes the icon
 * through destroy before the exit routine runs. Most methods check m_initialised, which init sets
 * and destroy clears, so init can run again after destroy; the providers at the end build the
 * service and derive the recording state from the meeting controller.
 */
#include "app/tray/tray_service.h"

#include <chrono>
#include <utility>

#include <QDateTime>
#include <QDebug>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QWidget>

#include "app/tray/desktop_notifications.h"
#include "app/tray/tray_tooltip.h"
#include "core/config/settings.h"
#include "core/providers/core_providers.h"
#include "core/session/meeting_controller.h"
#include "ui/window/desktop_shell.h"

namespace cf {

namespace {

// While recording, the tooltip's elapsed time is recomputed only at this period, so it can lag
// behind by up to 30 seconds.
constexpr auto kTooltipRefresh = std::chrono::seconds(30);
// How long a tray bubble stays, the same 60 seconds after which the D-Bus path closes its
// notification.
constexpr int kNotificationLifetimeMs = 60'000;

QString plainTooltip()
{
    return QStringLiteral("Confera");
}

} // namespace

TrayService::TrayService(std::shared_ptr<PreferencesService> preferences, QObject* parent)
    : QObject(parent)
    , m_preferences(std::move(preferences))
    , m_trayAvailable(systemDesktopShell().hasSystemTray)
{
    m_tooltipTimer.setInterval(kTooltipRefresh);
    connect(&m_tooltipTimer, &QTimer::timeout, this, &TrayService::refreshRecordingTooltip);
}

TrayService::~TrayService()
{
    delete m_icon;
}

void TrayService::setExitRoutine(std::function<QCoro::Task<void>(QString reason)> exitRoutine)
{
    m_exitRoutine = std::move(exitRoutine);
}

QString TrayService::toolTip() const
{
    return m_icon ? m_icon->toolTip() : QString();
}

QCoro::Task<void> TrayService::init(Action exitAction, Action showAction)
{
    // A second call while set up does nothing and keeps the actions from the first call.
    if (m_initialised)
        co_return;
    // Checked before any member changes, so a failed attempt leaves nothing half built and init
    // can simply be called again later.
    if (!m_trayAvailable()) {
        qDebug().noquote() << "tray init failed (retryable): no system tray available";
        throw TrayUnavailableError("no system tray available");
    }
    m_onExit = std::move(exitAction);
    m_onShow = std::move(showAction);
    // The icon is a child of this service; the destructor deletes it directly, while destroy hands
    // it to deleteLater and nulls the pointer.
    m_icon = new QSystemTrayIcon(this);
    applyIcon(QString::fromLatin1(kTrayIconPath));
    m_icon->setToolTip(plainTooltip());
    // QSystemTrayIcon does not take ownership of its context menu, so the service owns it here and
    // frees it in destroy.
    m_menu = std::make_unique<QMenu>();
    QAction* show = m_menu->addAction(QStringLiteral("显示主界面"));
    show->setObjectName(QStringLiteral("show"));
    QAction* exit = m_menu->addAction(QStringLiteral("退出"));
    exit->setObjectName(QStringLiteral("exit"));
    // The stored actions may be empty std::function objects, so each one is checked before it is
    // called.
    connect(show, &QAction::triggered, this, [this] {
        if (m_onShow)
            m_onShow();
    });
    connect(exit, &QAction::triggered, this, [this] {
        if (m_onExit)
            m_onExit();
    });
    m_icon->setContextMenu(m_menu.get());
    m_initialised = true;
    // A left click shows the window; the right button opens the menu (the
    // tray does that itself).
    connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger && m_onShow)
            m_onShow();
    });
    m_icon->show();
    // A notifier set earlier through setNotify is kept; otherwise the D-Bus service is preferred,
    // and the tray bubble is the last resort.
    if (!m_notify && DesktopNotifications::available()) {
        auto* notifications = new DesktopNotifications(this);
        m_notify = [notifications](const QString& title, const QString& body) { notifications->show(title, body); };
    }
    // The bubble notifier is installed even when messages are unsupported, so showNotification
    // always has a target; only the log records the missing support.
    if (!m_notify) {
        if (!QSystemTrayIcon::supportsMessages())
            qDebug().noquote() << "tray notification setup failed, notification bubbles disabled: messages not supported";
        m_notify = [this](const QString& title, const QString& body) {
            // m_icon is null after destroy, so a late notification is dropped instead of touching
            // an icon queued for deletion.
            if (m_icon)
                m_icon->showMessage(title, body, m_icon->icon(), kNotificationLifetimeMs);
        };
    }
}

void TrayService::applyIcon(const QString& path)
{
    // Recorded even when the image fails to load, so iconPath reports the requested path, not what
    // is actually shown.
    m_iconPath = path;
    const QIcon icon(path);
    if (icon.isNull())
        qDebug().noquote() << "tray setIcon failed: " << path;
    m_icon->setIcon(icon);
}

void TrayService::setRecordingState(bool recording, std::optional<qint64> startedAtMs)
{
    // The start time is stored and the timer stopped even before init, but the icon and tooltip
    // change only once set up.
    m_startedAtMs = startedAtMs;
    m_tooltipTimer.stop();
    if (!m_initialised)
        return;
    if (!recording) {
        applyIcon(QString::fromLatin1(kTrayIconPath));
        m_icon->setToolTip(plainTooltip());
        return;
    }
    applyIcon(QString::fromLatin1(kTrayRecordingIconPath));
    // Set at once, so the tooltip does not wait a full period for the first timer tick.
    refreshRecordingTooltip();
    m_tooltipTimer.start();
}

void TrayService::refreshRecordingTooltip()
{
    // For example, with a start 90000 ms before now the tooltip gets formatElapsed(90000)
    // appended; with no start it shows only the fixed text.
    if (m_icon)
        m_icon->setToolTip(recordingTooltip(m_startedAtMs, QDateTime::currentMSecsSinceEpoch()));
}

void TrayService::showNotification(const QString& title)
{
    if (m_notify)
        m_notify(title, notificationBody());
}

QString TrayService::noTrayMessage(bool recording)
{
    return recording ? QStringLiteral("系统托盘不可用，窗口已最小化，会议仍在继续")
                     : QStringLiteral("系统托盘不可用，窗口已最小化");
}

void TrayService::minimiseWithoutTray(bool recording)
{
    qDebug().noquote() << "hideToTray without a tray: minimising the window";
    if (m_window)
        m_window->showMinimized();
    // The window is minimised on every call, but the notice goes out at most once per service
    // lifetime.
    if (m_noTrayHintShown)
        return;
    m_noTrayHintShown = true;
    if (m_noTrayNotice)
        m_noTrayNotice(noTrayMessage(recording));
}

bool TrayService::canHideToTray() const
{
    return m_initialised && m_trayAvailable();
}

QCoro::Task<void> TrayService::hideToTray(bool recording)
{
    // Asks the desktop again on each call, so a tray that vanished after init leads to minimising
    // rather than hiding a window that nothing could restore.
    if (!canHideToTray()) {
        minimiseWithoutTray(recording);
        co_return;
    }
    if (m_window)
        m_window->hide();
    // While recording, the notification appears on every hide; the idle hint appears once across
    // runs, tracked in preferences.
    if (recording) {
        showNotification(QStringLiteral("会议将在后台继续"));
        co_return;
    }
    const Result<bool> shown = co_await m_preferences->read(settings::trayHintShown);
    // A failed read counts as not shown, so the hint may repeat rather than be lost.
    const bool alreadyShown = shown.isSuccess() && shown.success()->value();
    if (alreadyShown)
        co_return;
    // The flag is written only after showing, and its result is ignored, so a failed write just
    // means the hint appears again next time.
    showNotification(QStringLiteral("Confera 已在后台运行"));
    (void)co_await m_preferences->write(settings::trayHintShown, true);
}

QCoro::Task<void> TrayService::exitApp()
{
    if (m_window)
        m_window->hide();
    // Removing the icon does not wait on anything, so the two-second bound
    // on the teardown cannot be reached here.
    co_await destroy();
    // The exit routine runs only after the icon is gone, with a reason string naming this path.
    if (m_exitRoutine)
        co_await m_exitRoutine(QStringLiteral("tray_exit_app"));
}

QCoro::Task<void> TrayService::destroy()
{
    // The timer stops even when the service is not set up, as in setRecordingState.
    m_tooltipTimer.stop();
    if (!m_initialised)
        co_return;
    m_initialised = false;
    if (m_icon) {
        // Disconnecting first keeps activations that arrive before the deferred deletion from
        // reaching m_onShow.
        m_icon->disconnect(this);
        m_icon->hide();
        m_icon->deleteLater();
        m_icon = nullptr;
    }
    m_menu.reset();
}

const Provider<std::shared_ptr<TrayService>> trayServiceProvider("trayServiceProvider", [](Ref ref) {
    auto tray = std::make_shared<TrayService>(ref.read(preferencesServiceProvider));
    // Replaces the availability check set in the constructor with the one from the desktop shell
    // provider.
    tray->setTrayAvailability(ref.read(desktopShellProvider).hasSystemTray);
    return tray;
});

const Provider<TrayRecordingState> trayRecordingStateProvider("trayRecordingStateProvider", [](Ref ref) {
    // Until the API bootstrap has a value, including while it loads or after an error, the tray
    // reports not recording.
    const AsyncValue<Unit> bootstrap = ref.watch(apiBootstrapProvider);
    if (bootstrap.isLoading() || bootstrap.hasError() || !bootstrap.hasValue())
        return TrayRecordingState{};
    const MeetingViewState meeting = ref.watch(meetingControllerProvider);
    // The start time comes from the meetings list once it knows the meeting.
    return TrayRecordingState{meeting.isRecording, std::nullopt};
});

} // namespace cf
