#include "account/identity_store.h"

#include "common/storage_keys.h"
#include "common/uuid.h"

namespace cfcore {

namespace {

// The store is opened like every core database (and so carries the common
// schema too); its own table is created here rather than in every account.
constexpr char kCreateIdentities[] =
    "CREATE TABLE IF NOT EXISTS auth_identities (phone TEXT PRIMARY KEY NOT NULL,"
    " user_id TEXT NOT NULL UNIQUE, created_at_ms INTEGER NOT NULL);";

} // namespace

IdentityStore::IdentityStore(const std::string& dataRoot)
    : m_db(pathIn(dataRoot), authDatabaseKey(dataRoot))
{
    m_db.exec(kCreateIdentities);
}

std::string IdentityStore::pathIn(const std::string& dataRoot)
{
    return dataRoot + "/auth.db";
}

std::optional<std::string> IdentityStore::findUserId(const std::string& phone) const
{
    Statement select(m_db, "SELECT user_id FROM auth_identities WHERE phone = ?1;");
    select.bind(1, phone);
    if (!select.step())
        return std::nullopt;
    return select.text(0);
}

std::string IdentityStore::userIdFor(const std::string& phone, std::int64_t nowMs)
{
    if (std::optional<std::string> known = findUserId(phone))
        return *known;
    const std::string userId = newUuidV4();
    Statement insert(m_db, "INSERT INTO auth_identities (phone, user_id, created_at_ms) VALUES (?1, ?2, ?3);");
    insert.bind(1, phone).bind(2, userId).bind(3, nowMs).run();
    return userId;
}

void IdentityStore::forget(const std::string& userId)
{
    Statement remove(m_db, "DELETE FROM auth_identities WHERE user_id = ?1;");
    remove.bind(1, userId).run();
}

} // namespace cfcore
