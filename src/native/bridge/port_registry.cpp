/*
 * Keeps a mutex-guarded table from port numbers to shared Port records. post() copies the bytes,
 * looks the port up under the lock and queues a closure on the application object that calls the
 * handler on the UI thread. close() and one-shot delivery clear the Port's atomic open flag, which
 * each queued closure checks first.
 */
#include "native/bridge/port_registry.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace cf {

PortRegistry& PortRegistry::instance()
{
    static PortRegistry registry;
    return registry;
}

std::int64_t PortRegistry::open(bool oneShot, Handler handler)
{
    auto port = std::make_shared<Port>();
    port->oneShot = oneShot;
    port->handler = std::move(handler);
    // Taken from the atomic counter before locking; it starts at 1 and only grows, so numbers stay
    // unique.
    const std::int64_t number = m_next.fetch_add(1);
    QMutexLocker lock(&m_mutex);
    m_ports.emplace(number, std::move(port));
    return number;
}

void PortRegistry::close(std::int64_t number)
{
    QMutexLocker lock(&m_mutex);
    const auto it = m_ports.find(number);
    if (it == m_ports.end())
        return;
    // Cleared before erasing: closures already queued share this Port and see the flag.
    it->second->open = false;
    m_ports.erase(it);
}

bool PortRegistry::isOpen(std::int64_t number) const
{
    QMutexLocker lock(&m_mutex);
    return m_ports.count(number) != 0;
}

bool PortRegistry::post(std::int64_t number, const std::uint8_t* data, std::int64_t length)
{
    // Null data is accepted only for an empty message.
    if (length < 0 || (length > 0 && !data))
        return false;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return false;
    // Copied before returning, so the caller may free its buffer at once.
    QByteArray message(reinterpret_cast<const char*>(data), static_cast<qsizetype>(length));

    // The lock is held while queueing, so messages reach the UI thread in the
    // order they were posted, whichever core threads posted them.
    QMutexLocker lock(&m_mutex);
    const auto it = m_ports.find(number);
    if (it == m_ports.end())
        return false;
    std::shared_ptr<Port> port = it->second;
    // Removed at post time, so a second post to a one-shot port reports false.
    if (port->oneShot)
        m_ports.erase(it);
    QMetaObject::invokeMethod(
        app,
        [number, port = std::move(port), message = std::move(message)] {
            // Closed meanwhile (a cancelled stream): the message is dropped.
            if (!port->open)
                return;
            if (port->oneShot)
                port->open = false;
            port->handler(number, message);
        },
        Qt::QueuedConnection);
    return true;
}

bool PortRegistry::postFromCore(std::int64_t port, const std::uint8_t* data, std::int64_t length)
{
    return instance().post(port, data, length);
}

} // namespace cf
