#pragma once

#include <memory>

#include <qcoro/qcorotask.h>

#include "core/accounts/accounts_store.h"
#include "core/errors/result.h"
#include "native/generated/account_port.h"
#include "platform/state/providers.h"

namespace cf {

// Logging out and deleting the account: the core's two calls and the
// registry's forgetting of the current account, as Result values. Each
// failure is logged once under "account"; what the user is told is the
// caller's business.
class AccountService final {
public:
    AccountService(std::shared_ptr<const AccountPort> port, std::shared_ptr<AccountsStore> accountsStore);

    QCoro::Task<Result<void>> clearAuth() const;
    QCoro::Task<Result<void>> deleteAccount() const;
    // The registry keeps its accounts and forgets which one is current, so
    // the next start opens the logged-out profile.
    QCoro::Task<Result<void>> clearCurrentAccount() const;

private:
    std::shared_ptr<const AccountPort> m_port;
    std::shared_ptr<AccountsStore> m_accountsStore;
};

extern const Provider<std::shared_ptr<const AccountService>> accountServiceProvider;

} // namespace cf
