/*
 * Checks how the core's wire error codes map to CfErrorCode values, names and fixed user messages,
 * comparing them with a table written out here. It also checks the rules CfException follows when
 * it turns an ApiError into what a user sees. A known wire code becomes its value. An unknown one
 * becomes internalError, with the received string kept in raw. userMessage shows the core's own
 * message only for some codes or declared texts, and falls back to the code's fixed text
 * otherwise. declaredUserText names a message by the most specific declared text it matches.
 */
#include "core/errors/cf_exception.h"

#include <ostream>

#include <gtest/gtest.h>

#include "core/errors/user_text.h"
#include "native/api_error.h"

namespace cf {
namespace {

// One row per code. index must equal both its position and the enum's integer value. wire is the
// code string the core sends, name is the enum spelling toString uses, and userMessage is the
// fixed text.
struct CodeRow {
    int index;
    CfErrorCode code;
    const char* wire;
    const char* name;
    const char* userMessage;
};

// Written out here rather than taken from the source, so that a wrong text
// or a shifted value there shows up as a difference.
const CodeRow kRows[] = {
    {0, CfErrorCode::phoneInvalid, "PHONE_INVALID", "phoneInvalid", "手机号格式不正确"},
    {1, CfErrorCode::rateLimited, "RATE_LIMITED", "rateLimited", "操作过于频繁，请稍后再试"},
    {2, CfErrorCode::loginLocked, "LOGIN_LOCKED", "loginLocked", "尝试次数过多，请 15 分钟后再试"},
    {3, CfErrorCode::codeInvalid, "CODE_INVALID", "codeInvalid", "验证码错误"},
    {4, CfErrorCode::codeExpired, "CODE_EXPIRED", "codeExpired", "验证码已过期，请重新获取"},
    {5, CfErrorCode::asrUpstreamFail, "ASR_UPSTREAM_FAIL", "asrUpstreamFail", "语音识别服务暂时不可用，正在重试"},
    {6, CfErrorCode::asrSessionBusy, "ASR_SESSION_BUSY", "asrSessionBusy", "已有会议正在进行转写，请先结束当前会议"},
    {7, CfErrorCode::asrDisconnected, "ASR_DISCONNECTED", "asrDisconnected", "转写已暂停，正在重连"},
    {8, CfErrorCode::llmUpstreamFail, "LLM_UPSTREAM_FAIL", "llmUpstreamFail", "AI 服务暂时不可用，请稍后重试"},
    {9, CfErrorCode::contentTooLong, "CONTENT_TOO_LONG", "contentTooLong", "会议内容过长，无法生成纪要"},
    {10, CfErrorCode::tokenInvalid, "TOKEN_INVALID", "tokenInvalid", "登录已失效，请重新登录"},
    {11, CfErrorCode::unauthorized, "UNAUTHORIZED", "unauthorized", "未授权，请重新登录"},
    {12, CfErrorCode::meetingIdRequired, "MEETING_ID_REQUIRED", "meetingIdRequired", "缺少会议标识"},
    {13, CfErrorCode::badRequest, "BAD_REQUEST", "badRequest", "请求参数有误"},
    {14, CfErrorCode::internalError, "INTERNAL_ERROR", "internalError", "出现未知错误，请重试"},
    {15, CfErrorCode::vaultLocked, "VAULT_LOCKED", "vaultLocked", "本地数据无法解密，请联系支持"},
    {16, CfErrorCode::speakerUnknown, "SPEAKER_UNKNOWN", "speakerUnknown", "未标注发言人"},
    {17, CfErrorCode::ragShallow, "RAG_SHALLOW", "ragShallow", "仅基于近期会议内容回答"},
    {18, CfErrorCode::llmUnavailable, "LLM_UNAVAILABLE", "llmUnavailable", "AI 暂不可用，已保留问题，稍后重试"},
    {19, CfErrorCode::vadNoVoice, "VAD_NO_VOICE", "vadNoVoice", "未检测到语音"},
    {20, CfErrorCode::materialConvertFailed, "MATERIAL_CONVERT_FAILED", "materialConvertFailed", "材料转换失败，已跳过该文件，可重传"},
    {21, CfErrorCode::ocrFailed, "OCR_FAILED", "ocrFailed", "图片识别失败，已跳过该文件，可重传"},
    {22, CfErrorCode::phraseTableUnavailable, "PHRASE_TABLE_UNAVAILABLE", "phraseTableUnavailable",
     "热词暂不可用，已降级无热词继续会议"},
    {23, CfErrorCode::titleGenerationFailed, "TITLE_GENERATION_FAILED", "titleGenerationFailed", "标题生成失败，可手动编辑"},
    {24, CfErrorCode::embeddingFailed, "EMBEDDING_FAILED", "embeddingFailed", "知识库索引失败，稍后自动重试"},
    {25, CfErrorCode::alreadyRunning, "ALREADY_RUNNING", "alreadyRunning", "Confera 已在运行"},
    {26, CfErrorCode::wrongPassword, "WRONG_PASSWORD", "wrongPassword", "备份密码错误或备份文件已损坏"},
    {27, CfErrorCode::ossSignFailed, "OSS_SIGN_FAILED", "ossSignFailed", "OSS 签名失败，请重试"},
    {28, CfErrorCode::offlineTaskNotFound, "OFFLINE_TASK_NOT_FOUND", "offlineTaskNotFound", "转写任务不存在，请重新导入"},
    {29, CfErrorCode::offlineTaskFailed, "OFFLINE_TASK_FAILED", "offlineTaskFailed", "转写失败，请重试"},
    {30, CfErrorCode::networkError, "NETWORK_ERROR", "networkError", "网络连接失败，请检查网络后重试"},
    {31, CfErrorCode::draftNotFound, "DRAFT_NOT_FOUND", "draftNotFound", "草稿不存在"},
    {32, CfErrorCode::draftOverwriteRejected, "DRAFT_OVERWRITE_REJECTED", "draftOverwriteRejected", "仅未开始会议可暂存覆盖"},
    {33, CfErrorCode::meetingIdConflict, "MEETING_ID_CONFLICT", "meetingIdConflict", "会议记录已存在且非草稿，无法覆盖"},
    {34, CfErrorCode::importValidation, "IMPORT_VALIDATION", "importValidation", "导入文件校验失败，请检查文件后重试"},
    {35, CfErrorCode::cloudDisabled, "CLOUD_DISABLED", "cloudDisabled", "云端功能已停用，可在「设置 → 云端功能」开启后使用"},
    {36, CfErrorCode::sensitiveConsentRequired, "SENSITIVE_CONSENT_REQUIRED", "sensitiveConsentRequired",
     "需要先同意敏感个人信息处理，请重新进入会议或导入页"},
    {37, CfErrorCode::noteGeneratingSwitchBlocked, "NOTE_GENERATING_SWITCH_BLOCKED", "noteGeneratingSwitchBlocked",
     "纪要生成中，请生成完成后再切换账号"},
    {38, CfErrorCode::proxyConfigInvalid, "PROXY_CONFIG_INVALID", "proxyConfigInvalid", "代理配置校验未通过，请检查地址与端口"},
};

TEST(CfErrorCode, EveryWireCodeMapsToItsValueAndMessage)
{
    // Both counts must be 39, so a code added without a row, or a row without a code, fails here.
    ASSERT_EQ(std::size(kRows), 39u);
    EXPECT_EQ(static_cast<std::size_t>(kCfErrorCodeCount), std::size(kRows));
    for (std::size_t position = 0; position < std::size(kRows); ++position) {
        const CodeRow& row = kRows[position];
        SCOPED_TRACE(row.wire);
        // Checking index against both position and enum value catches a reordered row and a
        // shifted enum value alike.
        EXPECT_EQ(row.index, static_cast<int>(position));
        EXPECT_EQ(static_cast<int>(row.code), row.index);
        EXPECT_EQ(cfErrorCodeFromStr(QString::fromLatin1(row.wire)), row.code);
        EXPECT_EQ(wireCode(row.code), QString::fromLatin1(row.wire));
        EXPECT_EQ(toString(row.code), QStringLiteral("CfErrorCode.") + QString::fromLatin1(row.name));
        EXPECT_EQ(fixedUserMessage(row.code), QString::fromUtf8(row.userMessage));

        // An empty core message: the special codes fall back to their own text too.
        const CfException exception = CfException::fromApiError(ApiError(QString::fromLatin1(row.wire), QString()));
        EXPECT_EQ(exception.code(), row.code);
        EXPECT_FALSE(exception.raw().has_value());
        EXPECT_EQ(exception.userMessage(), QString::fromUtf8(row.userMessage));
    }
}

TEST(CfErrorCode, UnknownTextsHaveNoCode)
{
    // Matching is exact and case-sensitive. Lower case, a trailing space, empty and unlisted
    // strings all give nullopt.
    for (const char* text : {"", "network_error", "NETWORK_ERROR ", "SOMETHING_NEW"})
        EXPECT_EQ(cfErrorCodeFromStr(QString::fromLatin1(text)), std::nullopt) << text;
}

TEST(CfException, UnknownWireCodeBecomesInternalErrorKeepingTheCode)
{
    // Each unknown string, the empty one included, gives internalError and its fixed text. The
    // received string is kept as raw and the message as given.
    for (const char* wire : {"network_error", "SOMETHING_NEW", ""}) {
        SCOPED_TRACE(wire);
        const QString received = QString::fromLatin1(wire);
        const CfException exception = CfException::fromApiError(ApiError(received, QStringLiteral("socket closed")));

        EXPECT_EQ(exception.code(), CfErrorCode::internalError);
        EXPECT_EQ(exception.raw(), received);
        EXPECT_EQ(exception.message(), QStringLiteral("socket closed"));
        EXPECT_EQ(exception.userMessage(), QStringLiteral("出现未知错误，请重试"));
        // For the empty wire code this reads "CfException(INTERNAL_ERROR raw=: socket closed)".
        EXPECT_EQ(exception.toString(), QStringLiteral("CfException(INTERNAL_ERROR raw=") + received
                                            + QStringLiteral(": socket closed)"));
    }
}

TEST(CfException, KnownCodeTextFormAndWhat)
{
    const CfException exception =
        CfException::fromApiError(ApiError(QStringLiteral("NETWORK_ERROR"), QStringLiteral("连接超时")));

    // A known code prints as "CfException(CODE: message)" with no raw part.
    EXPECT_EQ(exception.toString(), QStringLiteral("CfException(NETWORK_ERROR: 连接超时)"));
    try {
        // Catching it as std::exception shows CfException derives from it and that what() is the
        // UTF-8 of toString.
        throw exception;
    } catch (const std::exception& caught) {
        EXPECT_EQ(QString::fromUtf8(caught.what()), exception.toString());
    }
}

// One row: the code, the core's message, and the text the user must be shown.
struct UserMessageCase {
    CfErrorCode code;
    const char* message;
    const char* shown;
};

// gtest calls this to name a failing parameter, printing the code's name and the message.
void PrintTo(const UserMessageCase& row, std::ostream* out)
{
    *out << toString(row.code).toStdString() << " [" << row.message << ']';
}

class UserMessageTest : public ::testing::TestWithParam<UserMessageCase> {};

TEST_P(UserMessageTest, ShowsTheCoreMessageOnlyWhereItIsMeantForTheUser)
{
    // Built directly rather than from an ApiError, so raw is unset and only code and message
    // decide.
    const CfException exception(GetParam().code, QString::fromUtf8(GetParam().message));
    EXPECT_EQ(exception.userMessage(), QString::fromUtf8(GetParam().shown));
}

// An empty message always gives the fixed text. For rateLimited the English message falls back,
// while the sentence naming a wait is shown. For internalError only exact declared sentences, or
// texts with a declared start, are shown. A trailing full stop, a different colon or words in
// front give the fixed text instead.
INSTANTIATE_TEST_SUITE_P(
    Rules, UserMessageTest,
    ::testing::Values(
        UserMessageCase{CfErrorCode::rateLimited, "rate limited", "操作过于频繁，请稍后再试"},
        UserMessageCase{CfErrorCode::rateLimited, "请 42 秒后再试", "请 42 秒后再试"},
        UserMessageCase{CfErrorCode::rateLimited, "", "操作过于频繁，请稍后再试"},
        UserMessageCase{CfErrorCode::importValidation, "文件格式不支持", "文件格式不支持"},
        UserMessageCase{CfErrorCode::proxyConfigInvalid, "端口必须在 1-65535 之间", "端口必须在 1-65535 之间"},
        UserMessageCase{CfErrorCode::contentTooLong, "纪要不能超过 20 万字，请精简后再保存",
                        "纪要不能超过 20 万字，请精简后再保存"},
        UserMessageCase{CfErrorCode::contentTooLong, "", "会议内容过长，无法生成纪要"},
        UserMessageCase{CfErrorCode::internalError, "短信发送失败，请稍后重试", "短信发送失败，请稍后重试"},
        UserMessageCase{CfErrorCode::internalError, "短信发送失败，请稍后重试。", "出现未知错误，请重试"},
        UserMessageCase{CfErrorCode::internalError, "无法写入所选文件夹，请选择其他位置",
                        "无法写入所选文件夹，请选择其他位置"},
        UserMessageCase{CfErrorCode::internalError, "导出失败：Read-only file system", "出现未知错误，请重试"},
        UserMessageCase{CfErrorCode::internalError, "纪要正在生成中，请稍候", "纪要正在生成中，请稍候"},
        UserMessageCase{CfErrorCode::internalError, "纪要生成中，请生成完成后再切换账号",
                        "纪要生成中，请生成完成后再切换账号"},
        UserMessageCase{CfErrorCode::internalError, "纪要生成期间切换了账号，未能保存（m-1）",
                        "纪要生成期间切换了账号，未能保存（m-1）"},
        UserMessageCase{CfErrorCode::internalError, "磁盘空间不足，无法保存。请释放磁盘空间后重试",
                        "磁盘空间不足，无法保存。请释放磁盘空间后重试"},
        UserMessageCase{CfErrorCode::internalError,
                        "数据库文件已损坏，其中部分数据无法读取。可从备份文件（.cfb）恢复数据",
                        "数据库文件已损坏，其中部分数据无法读取。可从备份文件（.cfb）恢复数据"},
        UserMessageCase{CfErrorCode::internalError,
                        "无法打开数据库 /d/auth.db：本机的数据加密密钥无法解密它的首页（密钥不符，或文件开头已损坏）",
                        "无法打开数据库 /d/auth.db：本机的数据加密密钥无法解密它的首页（密钥不符，或文件开头已损坏）"},
        UserMessageCase{CfErrorCode::internalError, "数据库文件已损坏，无法打开 /d/u/confera.db：密钥正确",
                        "数据库文件已损坏，无法打开 /d/u/confera.db：密钥正确"},
        UserMessageCase{CfErrorCode::internalError, "录音文件已损坏，无法解密", "录音文件已损坏，无法解密"},
        UserMessageCase{CfErrorCode::internalError, "cannot open database /d/auth.db: out of memory",
                        "出现未知错误，请重试"},
        UserMessageCase{CfErrorCode::internalError, "录音文件已损坏，已导出损坏处之前的 2 秒，其后的部分无法读取",
                        "录音文件已损坏，已导出损坏处之前的 2 秒，其后的部分无法读取"},
        UserMessageCase{CfErrorCode::internalError, "保存失败：磁盘空间不足", "出现未知错误，请重试"},
        UserMessageCase{CfErrorCode::internalError, "cannot rollback - no transaction is active",
                        "出现未知错误，请重试"},
        UserMessageCase{CfErrorCode::internalError, "sqlite: database is locked", "出现未知错误，请重试"},
        UserMessageCase{CfErrorCode::internalError, "", "出现未知错误，请重试"},
        UserMessageCase{CfErrorCode::networkError, "connection refused", "网络连接失败，请检查网络后重试"},
        // A declared sentence is shown whatever code carries it.
        UserMessageCase{CfErrorCode::badRequest, "该会议已结束，无法继续", "该会议已结束，无法继续"},
        UserMessageCase{CfErrorCode::badRequest, "会议正在进行中，无需继续", "会议正在进行中，无需继续"},
        UserMessageCase{CfErrorCode::badRequest, "会议不存在", "会议不存在"},
        UserMessageCase{CfErrorCode::badRequest, "会议不存在：m-1", "请求参数有误"},
        UserMessageCase{CfErrorCode::badRequest, "meetingId must be a UUID v4", "请求参数有误"},
        UserMessageCase{CfErrorCode::internalError, "转换已取消", "转换已取消"},
        UserMessageCase{CfErrorCode::internalError, "导出失败: Permission denied", "导出失败: Permission denied"},
        UserMessageCase{CfErrorCode::networkError, "磁盘空间不足，无法保存。请释放磁盘空间后重试",
                        "磁盘空间不足，无法保存。请释放磁盘空间后重试"}));

// A message and the declared name it must get, or nullopt when none applies.
struct DeclaredTextCase {
    const char* message;
    std::optional<user_texts::Name> name;
};

void PrintTo(const DeclaredTextCase& row, std::ostream* out)
{
    *out << '[' << row.message << ']';
}

class DeclaredTextTest : public ::testing::TestWithParam<DeclaredTextCase> {};

// Callers branch on the name: a text that begins with a shorter declared
// one is told apart from it, and words in front of a text hide it.
TEST_P(DeclaredTextTest, AMessageIsNamedByTheMostSpecificTextItIs)
{
    const QString message = QString::fromUtf8(GetParam().message);
    // The free function and CfException::userText must agree on every message.
    EXPECT_EQ(declaredUserText(message), GetParam().name);
    EXPECT_EQ(CfException(CfErrorCode::internalError, message).userText(), GetParam().name);
}

// The exact disk-full sentence gets diskFullNotSaved, but with "（2）" after it gets the shorter
// diskFull. Only the ASCII colon after the export prefix matches. Words in front and a trailing
// full stop each give nullopt.
INSTANTIATE_TEST_SUITE_P(
    Texts, DeclaredTextTest,
    ::testing::Values(DeclaredTextCase{"磁盘空间不足，无法保存。请释放磁盘空间后重试",
                                       user_texts::Name::diskFullNotSaved},
                      DeclaredTextCase{"磁盘空间不足，无法保存。请释放磁盘空间后重试（2）", user_texts::Name::diskFull},
                      DeclaredTextCase{"磁盘空间不足：/d/u/confera.db", user_texts::Name::diskFull},
                      DeclaredTextCase{"录音文件已损坏，无法解密", user_texts::Name::recordingUndecryptable},
                      DeclaredTextCase{"录音文件已损坏，已导出损坏处之前的 2 秒", user_texts::Name::recordingDamaged},
                      DeclaredTextCase{"已达单场 5 小时上限，自动结束失败，请手动结束会议",
                                       user_texts::Name::autoEndFailedAtLimit},
                      DeclaredTextCase{"导出失败: Permission denied", user_texts::Name::noteExportFailed},
                      DeclaredTextCase{"导出失败：Permission denied", std::nullopt},
                      DeclaredTextCase{"保存失败：磁盘空间不足", std::nullopt},
                      DeclaredTextCase{"会议不存在。", std::nullopt}, DeclaredTextCase{"", std::nullopt}));

// Every declaration names itself: no later text is shadowed by another one.
TEST(DeclaredText, EveryDeclaredTextIsNamedByItselfAndGivesItsText)
{
    // userText(name) must give back each declaration's text. Prefix entries get a path appended so
    // they are matched as prefixes. Each must then name itself, which fails if an earlier entry
    // also matches it.
    for (const user_texts::UserText& text : user_texts::kUserTexts) {
        SCOPED_TRACE(text.text);
        QString message = QString::fromUtf8(text.text);
        EXPECT_EQ(userText(text.name), message);
        if (text.match == user_texts::Match::prefix)
            message += QStringLiteral("：/d/u/confera.db");
        EXPECT_EQ(declaredUserText(message), std::optional<user_texts::Name>(text.name));
    }
}

} // namespace
} // namespace cf
