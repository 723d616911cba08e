#pragma once

#include <cstdint>
#include <memory>

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include "core/errors/result.h"

namespace cf {

class ConfigService;
class PreferencesService;
class ProviderContainer;

// What the first run's steps store through.
struct OnboardingServices {
    std::shared_ptr<PreferencesService> preferences;
    std::shared_ptr<const ConfigService> config;

    // Read when a step is about to store: on a first start the core opens
    // while the intro shows.
    static OnboardingServices of(ProviderContainer& container);
};

// The records the first run leaves behind: the consent of the current
// policy version, the work terms and the onboarded flag. What was stored
// before a failure stays stored; asking again repeats the writes.
class OnboardingRecorder final {
public:
    explicit OnboardingRecorder(OnboardingServices services);

    // The time of the consent, then the policy version it was given to.
    QCoro::Task<Result<void>> recordConsent(std::int64_t acceptedAtMs) const;
    QCoro::Task<Result<void>> storeTerms(QList<QString> terms) const;
    // The flag that the onboarding is done.
    QCoro::Task<Result<void>> markOnboarded() const;

private:
    OnboardingServices m_services;
};

} // namespace cf
