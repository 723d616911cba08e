/*
 * Holds one table row per error code, each with its wire text, enum name and fixed user message.
 * It answers lookups both ways: from a code to its texts by indexing the row, and from wire text
 * to a code by scanning the rows. A compile-time check keeps the rows in enum order, so that the
 * indexing lands on the right row.
 */
#include "core/errors/cf_error_code.h"

#include <array>

#include "native/generated/user_texts.h"

namespace cf {

namespace {

struct ErrorCodeInfo {
    CfErrorCode code;
    // The form used on the wire, matched exactly by cfErrorCodeFromStr, e.g. "RATE_LIMITED".
    const char* wire;
    // The enumerator's name as toString prints it.
    const char* name;
    // The text shown to the user, read as UTF-8 by fixedUserMessage.
    const char* userMessage;
};

// In enum order: the index of a row is the value of its code.
constexpr std::array<ErrorCodeInfo, kCfErrorCodeCount> kErrorCodes{{
    {CfErrorCode::phoneInvalid, "PHONE_INVALID", "phoneInvalid", "手机号格式不正确"},
    {CfErrorCode::rateLimited, "RATE_LIMITED", "rateLimited", "操作过于频繁，请稍后再试"},
    {CfErrorCode::loginLocked, "LOGIN_LOCKED", "loginLocked", "尝试次数过多，请 15 分钟后再试"},
    {CfErrorCode::codeInvalid, "CODE_INVALID", "codeInvalid", "验证码错误"},
    {CfErrorCode::codeExpired, "CODE_EXPIRED", "codeExpired", "验证码已过期，请重新获取"},
    {CfErrorCode::asrUpstreamFail, "ASR_UPSTREAM_FAIL", "asrUpstreamFail", "语音识别服务暂时不可用，正在重试"},
    {CfErrorCode::asrSessionBusy, "ASR_SESSION_BUSY", "asrSessionBusy", "已有会议正在进行转写，请先结束当前会议"},
    {CfErrorCode::asrDisconnected, "ASR_DISCONNECTED", "asrDisconnected", "转写已暂停，正在重连"},
    {CfErrorCode::llmUpstreamFail, "LLM_UPSTREAM_FAIL", "llmUpstreamFail", "AI 服务暂时不可用，请稍后重试"},
    {CfErrorCode::contentTooLong, "CONTENT_TOO_LONG", "contentTooLong", "会议内容过长，无法生成纪要"},
    {CfErrorCode::tokenInvalid, "TOKEN_INVALID", "tokenInvalid", "登录已失效，请重新登录"},
    {CfErrorCode::unauthorized, "UNAUTHORIZED", "unauthorized", "未授权，请重新登录"},
    {CfErrorCode::meetingIdRequired, "MEETING_ID_REQUIRED", "meetingIdRequired", "缺少会议标识"},
    {CfErrorCode::badRequest, "BAD_REQUEST", "badRequest", "请求参数有误"},
    {CfErrorCode::internalError, "INTERNAL_ERROR", "internalError", "出现未知错误，请重试"},
    {CfErrorCode::vaultLocked, "VAULT_LOCKED", "vaultLocked", "本地数据无法解密，请联系支持"},
    {CfErrorCode::speakerUnknown, "SPEAKER_UNKNOWN", "speakerUnknown", "未标注发言人"},
    {CfErrorCode::ragShallow, "RAG_SHALLOW", "ragShallow", "仅基于近期会议内容回答"},
    {CfErrorCode::llmUnavailable, "LLM_UNAVAILABLE", "llmUnavailable", "AI 暂不可用，已保留问题，稍后重试"},
    {CfErrorCode::vadNoVoice, "VAD_NO_VOICE", "vadNoVoice", "未检测到语音"},
    {CfErrorCode::materialConvertFailed, "MATERIAL_CONVERT_FAILED", "materialConvertFailed",
     "材料转换失败，已跳过该文件，可重传"},
    {CfErrorCode::ocrFailed, "OCR_FAILED", "ocrFailed", "图片识别失败，已跳过该文件，可重传"},
    {CfErrorCode::phraseTableUnavailable, "PHRASE_TABLE_UNAVAILABLE", "phraseTableUnavailable",
     "热词暂不可用，已降级无热词继续会议"},
    {CfErrorCode::titleGenerationFailed, "TITLE_GENERATION_FAILED", "titleGenerationFailed", "标题生成失败，可手动编辑"},
    {CfErrorCode::embeddingFailed, "EMBEDDING_FAILED", "embeddingFailed", "知识库索引失败，稍后自动重试"},
    {CfErrorCode::alreadyRunning, "ALREADY_RUNNING", "alreadyRunning", "Confera 已在运行"},
    {CfErrorCode::wrongPassword, "WRONG_PASSWORD", "wrongPassword", "备份密码错误或备份文件已损坏"},
    {CfErrorCode::ossSignFailed, "OSS_SIGN_FAILED", "ossSignFailed", "OSS 签名失败，请重试"},
    {CfErrorCode::offlineTaskNotFound, "OFFLINE_TASK_NOT_FOUND", "offlineTaskNotFound", "转写任务不存在，请重新导入"},
    {CfErrorCode::offlineTaskFailed, "OFFLINE_TASK_FAILED", "offlineTaskFailed", "转写失败，请重试"},
    {CfErrorCode::networkError, "NETWORK_ERROR", "networkError", "网络连接失败，请检查网络后重试"},
    {CfErrorCode::draftNotFound, "DRAFT_NOT_FOUND", "draftNotFound", "草稿不存在"},
    {CfErrorCode::draftOverwriteRejected, "DRAFT_OVERWRITE_REJECTED", "draftOverwriteRejected", "仅未开始会议可暂存覆盖"},
    {CfErrorCode::meetingIdConflict, "MEETING_ID_CONFLICT", "meetingIdConflict", "会议记录已存在且非草稿，无法覆盖"},
    {CfErrorCode::importValidation, "IMPORT_VALIDATION", "importValidation", "导入文件校验失败，请检查文件后重试"},
    {CfErrorCode::cloudDisabled, "CLOUD_DISABLED", "cloudDisabled", "云端功能已停用，可在「设置 → 云端功能」开启后使用"},
    {CfErrorCode::sensitiveConsentRequired, "SENSITIVE_CONSENT_REQUIRED", "sensitiveConsentRequired",
     "需要先同意敏感个人信息处理，请重新进入会议或导入页"},
    {CfErrorCode::noteGeneratingSwitchBlocked, "NOTE_GENERATING_SWITCH_BLOCKED", "noteGeneratingSwitchBlocked",
     user_texts::noteGeneratingSwitchBlocked},
    {CfErrorCode::proxyConfigInvalid, "PROXY_CONFIG_INVALID", "proxyConfigInvalid", "代理配置校验未通过，请检查地址与端口"},
}};

// Walks the rows and returns false at the first index whose code value differs from it. Because
// the array has exactly kCfErrorCodeCount rows, a missing or reordered row fails the check. For
// example, swapping the first two rows puts rateLimited (value 1) at index 0.
constexpr bool rowsFollowEnumOrder()
{
    for (std::size_t i = 0; i < kErrorCodes.size(); ++i) {
        if (static_cast<std::size_t>(kErrorCodes[i].code) != i)
            return false;
    }
    return true;
}
// Evaluated at compile time, so a table out of step with the enum does not build.
static_assert(rowsFollowEnumOrder(), "error code rows must follow the enum order");

const ErrorCodeInfo& infoOf(CfErrorCode code)
{
    // Indexes by the code's value with no search, which gives the right row only because of the
    // order check above.
    return kErrorCodes[static_cast<std::size_t>(code)];
}

} // namespace

std::optional<CfErrorCode> cfErrorCodeFromStr(QStringView wire)
{
    // A linear, case-sensitive scan that returns the first row whose wire text matches;
    // "rate_limited", or any unknown text, gives none.
    for (const ErrorCodeInfo& info : kErrorCodes) {
        if (wire == QLatin1String(info.wire))
            return info.code;
    }
    return std::nullopt;
}

QString wireCode(CfErrorCode code)
{
    // Example: rateLimited has value 1, so it reads row 1 and gives "RATE_LIMITED".
    return QString::fromLatin1(infoOf(code).wire);
}

QString fixedUserMessage(CfErrorCode code)
{
    // Read with fromUtf8 because the messages hold Chinese text, while the wire and name fields
    // are ASCII and read as Latin-1.
    return QString::fromUtf8(infoOf(code).userMessage);
}

QString toString(CfErrorCode code)
{
    // Puts the prefix before the enumerator name, e.g. "CfErrorCode.rateLimited", the same
    // Type.value form as the other toString functions.
    return QStringLiteral("CfErrorCode.") + QString::fromLatin1(infoOf(code).name);
}

} // namespace cf
