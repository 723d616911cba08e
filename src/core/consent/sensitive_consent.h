#pragma once

#include <memory>

#include <QString>

#include <qcoro/qcorotask.h>

#include "core/consent/sensitive_consent_service.h"

namespace cf {

enum class SensitiveConsentResult {
    granted,   // the current version is on record, or was just given and stored
    declined,  // the user did not agree; nothing stored
    failed,    // the consent could not be read or stored, or the screen went away
};

// "SensitiveConsentResult.granted" and so on.
QString toString(SensitiveConsentResult result);

// The version of the separate consent to cloud processing of voice and
// transcripts that the current policy asks for.
inline constexpr const char* kSensitiveConsentVersion = "1.3";

// What the consent needs of the screen whose start asks for it.
class SensitiveConsentHost {
public:
    virtual ~SensitiveConsentHost() = default;

    // Whether the screen is still the one on screen.
    virtual bool isShown() const = 0;
    // The notice "敏感个人信息处理告知"; true only when the user agreed.
    virtual QCoro::Task<bool> askSensitiveConsent() = 0;
    // An error snack bar on the screen.
    virtual void showError(const QString& message) = 0;

protected:
    SensitiveConsentHost() = default;
    SensitiveConsentHost(const SensitiveConsentHost&) = default;
    SensitiveConsentHost& operator=(const SensitiveConsentHost&) = default;
};

// Makes sure the consent of kSensitiveConsentVersion is on record before a
// recording or an import starts, asking the host's notice when it is not.
// Fails closed: when the consent can be neither read nor stored the caller
// does not start. The host is reached only while it is shown.
QCoro::Task<SensitiveConsentResult> ensureSensitiveConsent(std::shared_ptr<const SensitiveConsentService> service,
                                                           SensitiveConsentHost& host);

} // namespace cf
