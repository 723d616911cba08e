// The stored login of the open account and the login-state broadcast.

#include "account/account_area.h"

#include <charconv>

#include "cfcore/generated/core_types_wire.h"
#include "common/core_error.h"
#include "settings/settings_store.h"

namespace cfcore {

namespace {

// A stored login is made of these three settings, and all three must be present for it to count.
constexpr char kTokenKey[] = "core.auth_token";
constexpr char kUserIdKey[] = "core.auth_user_id";
constexpr char kExpiresAtKey[] = "core.auth_expires_at";

// Accepts only a string made entirely of decimal digits that fits in 64 bits; "", "-1", "12a" or
// an overflowing value give nothing.
std::optional<std::uint64_t> parseUnsigned(const std::string& text)
{
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

} // namespace

std::optional<AuthResult> AccountArea::storedAuth()
{
    const Database& db = m_context.database();
    const std::optional<std::string> token = readSetting(db, kTokenKey);
    const std::optional<std::string> userId = readSetting(db, kUserIdKey);
    const std::optional<std::string> expiresAt = readSetting(db, kExpiresAtKey);
    // A partly written or unreadable login reads as logged out instead of failing the call.
    if (!token || !userId || !expiresAt)
        return std::nullopt;
    const std::optional<std::uint64_t> expiry = parseUnsigned(*expiresAt);
    if (!expiry)
        return std::nullopt;
    return AuthResult{*token, *userId, *expiry};
}

void AccountArea::loadPersistedAuth(Call<std::optional<AuthResult>> call, LoadPersistedAuthArgs)
{
    answerOrFail(call, [&](auto& c) { c.ok(storedAuth()); });
}

// A subscriber starts from the state loadPersistedAuth gave it and hears
// only of changes: an opening "false" would log out a stored login. The
// stream never ends and never fails.
void AccountArea::observeAuthState(Call<void> call, ObserveAuthStateArgs args)
{
    answerOrFail(call, [&](auto& c) {
        const std::string& path = m_context.database().path();
        // The starting state is recorded per database path, and only when that path has none yet.
        // A later subscriber therefore does not overwrite the state already told.
        if (!m_context.loginState().knowsStateOf(path))
            m_context.loginState().remember(storedAuth().has_value(), path);
        m_context.loginState().subscribe(args.sink);
        c.ok();
    });
}

void AccountArea::publishAuthStateIfChanged()
{
    // The state is read back from the database and compared with what was last told for this path.
    // A write that leaves the state as it was notifies nobody.
    const bool loggedIn = storedAuth().has_value();
    m_context.loginState().publishIfChanged(loggedIn, m_context.database().path());
}

void AccountArea::writeAuth(Database& db, const AuthResult& auth)
{
    // All three keys are written in one transaction, so a reader never sees a mix of old and new
    // login values.
    inTransaction(db, [&] {
        writeSetting(db, kTokenKey, auth.token);
        writeSetting(db, kUserIdKey, auth.userId);
        writeSetting(db, kExpiresAtKey, std::to_string(auth.expiresAt));
    });
}

void AccountArea::eraseAuth(Database& db)
{
    // The keys are erased together in one transaction as well, so a partly erased login cannot be
    // left behind.
    inTransaction(db, [&] {
        deleteSetting(db, kTokenKey);
        deleteSetting(db, kUserIdKey);
        deleteSetting(db, kExpiresAtKey);
    });
}

void AccountArea::storePersistedAuth(const AuthResult& auth)
{
    writeAuth(m_context.database(), auth);
    // Publishing comes after the write and reads the stored state back, so subscribers hear what
    // the database now holds.
    publishAuthStateIfChanged();
}

void AccountArea::clearPersistedAuth()
{
    eraseAuth(m_context.database());
    publishAuthStateIfChanged();
}

void AccountArea::announceAuthStateAfterReply()
{
    try {
        publishAuthStateIfChanged();
    } catch (const DatabaseError&) {
        // The next change is announced against the state last told.
    }
}

} // namespace cfcore
