/*
 * An in-memory AccountsStore that tests drive through its public fields: data, two failure
 * switches and a call counter, which they set and read directly. setCurrent throws
 * AccountsWriteError before touching data when failWrites is set. clearCurrent bumps
 * clearCurrentCalls on every call, including failing ones, before it may throw.
 */
#pragma once

#include <utility>

#include <QString>

#include <qcoro/qcorotask.h>

#include "core/accounts/accounts_store.h"

namespace cf::test {

// The accounts registry in memory: records the accounts made current and
// fails its writes when asked to.
class FakeAccountsStore final : public AccountsStore {
public:
    FakeAccountsStore() = default;
    explicit FakeAccountsStore(AccountsRegistryData initial) : data(std::move(initial)) {}

    AccountsRegistryData load() override { return data; }
    QString dbPathForCurrent() override { return QString(); }

    QCoro::Task<void> setCurrent(QString userId, QString phoneMasked) override
    {
        if (failWrites)
            throw AccountsWriteError("rename failed");
        data.current = userId;
        // Each call appends an entry, even for a userId already in the list, while current holds
        // only the latest.
        data.accounts.push_back(AccountEntry{userId, phoneMasked});
        co_return;
    }

    QCoro::Task<void> clearCurrent() override
    {
        ++clearCurrentCalls;
        if (failClearCurrent)
            throw AccountsWriteError("read-only");
        data.current.reset();
        co_return;
    }

    AccountsRegistryData data;
    bool failWrites = false;
    bool failClearCurrent = false;
    int clearCurrentCalls = 0;
};

} // namespace cf::test
