#pragma once

#include <memory>

#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace cf {

class ProviderContainer;
class TrayService;

// Sits around the application root: turns the window's close requests
// into the close flow and keeps the tray icon going once the application
// is ready (a failed start is retried every 60 seconds). In test mode it
// only shows its child.
class CloseTrayHost final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CloseTrayHost)

public:
    CloseTrayHost(QWidget* child, QWidget* window, ProviderContainer& container, QWidget* parent = nullptr);
    ~CloseTrayHost() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void startTray();
    void showWindow();
    void exitFromTray();
    void scheduleRetry();

    QWidget* m_child;
    QPointer<QWidget> m_window;
    ProviderContainer& m_container;
    std::shared_ptr<TrayService> m_tray;
    QTimer m_retryTimer;
    bool m_testMode;
    // The no-tray notice when no desktop notification could carry it: shown
    // once the minimised window is back.
    QString m_pendingNotice;
    bool m_started = false;
    bool m_scheduled = false;
};

} // namespace cf
