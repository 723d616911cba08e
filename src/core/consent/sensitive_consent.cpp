#include "core/consent/sensitive_consent.h"

#include <exception>
#include <optional>
#include <utility>

#include "core/errors/cf_exception.h"
#include "core/logging/cf_log.h"
#include "core/providers/core_providers.h"
#include "core/stats/stats.h"

namespace cf {

namespace {

const QString kConsentTag = QStringLiteral("consent");

void reportFailure(const SensitiveConsentScreen& screen, const QString& logText, std::exception_ptr error,
                   const QString& userText)
{
    const QString errorText = thrownText(error);
    cfWarn(kConsentTag, logText + errorText, errorText);
    if (screen.isShown && screen.isShown() && screen.showError)
        screen.showError(userText);
}

} // namespace

QString toString(SensitiveConsentResult result)
{
    switch (result) {
    case SensitiveConsentResult::granted:
        return QStringLiteral("SensitiveConsentResult.granted");
    case SensitiveConsentResult::declined:
        return QStringLiteral("SensitiveConsentResult.declined");
    case SensitiveConsentResult::failed:
        return QStringLiteral("SensitiveConsentResult.failed");
    }
    return QString();
}

QCoro::Task<SensitiveConsentResult> ensureSensitiveConsent(std::shared_ptr<const AccountPort> port,
                                                           SensitiveConsentScreen screen)
{
    const QString version = QString::fromLatin1(kSensitiveConsentVersion);
    std::optional<QString> onRecord;
    std::exception_ptr readFailure;
    try {
        onRecord = co_await port->sensitiveConsentVersion();
    } catch (...) {
        readFailure = std::current_exception();
    }
    if (readFailure) {
        reportFailure(screen, QStringLiteral("敏感同意状态读取失败（fail-closed 不启动）: "), readFailure,
                      QStringLiteral("无法确认敏感信息同意状态，请重试"));
        co_return SensitiveConsentResult::failed;
    }
    if (onRecord == version)
        co_return SensitiveConsentResult::granted;
    if (!screen.isShown || !screen.isShown())
        co_return SensitiveConsentResult::failed;

    const bool agreed = co_await screen.askConsent();
    if (!agreed)
        co_return SensitiveConsentResult::declined;

    std::exception_ptr storeFailure;
    try {
        co_await port->giveSensitiveConsent(version);
    } catch (...) {
        storeFailure = std::current_exception();
    }
    if (storeFailure) {
        reportFailure(screen, QStringLiteral("敏感同意留证失败（fail-closed 不启动）: "), storeFailure,
                      QStringLiteral("同意状态保存失败，请重试"));
        co_return SensitiveConsentResult::failed;
    }
    cfInfo(kConsentTag, QStringLiteral("敏感信息单独同意已留证 v1.3（#192）"));
    Stats::log(QStringLiteral("sensitive_consent_granted"));
    co_return SensitiveConsentResult::granted;
}

QCoro::Task<SensitiveConsentResult> ensureSensitiveConsent(Ref ref, SensitiveConsentScreen screen)
{
    co_return co_await ensureSensitiveConsent(ref.read(apiPortProvider), std::move(screen));
}

} // namespace cf
