#pragma once

#include <functional>
#include <memory>

#include <QString>

#include <qcoro/qcorotask.h>

#include "native/generated/account_port.h"
#include "platform/state/provider_element.h"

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

// What the gate needs of the calling screen.
struct SensitiveConsentScreen {
    // Whether the calling screen is still shown.
    std::function<bool()> isShown;
    // Shows the notice; true only when the user agreed.
    std::function<QCoro::Task<bool>()> askConsent;
    // An error snack bar on the calling screen.
    std::function<void(const QString& message)> showError;
};

// Makes sure the consent of kSensitiveConsentVersion is on record before a
// recording or an import starts, asking with the notice when it is not.
// Fails closed: when the consent can be neither read nor stored the caller
// does not start.
QCoro::Task<SensitiveConsentResult> ensureSensitiveConsent(std::shared_ptr<const AccountPort> port,
                                                           SensitiveConsentScreen screen);
// The same over the running application's port, so a screen asks without
// reaching for the port itself.
QCoro::Task<SensitiveConsentResult> ensureSensitiveConsent(Ref ref, SensitiveConsentScreen screen);

} // namespace cf
