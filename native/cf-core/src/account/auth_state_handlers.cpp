// The stored login of the open account and the login-state broadcast.

#include <algorithm>
#include <charconv>

#include "cfcore/generated/core_types_wire.h"
#include "core_service.h"
#include "settings/settings_store.h"

namespace cfcore {

namespace {

constexpr char kTokenKey[] = "core.auth_token";
constexpr char kUserIdKey[] = "core.auth_user_id";
constexpr char kExpiresAtKey[] = "core.auth_expires_at";

std::optional<std::uint64_t> parseUnsigned(const std::string& text)
{
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

} // namespace

std::optional<AuthResult> CoreService::storedAuth()
{
    const Database& db = database();
    const std::optional<std::string> token = readSetting(db, kTokenKey);
    const std::optional<std::string> userId = readSetting(db, kUserIdKey);
    const std::optional<std::string> expiresAt = readSetting(db, kExpiresAtKey);
    if (!token || !userId || !expiresAt)
        return std::nullopt;
    const std::optional<std::uint64_t> expiry = parseUnsigned(*expiresAt);
    if (!expiry)
        return std::nullopt;
    return AuthResult{*token, *userId, *expiry};
}

void CoreService::loadPersistedAuth(Call<std::optional<AuthResult>> call, LoadPersistedAuthArgs)
{
    try {
        call.ok(storedAuth());
    } catch (const DatabaseError& e) {
        call.error("INTERNAL_ERROR", e.what());
    }
}

// A subscriber starts from the state loadPersistedAuth gave it and hears
// only of changes: an opening "false" would log out a stored login. The
// stream never ends and never fails.
void CoreService::observeAuthState(Call<void> call, ObserveAuthStateArgs args)
{
    try {
        const std::string& path = database().path();
        if (!m_announcedLoggedIn || m_announcedForPath != path) {
            m_announcedLoggedIn = storedAuth().has_value();
            m_announcedForPath = path;
        }
    } catch (const DatabaseError& e) {
        call.error("INTERNAL_ERROR", e.what());
        return;
    }
    m_authSinks.push_back(args.sink);
    call.ok();
}

void CoreService::publishAuthStateIfChanged()
{
    const bool loggedIn = storedAuth().has_value();
    const std::string& path = database().path();
    if (m_announcedLoggedIn == loggedIn && m_announcedForPath == path)
        return;
    m_announcedLoggedIn = loggedIn;
    m_announcedForPath = path;
    // A subscriber whose port is gone has cancelled: drop it.
    std::erase_if(m_authSinks, [loggedIn](StreamSink<AuthState>& sink) { return !sink.add(AuthState{loggedIn}); });
}

void CoreService::writeAuth(Database& db, const AuthResult& auth)
{
    db.exec("BEGIN IMMEDIATE;");
    try {
        writeSetting(db, kTokenKey, auth.token);
        writeSetting(db, kUserIdKey, auth.userId);
        writeSetting(db, kExpiresAtKey, std::to_string(auth.expiresAt));
        db.exec("COMMIT;");
    } catch (...) {
        db.exec("ROLLBACK;");
        throw;
    }
}

void CoreService::eraseAuth(Database& db)
{
    db.exec("BEGIN IMMEDIATE;");
    try {
        deleteSetting(db, kTokenKey);
        deleteSetting(db, kUserIdKey);
        deleteSetting(db, kExpiresAtKey);
        db.exec("COMMIT;");
    } catch (...) {
        db.exec("ROLLBACK;");
        throw;
    }
}

void CoreService::storePersistedAuth(const AuthResult& auth)
{
    writeAuth(database(), auth);
    publishAuthStateIfChanged();
}

void CoreService::clearPersistedAuth()
{
    eraseAuth(database());
    publishAuthStateIfChanged();
}

void CoreService::announceAuthStateAfterReply()
{
    try {
        publishAuthStateIfChanged();
    } catch (const DatabaseError&) {
        // The next change is announced against the state last told.
    }
}

} // namespace cfcore
