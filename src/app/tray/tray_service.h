#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

// moc cannot parse the concepts of the coroutine headers.
#ifndef Q_MOC_RUN
#include <qcoro/qcorotask.h>

#include "core/config/preferences_service.h"
#include "platform/state/providers.h"
#endif

class QMenu;
class QSystemTrayIcon;
class QWidget;

namespace cf {

// The desktop has no system tray to put the icon in.
class TrayUnavailableError final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The system tray icon with its menu and notifications. One per process;
// everything runs on the UI thread. Its failures go to the debug console,
// not to the log file.
class TrayService final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TrayService)

public:
    using Action = std::function<void()>;
    // Shows a notification; the default goes through the tray icon.
    using Notify = std::function<void(const QString& title, const QString& body)>;

    explicit TrayService(std::shared_ptr<PreferencesService> preferences, QObject* parent = nullptr);
    ~TrayService() override;

    // The window it hides and shows; the exit routine it ends with.
    void setWindow(QWidget* window) { m_window = window; }
    void setExitRoutine(std::function<QCoro::Task<void>(QString reason)> exitRoutine);
    // Whether the desktop has a tray (asked at each use); where
    // notifications go, for tests.
    void setTrayAvailability(std::function<bool()> available) { m_trayAvailable = std::move(available); }
    void setNotify(Notify notify) { m_notify = std::move(notify); }
    // Tells the user, once per run, that the window was minimised because
    // there is no tray (the host picks a way that is seen while minimised).
    void setNoTrayNotice(std::function<void(const QString& message)> notice) { m_noTrayNotice = std::move(notice); }

    static QString noTrayMessage(bool recording);

    // Sets the icon, tooltip and menu up once; TrayUnavailableError when the
    // desktop has no tray.
    QCoro::Task<void> init(Action exitAction, Action showAction);
    void setRecordingState(bool recording, std::optional<qint64> startedAtMs);
    // Whether a hidden window can be brought back by the tray icon: it is
    // set up, and the desktop still has a tray to show it in.
    bool canHideToTray() const;
    // Hides the window with a notification. Without a tray the window is
    // minimised instead, so a kept recording is not ended with the process
    // and the window is never hidden with nothing to bring it back.
    QCoro::Task<void> hideToTray(bool recording);
    QCoro::Task<void> exitApp();
    QCoro::Task<void> destroy();

    bool initialised() const { return m_initialised; }
    QString toolTip() const;
    QString iconPath() const { return m_iconPath; }
    QSystemTrayIcon* trayIcon() const { return m_icon; }
    QMenu* menu() const { return m_menu.get(); }
    bool tooltipTimerActive() const { return m_tooltipTimer.isActive(); }

    // The body of every notification.
    static QString notificationBody() { return QStringLiteral("点击托盘图标恢复窗口"); }

private:
    void applyIcon(const QString& path);
    void refreshRecordingTooltip();
    void showNotification(const QString& title);
    void minimiseWithoutTray(bool recording);

    std::shared_ptr<PreferencesService> m_preferences;
    QPointer<QWidget> m_window;
    std::function<QCoro::Task<void>(QString)> m_exitRoutine;
    std::function<bool()> m_trayAvailable;
    Notify m_notify;
    std::function<void(const QString&)> m_noTrayNotice;
    Action m_onShow;
    Action m_onExit;
    QSystemTrayIcon* m_icon = nullptr;
    std::unique_ptr<QMenu> m_menu;
    QTimer m_tooltipTimer;
    std::optional<qint64> m_startedAtMs;
    QString m_iconPath;
    bool m_initialised = false;
    bool m_noTrayHintShown = false;
};

extern const Provider<std::shared_ptr<TrayService>> trayServiceProvider;

// Whether a meeting records, and since when.
struct TrayRecordingState {
    bool recording = false;
    std::optional<qint64> startedAtMs;
    bool operator==(const TrayRecordingState&) const = default;
};
extern const Provider<TrayRecordingState> trayRecordingStateProvider;

} // namespace cf
