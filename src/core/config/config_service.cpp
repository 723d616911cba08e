/*
 * Forwards each key-value and work-term call to the settings port through guardServiceCall, which
 * yields the Result and logs failures under the config tag. Each lambda or coroutine holds its own
 * reference to the port, so the work may finish after the service is gone.
 */
#include "core/config/config_service.h"

#include <utility>

#include "core/errors/guard_service_call.h"
#include "core/logging/cf_log.h"

namespace cf {

namespace {

const QString kTag = QStringLiteral("config");

// Free coroutines that own copies of everything they use, so a service
// dropped while a call is in flight leaves nothing dangling.
QCoro::Task<Result<void>> setValue(std::shared_ptr<const SettingsPort> port, QString key, QString value)
{
    const QString operation = QStringLiteral("set ") + key;
    // The references point at this coroutine's own parameters, which stay in its frame until the
    // guarded call has been awaited.
    Result<void> result =
        co_await guardServiceCall(kTag, operation, [&port, &key, &value] { return port->configSet(key, value); });
    // Only a success is logged here, with the key and never the value.
    if (result.isSuccess())
        cfInfo(kTag, operation);
    co_return result;
}

} // namespace

ConfigService::ConfigService(std::shared_ptr<const SettingsPort> port)
    : m_port(std::move(port))
{
}

QCoro::Task<Result<std::optional<QString>>> ConfigService::get(const QString& key) const
{
    return guardServiceCall(kTag, QStringLiteral("get ") + key, [port = m_port, key] { return port->configGet(key); });
}

QCoro::Task<Result<void>> ConfigService::set(const QString& key, const QString& value) const
{
    return setValue(m_port, key, value);
}

QCoro::Task<Result<std::optional<QList<QString>>>> ConfigService::getWorkBackground() const
{
    return guardServiceCall(kTag, QStringLiteral("getWorkBackground"), [port = m_port] { return port->getWorkBackground(); });
}

QCoro::Task<Result<void>> ConfigService::setWorkBackground(const QList<QString>& terms) const
{
    return guardServiceCall(kTag, QStringLiteral("setWorkBackground"),
                            [port = m_port, terms] { return port->setWorkBackground(terms); });
}

} // namespace cf
