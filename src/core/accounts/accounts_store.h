#pragma once

#include <stdexcept>

#include <QString>

#include <qcoro/qcorotask.h>

#include "core/accounts/accounts_registry.h"

namespace cf {

// A write of the registry failed (folder, temporary file, flush, rename).
class AccountsWriteError final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The registry of the accounts that logged in on this computer; it decides
// which database the core opens. UI thread only.
class AccountsStore {
public:
    virtual ~AccountsStore() = default;

    // Never fails: a missing or damaged registry reads as empty.
    virtual AccountsRegistryData load() = 0;
    // The database of the current account, or of the logged-out profile
    // when there is no current account with a valid id.
    virtual QString dbPathForCurrent() = 0;
    // Makes the account current and records it last; fails with
    // AccountsWriteError.
    virtual QCoro::Task<void> setCurrent(QString userId, QString phoneMasked) = 0;
    // No account is current any more; the list stays.
    virtual QCoro::Task<void> clearCurrent() = 0;
};

} // namespace cf
