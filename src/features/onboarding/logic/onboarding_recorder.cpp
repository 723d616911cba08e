/*
 * Stores the first run's records through the services it was given. The consent time, the policy
 * version and the onboarded flag go to the preferences service. The work terms are read from and
 * written to the config service, which is fetched by calling the config source at each call. Each
 * method is a coroutine that returns the Result of the read or write below it.
 */
#include "features/onboarding/logic/onboarding_recorder.h"

#include <utility>

#include "core/config/config_keys.h"
#include "core/config/config_service.h"
#include "core/config/preferences_service.h"
#include "core/config/settings.h"

namespace cf {

OnboardingRecorder::OnboardingRecorder(OnboardingServices services)
    : m_services(std::move(services))
{
}

QCoro::Task<Result<void>> OnboardingRecorder::recordConsent(std::int64_t acceptedAtMs) const
{
    const std::shared_ptr<PreferencesService> preferences = m_services.preferences;
    const Result<void> acceptedAt =
        co_await preferences->write(settings::consentAcceptedAt, QString::number(acceptedAtMs));
    // A failed time write returns at once, so the version is only written after its time. Asking
    // again writes both.
    if (acceptedAt.failure())
        co_return acceptedAt;
    co_return co_await preferences->write(settings::consentVersion,
                                          QString::fromLatin1(config_keys::currentConsentVersion));
}

QCoro::Task<Result<std::optional<QList<QString>>>> OnboardingRecorder::storedTerms() const
{
    const std::shared_ptr<const ConfigService> config = m_services.config();
    QCoro::Task<Result<std::optional<QList<QString>>>> reading = config->getWorkBackground();
    co_return co_await reading;
}

QCoro::Task<Result<void>> OnboardingRecorder::storeTerms(QList<QString> terms) const
{
    const std::shared_ptr<const ConfigService> config = m_services.config();
    QCoro::Task<Result<void>> storing = config->setWorkBackground(terms);
    co_return co_await storing;
}

QCoro::Task<Result<void>> OnboardingRecorder::markOnboarded() const
{
    const std::shared_ptr<PreferencesService> preferences = m_services.preferences;
    co_return co_await preferences->write(settings::onboarded, true);
}

} // namespace cf
