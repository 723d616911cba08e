/*
 * Names the consent results and runs the check before a recording or an import starts. It reads
 * the version on record, returns granted when it matches kSensitiveConsentVersion, and otherwise
 * asks the host's notice and stores the agreement through the service. Before touching the host,
 * the check first asks isShown, because the screen may be gone when the task resumes.
 */
#include "core/consent/sensitive_consent.h"

#include <optional>
#include <utility>

#include "core/logging/cf_log.h"
#include "core/stats/stats.h"

namespace cf {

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
    // Reached only for a value outside the three enumerators; it then gives an empty string.
    return QString();
}

QCoro::Task<SensitiveConsentResult> ensureSensitiveConsent(std::shared_ptr<const SensitiveConsentService> service,
                                                           SensitiveConsentHost& host)
{
    const QString version = QString::fromLatin1(kSensitiveConsentVersion);
    // The service has logged a failure; the screen, if still there, hears it.
    // Named before the co_await: see src/platform/async/README.md.
    QCoro::Task<Result<std::optional<QString>>> reading = service->versionOnRecord();
    const Result<std::optional<QString>> onRecord = co_await reading;
    if (onRecord.failure()) {
        if (host.isShown())
            host.showError(QStringLiteral("无法确认敏感信息同意状态，请重试"));
        co_return SensitiveConsentResult::failed;
    }
    // An exact text match: a stored "1.2", or nothing stored at all, both lead on to the notice.
    if (onRecord.success()->value() == version)
        co_return SensitiveConsentResult::granted;
    // With no screen left to ask, a missing consent ends as failed rather than declined, and the
    // caller does not start.
    if (!host.isShown())
        co_return SensitiveConsentResult::failed;

    QCoro::Task<bool> asking = host.askSensitiveConsent();
    const bool agreed = co_await asking;
    if (!agreed)
        co_return SensitiveConsentResult::declined;

    // The consent is stored only after the user agreed. If the store fails, the result is failed
    // even though the user agreed, so nothing starts without a record.
    QCoro::Task<Result<void>> storing = service->give(version);
    const Result<void> stored = co_await storing;
    if (stored.failure()) {
        if (host.isShown())
            host.showError(QStringLiteral("同意状态保存失败，请重试"));
        co_return SensitiveConsentResult::failed;
    }
    // The log line and the stat are written only once the consent is on record, never for a
    // consent that was already there.
    cfInfo(QStringLiteral("consent"), QStringLiteral("敏感信息单独同意已留证 v1.3（#192）"));
    Stats::log(QStringLiteral("sensitive_consent_granted"));
    co_return SensitiveConsentResult::granted;
}

} // namespace cf
