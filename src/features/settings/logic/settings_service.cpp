/*
 * Wraps each core settings call on the shared port in guardServiceCall, tagged "core_settings"
 * with the operation's name, so the two flags and the proxy configuration come back as Result
 * values and not as raw port results. Each lambda captures its own copy of the port pointer, so
 * the call does not refer back to the service object.
 */
#include "features/settings/logic/settings_service.h"

#include <utility>

#include "core/errors/guard_service_call.h"
#include "core/providers/core_providers.h"

namespace cf {

namespace {

const QString kTag = QStringLiteral("core_settings");

} // namespace

SettingsService::SettingsService(std::shared_ptr<const SettingsPort> port)
    : m_port(std::move(port))
{
}

QCoro::Task<Result<bool>> SettingsService::cloudFeaturesEnabled() const
{
    return guardServiceCall(kTag, QStringLiteral("cloudFeaturesEnabled"),
                            [port = m_port] { return port->cloudFeaturesEnabled(); });
}

QCoro::Task<Result<void>> SettingsService::setCloudFeaturesEnabled(bool enabled) const
{
    return guardServiceCall(kTag, QStringLiteral("setCloudFeaturesEnabled"),
                            [port = m_port, enabled] { return port->setCloudFeaturesEnabled(enabled); });
}

QCoro::Task<Result<bool>> SettingsService::statsEnabled() const
{
    return guardServiceCall(kTag, QStringLiteral("statsEnabled"), [port = m_port] { return port->statsEnabled(); });
}

QCoro::Task<Result<void>> SettingsService::setStatsEnabled(bool enabled) const
{
    return guardServiceCall(kTag, QStringLiteral("setStatsEnabled"),
                            [port = m_port, enabled] { return port->setStatsEnabled(enabled); });
}

QCoro::Task<Result<ProxyConfig>> SettingsService::proxyConfig() const
{
    // The operation is logged as "proxyConfigGet", after the port's method, not after this
    // method's name.
    return guardServiceCall(kTag, QStringLiteral("proxyConfigGet"), [port = m_port] { return port->proxyConfigGet(); });
}

const Provider<std::shared_ptr<const SettingsService>> settingsServiceProvider(
    "settingsServiceProvider", [](Ref ref) -> std::shared_ptr<const SettingsService> {
        // The service is built over the port that the container's apiPortProvider gives.
        return std::make_shared<SettingsService>(ref.watch(apiPortProvider));
    });

} // namespace cf
