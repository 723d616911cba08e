/*
 * Wraps the three SettingsPort proxy calls in guardCall so that each one returns a Result, and
 * logs any failure under the "settings.network" tag. Each lambda captures its own copy of the port
 * pointer and, for test and save, of the draft, so the call does not depend on the service or the
 * caller's config staying alive. proxyConfigServiceProvider builds a service on the port that
 * apiPortProvider returns.
 */
#include "features/proxy/logic/proxy_config_service.h"

#include <exception>
#include <utility>

#include "core/errors/cf_exception.h"
#include "core/errors/guard_service_call.h"
#include "core/logging/cf_log.h"
#include "core/providers/core_providers.h"

namespace cf {

namespace {

const QString kNetworkTag = QStringLiteral("settings.network");

// Guards the call, logging a failure as `warning` with the error as its
// detail.
template <typename Call>
auto guardWithWarning(QString warning, Call call)
{
    return guardCall(std::move(call), [warning = std::move(warning)](const Fail& failure, std::exception_ptr thrown) {
        // For an unexpected failure the logged detail is the text of the thrown exception;
        // otherwise it is the error's own string.
        cfWarn(kNetworkTag, warning, failure.isUnexpected() ? thrownText(thrown) : failure.error().toString());
    });
}

} // namespace

ProxyConfigService::ProxyConfigService(std::shared_ptr<const SettingsPort> port)
    : m_port(std::move(port))
{
}

QCoro::Task<Result<ProxyConfig>> ProxyConfigService::load() const
{
    return guardWithWarning(QStringLiteral("代理配置读回失败，面板保持禁用门控"),
                            [port = m_port] { return port->proxyConfigGet(); });
}

QCoro::Task<Result<ProxyProbeResult>> ProxyConfigService::testConnection(const ProxyConfig& draft) const
{
    return guardWithWarning(QStringLiteral("代理测试连接异常"), [port = m_port, config = draft] {
        return port->proxyTestConnection(config.mode, config.host, config.port);
    });
}

QCoro::Task<Result<void>> ProxyConfigService::save(const ProxyConfig& draft) const
{
    return guardWithWarning(QStringLiteral("代理配置保存失败"),
                            [port = m_port, config = draft] { return port->proxyConfigSet(config); });
}

const Provider<std::shared_ptr<const ProxyConfigService>> proxyConfigServiceProvider(
    "proxyConfigServiceProvider", [](Ref ref) -> std::shared_ptr<const ProxyConfigService> {
        // Watching apiPortProvider ties this service to the port that provider currently holds.
        return std::make_shared<ProxyConfigService>(ref.watch(apiPortProvider));
    });

} // namespace cf
