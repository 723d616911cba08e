#include "features/proxy/logic/proxy_config_service.h"

#include <exception>
#include <utility>

#include "core/errors/cf_exception.h"
#include "core/logging/cf_log.h"
#include "core/providers/core_providers.h"
#include "native/api_error.h"

namespace cf {

namespace {

const QString kNetworkTag = QStringLiteral("settings.network");

// Logs the warning with the failure and turns it into the Result's error.
Fail failLogged(const QString& warning, std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const ApiError& apiError) {
        const CfException error = CfException::fromApiError(apiError);
        cfWarn(kNetworkTag, warning, error.toString());
        return Fail(error);
    } catch (...) {
        const QString text = thrownText(std::current_exception());
        cfWarn(kNetworkTag, warning, text);
        return Fail(CfException(CfErrorCode::internalError, text));
    }
}

} // namespace

ProxyConfigService::ProxyConfigService(std::shared_ptr<const SettingsPort> port)
    : m_port(std::move(port))
{
}

QCoro::Task<Result<ProxyConfig>> ProxyConfigService::load() const
{
    const std::shared_ptr<const SettingsPort> port = m_port;
    std::exception_ptr failure;
    try {
        co_return Result<ProxyConfig>(Success<ProxyConfig>(co_await port->proxyConfigGet()));
    } catch (...) {
        failure = std::current_exception();
    }
    co_return Result<ProxyConfig>(failLogged(QStringLiteral("代理配置读回失败，面板保持禁用门控"), failure));
}

QCoro::Task<Result<ProxyProbeResult>> ProxyConfigService::testConnection(const ProxyConfig& draft) const
{
    const std::shared_ptr<const SettingsPort> port = m_port;
    const ProxyConfig config = draft;
    std::exception_ptr failure;
    try {
        co_return Result<ProxyProbeResult>(
            Success<ProxyProbeResult>(co_await port->proxyTestConnection(config.mode, config.host, config.port)));
    } catch (...) {
        failure = std::current_exception();
    }
    co_return Result<ProxyProbeResult>(failLogged(QStringLiteral("代理测试连接异常"), failure));
}

QCoro::Task<Result<void>> ProxyConfigService::save(const ProxyConfig& draft) const
{
    const std::shared_ptr<const SettingsPort> port = m_port;
    const ProxyConfig config = draft;
    std::exception_ptr failure;
    try {
        co_await port->proxyConfigSet(config);
        co_return Result<void>(Success<void>());
    } catch (...) {
        failure = std::current_exception();
    }
    co_return Result<void>(failLogged(QStringLiteral("代理配置保存失败"), failure));
}

const Provider<std::shared_ptr<const ProxyConfigService>> proxyConfigServiceProvider(
    "proxyConfigServiceProvider", [](Ref ref) -> std::shared_ptr<const ProxyConfigService> {
        return std::make_shared<ProxyConfigService>(ref.watch(apiPortProvider));
    });

} // namespace cf
