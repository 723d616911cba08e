#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "account/sms_code_book.h"
#include "cfcore/generated/core_ops.h"
#include "common/core_context.h"

namespace cfcore {

// SMS login, logout and account deletion, the stored login and its
// broadcast, the sensitive-data consent and the version check. A login,
// logout or deletion switches the open database to the account's (or the
// logged-out profile's) in the same data root.
class AccountArea final : public AccountHandlers {
public:
    explicit AccountArea(CoreContext& context) : m_context(context) {}

    void authSendSms(Call<cfcore::SmsResponse> call, AuthSendSmsArgs args) override;
    void authLogin(Call<cfcore::AuthResult> call, AuthLoginArgs args) override;
    void clearAuth(Call<void> call, ClearAuthArgs args) override;
    void deleteAccount(Call<void> call, DeleteAccountArgs args) override;

    // The stored login and the login-state broadcast (auth_state_handlers.cpp).
    void loadPersistedAuth(Call<std::optional<cfcore::AuthResult>> call, LoadPersistedAuthArgs args) override;
    void observeAuthState(Call<void> call, ObserveAuthStateArgs args) override;

    // Consent to processing sensitive personal information (consent_handlers.cpp).
    void sensitiveConsentVersion(Call<std::optional<std::string>> call, SensitiveConsentVersionArgs args) override;
    void giveSensitiveConsent(Call<void> call, GiveSensitiveConsentArgs args) override;

    // The running version, or a local manifest's (version_check.cpp).
    void checkAppVersion(Call<cfcore::AppVersionInfo> call, CheckAppVersionArgs args) override;

    // Store or forget the login of the open account; subscribers hear of it
    // when that changed the state. Throw DatabaseError.
    void storePersistedAuth(const cfcore::AuthResult& auth);
    void clearPersistedAuth();

private:
    // The time the login rules go by (code validity, resend interval,
    // lock-out): the core's own, so a test's clock moves them too.
    std::int64_t authNowMs() { return m_context.nowMs(); }
    std::optional<cfcore::AuthResult> storedAuth();
    void publishAuthStateIfChanged();
    // Tells subscribers after a call has been answered; a failure to read
    // the state back can no longer change that answer.
    void announceAuthStateAfterReply();
    // The stored login of a given database, without telling subscribers.
    static void writeAuth(Database& db, const cfcore::AuthResult& auth);
    static void eraseAuth(Database& db);

    // Opens `dbPath` for a switch, or nothing when it is already open.
    std::unique_ptr<Database> openForSwitch(const std::string& dbPath);
    // Erases the open account's login and switches to the logged-out
    // profile, which is opened first so that a failure to open it changes
    // nothing; a deletion removes the account's cloud records before its
    // database is left. Throws DatabaseError.
    void leaveForLoggedOut(const std::optional<std::string>& deletedUserId);
    // The cloud side of an account: what deleteAccount removes.
    void removeCloudRecordsOf(const std::string& userId);
    void removeShareRecordsOf(const std::string& userId);

    CoreContext& m_context;
    SmsCodeBook m_smsCodes;
};

} // namespace cfcore
