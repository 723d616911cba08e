/*
 * An in-memory AccountsStore that tests read and set through its public fields. setCurrent makes
 * the user current and appends an entry, while clearCurrent only resets current and keeps the
 * list. load returns a copy of data.
 */
#pragma once

#include <vector>

#include <QString>

#include <qcoro/qcorotask.h>

#include "core/accounts/accounts_store.h"

namespace cf::test {

// Records the accounts made current; fails every write when asked to.
class FakeAccountsStore final : public AccountsStore {
public:
    AccountsRegistryData load() override { return data; }
    QString dbPathForCurrent() override { return QString(); }

    QCoro::Task<void> setCurrent(QString userId, QString phoneMasked) override
    {
        // Throws before touching data, so a failed write leaves the registry exactly as it was.
        if (failWrites)
            throw AccountsWriteError("rename failed");
        // Appends even when the user is already listed, so repeated logins leave duplicate
        // entries.
        data.current = userId;
        data.accounts.push_back(AccountEntry{userId, phoneMasked});
        co_return;
    }

    QCoro::Task<void> clearCurrent() override
    {
        data.current.reset();
        co_return;
    }

    AccountsRegistryData data;
    bool failWrites = false;
};

} // namespace cf::test
