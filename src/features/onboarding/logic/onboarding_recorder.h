#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include "core/errors/result.h"

namespace cf {

class ConfigService;
class PreferencesService;

// What the first run's steps store through. Both reach the core only when
// a step stores: on a first start the core opens while the intro shows.
struct OnboardingServices {
    using ConfigSource = std::function<std::shared_ptr<const ConfigService>()>;

    std::shared_ptr<PreferencesService> preferences;
    // Read when the terms are stored.
    ConfigSource config;
};

// The records the first run leaves behind: the consent of the current
// policy version, the work terms and the onboarded flag. What was stored
// before a failure stays stored; asking again repeats the writes.
class OnboardingRecorder final {
public:
    explicit OnboardingRecorder(OnboardingServices services);

    // The time of the consent, then the policy version it was given to.
    QCoro::Task<Result<void>> recordConsent(std::int64_t acceptedAtMs) const;
    // The work terms stored earlier (none for a new account).
    QCoro::Task<Result<std::optional<QList<QString>>>> storedTerms() const;
    QCoro::Task<Result<void>> storeTerms(QList<QString> terms) const;
    // The flag that the onboarding is done.
    QCoro::Task<Result<void>> markOnboarded() const;

private:
    OnboardingServices m_services;
};

} // namespace cf
