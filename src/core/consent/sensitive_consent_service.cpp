/*
 * Wraps the account port's two consent calls in guardCall, so each one returns a Result and logs
 * its failure as the refusal it leads to. It also registers the provider that builds the service
 * over the API port.
 */
#include "core/consent/sensitive_consent_service.h"

#include <exception>
#include <utility>

#include "core/errors/cf_exception.h"
#include "core/errors/guard_service_call.h"
#include "core/logging/cf_log.h"
#include "core/providers/core_providers.h"
#include "native/generated/confera_api_port.h"

namespace cf {

namespace {

// Either failure stops the start, so the log says so beside what was thrown.
auto warnFailClosed(QString what)
{
    // The message is moved into the handler, so the returned lambda owns it. The log joins the
    // message with the thrown text and passes that text again as a separate argument.
    return [what = std::move(what)](const Fail&, std::exception_ptr thrown) {
        const QString text = thrownText(thrown);
        cfWarn(QStringLiteral("consent"), what + text, text);
    };
}

} // namespace

QCoro::Task<Result<std::optional<QString>>> SensitiveConsentService::versionOnRecord() const
{
    // The port is captured as a shared_ptr copy, so the call keeps it alive even if the service is
    // released while the task runs.
    return guardCall([port = m_port] { return port->sensitiveConsentVersion(); },
                     warnFailClosed(QStringLiteral("敏感同意状态读取失败（fail-closed 不启动）: ")));
}

QCoro::Task<Result<void>> SensitiveConsentService::give(QString version) const
{
    return guardCall([port = m_port, version = std::move(version)] { return port->giveSensitiveConsent(version); },
                     warnFailClosed(QStringLiteral("敏感同意留证失败（fail-closed 不启动）: ")));
}

const Provider<std::shared_ptr<const SensitiveConsentService>> sensitiveConsentServiceProvider(
    "sensitiveConsentServiceProvider", [](Ref ref) -> std::shared_ptr<const SensitiveConsentService> {
        // Watching apiPortProvider, the provider builds the service over the API port, passed in
        // as the AccountPort the service takes.
        return std::make_shared<SensitiveConsentService>(ref.watch(apiPortProvider));
    });

} // namespace cf
