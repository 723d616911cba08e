#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/database.h"

namespace cfcore {

// Which user id each phone number logs in as: the part of the account that
// a real service keeps on its side. It lives in "auth.db" in the data root,
// beside the account folders, so it outlives switching between accounts.
class IdentityStore final {
public:
    // Opens or creates the store of the data root. Throws DatabaseError.
    explicit IdentityStore(const std::string& dataRoot);

    static std::string pathIn(const std::string& dataRoot);

    // The phone's user id, a new random one the first time.
    std::string userIdFor(const std::string& phone, std::int64_t nowMs);
    std::optional<std::string> findUserId(const std::string& phone) const;
    // Removes the account: its phone gets a new user id at its next login.
    void forget(const std::string& userId);

private:
    Database m_db;
};

} // namespace cfcore
