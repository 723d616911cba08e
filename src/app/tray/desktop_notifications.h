#pragma once

#include <QObject>
#include <QString>

namespace cf {

// Desktop notifications through the session bus's notification service
// (org.freedesktop.Notifications) under the application name "Confera".
// Built with D-Bus only when CF_HAVE_QT_DBUS is defined; otherwise it is
// never available and the tray shows its own bubbles.
class DesktopNotifications final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DesktopNotifications)

public:
    explicit DesktopNotifications(QObject* parent = nullptr);
    ~DesktopNotifications() override;

    // Whether the session bus has a notification service.
    static bool available();

    // Shows one notification with sound, not waiting; 60 seconds after the
    // service answered it is closed again. Failures go to the console.
    void show(const QString& title, const QString& body);
};

} // namespace cf
