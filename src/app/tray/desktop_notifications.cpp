/*
 * Sends notifications over the session D-Bus to the freedesktop Notifications service and closes
 * each one after a minute. show sends Notify asynchronously; when the reply brings the
 * notification id, a timer owned by this object sends CloseNotification for it. Without Qt D-Bus
 * support, available is false and show does nothing.
 */
#include "app/tray/desktop_notifications.h"

#include <QDebug>
#include <QGuiApplication>
#include <QTimer>

#ifdef CF_HAVE_QT_DBUS
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusConnectionInterface>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusPendingCallWatcher>
#include <QtDBus/QDBusPendingReply>
#endif

namespace cf {

namespace {

#ifdef CF_HAVE_QT_DBUS
constexpr char kService[] = "org.freedesktop.Notifications";
constexpr char kPath[] = "/org/freedesktop/Notifications";
constexpr char kInterface[] = "org.freedesktop.Notifications";
// One minute, used both as the expire timeout sent with Notify and as the delay before
// CloseNotification.
constexpr int kLifetimeMs = 60'000;

void closeLater(QObject* owner, uint id)
{
    // The timer is parented to `owner`, so a notifier destroyed within the minute drops the
    // pending close.
    QTimer::singleShot(kLifetimeMs, owner, [id] {
        QDBusMessage close = QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                                            QString::fromLatin1(kInterface), QStringLiteral("CloseNotification"));
        close << id;
        // This call blocks the event loop for at most 2000 ms while it waits for the reply.
        const QDBusMessage reply = QDBusConnection::sessionBus().call(close, QDBus::Block, 2000);
        if (reply.type() == QDBusMessage::ErrorMessage)
            qDebug().noquote() << "tray bubble cleanup failed: " << reply.errorMessage();
    });
}
#endif

} // namespace

DesktopNotifications::DesktopNotifications(QObject* parent)
    : QObject(parent)
{
}

DesktopNotifications::~DesktopNotifications() = default;

bool DesktopNotifications::available()
{
#ifdef CF_HAVE_QT_DBUS
    const QDBusConnection bus = QDBusConnection::sessionBus();
    // False when the session bus is not connected, has no bus interface, or no one owns the
    // service name.
    return bus.isConnected() && bus.interface() && bus.interface()->isServiceRegistered(QString::fromLatin1(kService));
#else
    return false;
#endif
}

void DesktopNotifications::show(const QString& title, const QString& body)
{
#ifdef CF_HAVE_QT_DBUS
    QDBusMessage notify = QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                                         QString::fromLatin1(kInterface), QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("suppress-sound"), false);
    // The desktop entry ties the bubble to the installed application: its
    // name, its icon and its settings in the desktop's notification centre.
    const QString desktopEntry = QGuiApplication::desktopFileName();
    if (!desktopEntry.isEmpty())
        hints.insert(QStringLiteral("desktop-entry"), desktopEntry);
    // The arguments follow Notify's order: app name, replaces-id 0 (a new bubble), icon (the
    // desktop entry name, possibly empty), summary, body, no actions, hints, and the expire
    // timeout in milliseconds.
    notify << QStringLiteral("Confera") << uint(0) << desktopEntry << title << body << QStringList() << hints
           << int(kLifetimeMs);
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(notify), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        const QDBusPendingReply<uint> reply = *call;
        // deleteLater defers deletion until control returns to the event loop, because the watcher
        // is the sender of this signal.
        call->deleteLater();
        if (reply.isError()) {
            qDebug().noquote() << "tray bubble failed: " << reply.error().message();
            return;
        }
        closeLater(this, reply.value());
    });
#else
    Q_UNUSED(title)
    Q_UNUSED(body)
#endif
}

} // namespace cf
