// SMS login, logout and account deletion. Each account has a database of
// its own in the data root ("<userId>/confera.db", the layout the
// application's accounts registry opens at start-up); logged out, the core
// works on "_unauth/confera.db".

#include "account/account_area.h"

#include <array>
#include <cstdint>

#include <sodium.h>

#include "account/dev_sms_outbox.h"
#include "account/identity_store.h"
#include "account/phone_number.h"
#include "account/sms_code_book.h"
#include "cfcore/generated/core_types_wire.h"
#include "cfcore/generated/shared_settings.h"
#include "cfcore/generated/user_texts.h"
#include "common/core_error.h"
#include "settings/settings_store.h"
#include "store/note_store.h"

namespace cfcore {

namespace {

constexpr std::uint64_t kSmsValiditySeconds = SmsCodeBook::kValidityMs / 1000;
constexpr std::int64_t kLoginValidityMs = 30LL * 24 * 60 * 60 * 1000;
constexpr char kUnauthFolder[] = "_unauth";
constexpr char kDbFileName[] = "confera.db";
constexpr char kPhoneInvalidMessage[] = "手机号格式不正确";

// Settings the user gave before logging in that a new account takes over
// when it has none of its own.
constexpr std::array<const char*, 3> kCarriedOverKeys{shared_settings::consentVersion.key,
                                                      shared_settings::consentAcceptedAt.key,
                                                      shared_settings::deviceId.key};

std::string accountDbPath(const std::string& dataRoot, const std::string& folder)
{
    return dataRoot + "/" + folder + "/" + kDbFileName;
}

std::string newToken()
{
    static const bool ready = sodium_init() >= 0;
    (void)ready;
    std::array<unsigned char, 32> bytes{};
    randombytes_buf(bytes.data(), bytes.size());
    std::array<char, bytes.size() * 2 + 1> hex{};
    sodium_bin2hex(hex.data(), hex.size(), bytes.data(), bytes.size());
    return std::string(hex.data(), bytes.size() * 2);
}

void carryOverSettings(const Database& from, const Database& to)
{
    for (const char* key : kCarriedOverKeys) {
        if (readSetting(to, key))
            continue;
        if (const std::optional<std::string> value = readSetting(from, key))
            writeSetting(to, key, *value);
    }
}

void refuseWith(Call<AuthResult>& call, SmsCodeBook::Verdict verdict)
{
    switch (verdict) {
    case SmsCodeBook::Verdict::lockedOut:
        call.error(CoreErrorCode::loginLocked, "尝试次数过多，请 15 分钟后再试");
        return;
    case SmsCodeBook::Verdict::noCode:
        call.error(CoreErrorCode::codeExpired, "验证码已过期，请重新获取");
        return;
    case SmsCodeBook::Verdict::wrongCode:
        call.error(CoreErrorCode::codeInvalid, "验证码错误");
        return;
    case SmsCodeBook::Verdict::accepted:
        return;
    }
}

// Runs one change of the logged-in account, which answers the call itself
// and says whether it went through. A failure it throws answers the call
// instead and counts as no change.
template <typename R, typename Change>
bool changeAccount(Call<R>& call, Change change)
{
    bool changed = false;
    answerOrFail(call, [&](Call<R>&) { changed = change(); });
    return changed;
}

} // namespace

std::unique_ptr<Database> AccountArea::openForSwitch(const std::string& dbPath)
{
    if (m_context.database().path() == dbPath)
        return nullptr;
    return std::make_unique<Database>(dbPath);
}

void AccountArea::authSendSms(Call<SmsResponse> call, AuthSendSmsArgs args)
{
    if (!isMainlandMobileNumber(args.phone)) {
        call.error(CoreErrorCode::phoneInvalid, kPhoneInvalidMessage);
        return;
    }
    const std::int64_t now = authNowMs();
    if (const std::int64_t wait = m_smsCodes.secondsUntilResend(args.phone, now); wait > 0) {
        call.error(CoreErrorCode::rateLimited, "请 " + std::to_string(wait) + " 秒后再试");
        return;
    }
    std::string root;
    answerOrFail(call, [&](Call<SmsResponse>&) { root = m_context.dataRoot(); });
    if (call.answered())
        return;
    // The code counts as sent only once it has reached the outbox.
    const std::string code = SmsCodeBook::newCode();
    std::string why;
    if (!appendToDevSmsOutbox(root, args.phone, code, now, &why)) {
        call.error(CoreErrorCode::internalError, why);
        return;
    }
    m_smsCodes.remember(args.phone, code, now);
    call.ok(SmsResponse{true, kSmsValiditySeconds});
}

void AccountArea::authLogin(Call<AuthResult> call, AuthLoginArgs args)
{
    // A number no code can have been sent to is answered as the code
    // request answers it, not as a code gone stale.
    if (!isMainlandMobileNumber(args.phone)) {
        call.error(CoreErrorCode::phoneInvalid, kPhoneInvalidMessage);
        return;
    }
    // Checked before the code, so that a refused login counts no wrong try.
    if (m_context.isGeneratingNote()) {
        call.error(CoreErrorCode::noteGeneratingSwitchBlocked, user_texts::noteGeneratingSwitchBlocked);
        return;
    }
    const std::int64_t now = authNowMs();
    const SmsCodeBook::Verdict verdict = m_smsCodes.verify(args.phone, args.code, now);
    if (verdict != SmsCodeBook::Verdict::accepted) {
        refuseWith(call, verdict);
        return;
    }
    const bool changed = changeAccount(call, [&] {
        const std::string root = m_context.dataRoot();
        const std::string userId = IdentityStore(root).userIdFor(args.phone, now);
        const AuthResult auth{newToken(), userId, static_cast<std::uint64_t>(now + kLoginValidityMs)};
        std::unique_ptr<Database> account = openForSwitch(accountDbPath(root, userId));
        if (account)
            carryOverSettings(m_context.database(), *account);
        writeAuth(account ? *account : m_context.database(), auth);
        // The account left behind keeps no login of its own: a start that
        // still opens it (the registry's write failed, or the application
        // died before it) asks for a login instead of entering it unasked.
        if (account && storedAuth())
            eraseAuth(m_context.database());
        if (account)
            m_context.switchAccountDatabase(std::move(account));
        m_smsCodes.useUp(args.phone);
        call.ok(auth);
        return true;
    });
    if (changed)
        announceAuthStateAfterReply();
}

void AccountArea::leaveForLoggedOut(const std::optional<std::string>& deletedUserId)
{
    std::unique_ptr<Database> loggedOut = openForSwitch(accountDbPath(m_context.dataRoot(), kUnauthFolder));
    if (deletedUserId)
        removeCloudRecordsOf(*deletedUserId);
    eraseAuth(m_context.database());
    if (loggedOut)
        m_context.switchAccountDatabase(std::move(loggedOut));
}

void AccountArea::clearAuth(Call<void> call, ClearAuthArgs)
{
    const bool changed = changeAccount(call, [&] {
        leaveForLoggedOut(std::nullopt);
        call.ok();
        return true;
    });
    if (changed)
        announceAuthStateAfterReply();
}

void AccountArea::deleteAccount(Call<void> call, DeleteAccountArgs)
{
    const bool changed = changeAccount(call, [&] {
        const std::optional<AuthResult> auth = storedAuth();
        if (!auth) {
            call.error(CoreErrorCode::unauthorized, "未授权，请重新登录");
            return false;
        }
        leaveForLoggedOut(auth->userId);
        call.ok();
        return true;
    });
    if (changed)
        announceAuthStateAfterReply();
}

// The account's meetings and recordings stay on this computer; only what
// the service holds for it goes.
void AccountArea::removeCloudRecordsOf(const std::string& userId)
{
    removeShareRecordsOf(userId);
    IdentityStore(m_context.dataRoot()).forget(userId);
}

void AccountArea::removeShareRecordsOf(const std::string& userId)
{
    // The shares are kept in the account's own database, still open here.
    (void)userId;
    deleteAllNoteShares(m_context.database());
}

} // namespace cfcore
