#pragma once

#include <optional>

#include <QString>
#include <QStringView>

namespace cf {

// The core's error codes, in the core's order. Any other wire code becomes
// internalError (with the received code kept in CfException::raw()).
enum class CfErrorCode {
    phoneInvalid,
    rateLimited,
    loginLocked,
    codeInvalid,
    codeExpired,
    asrUpstreamFail,
    asrSessionBusy,
    asrDisconnected,
    llmUpstreamFail,
    contentTooLong,
    tokenInvalid,
    unauthorized,
    meetingIdRequired,
    badRequest,
    internalError,
    vaultLocked,
    speakerUnknown,
    ragShallow,
    llmUnavailable,
    vadNoVoice,
    materialConvertFailed,
    ocrFailed,
    phraseTableUnavailable,
    titleGenerationFailed,
    embeddingFailed,
    alreadyRunning,
    wrongPassword,
    ossSignFailed,
    offlineTaskNotFound,
    offlineTaskFailed,
    networkError,
    draftNotFound,
    draftOverwriteRejected,
    meetingIdConflict,
    importValidation,
    cloudDisabled,
    sensitiveConsentRequired,
    noteGeneratingSwitchBlocked,
    proxyConfigInvalid,
};

inline constexpr int kCfErrorCodeCount = 39;

// The exact wire code, e.g. "NETWORK_ERROR"; nothing for any other text.
std::optional<CfErrorCode> cfErrorCodeFromStr(QStringView wireCode);
// "NETWORK_ERROR" for networkError.
QString wireCode(CfErrorCode code);
// The code's own user message; CfException::userMessage() decides when the
// core's message is shown instead.
QString fixedUserMessage(CfErrorCode code);
// "CfErrorCode.networkError".
QString toString(CfErrorCode code);

} // namespace cf
