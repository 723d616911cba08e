/*
 * Runs the account port's auth clearing and deletion, and the accounts store's clearCurrent, each
 * through guardServiceCall under the "account" tag with the operation's name. Each call therefore
 * comes back as a Result. The provider builds the service from the API port and the accounts
 * store.
 */
#include "features/settings/logic/account_service.h"

#include <utility>

#include "core/errors/guard_service_call.h"
#include "core/providers/core_providers.h"

namespace cf {

namespace {

const QString kTag = QStringLiteral("account");

} // namespace

AccountService::AccountService(std::shared_ptr<const AccountPort> port, std::shared_ptr<AccountsStore> accountsStore)
    : m_port(std::move(port))
    , m_accountsStore(std::move(accountsStore))
{
}

QCoro::Task<Result<void>> AccountService::clearAuth() const
{
    // The lambda keeps its own copy of the shared pointer, so the port it calls does not depend on
    // the service object staying alive.
    return guardServiceCall(kTag, QStringLiteral("clearAuth"), [port = m_port] { return port->clearAuth(); });
}

QCoro::Task<Result<void>> AccountService::deleteAccount() const
{
    return guardServiceCall(kTag, QStringLiteral("deleteAccount"), [port = m_port] { return port->deleteAccount(); });
}

QCoro::Task<Result<void>> AccountService::clearCurrentAccount() const
{
    // The operation name logged here is "clearCurrent", not the method's name.
    return guardServiceCall(kTag, QStringLiteral("clearCurrent"),
                            [accounts = m_accountsStore] { return accounts->clearCurrent(); });
}

const Provider<std::shared_ptr<const AccountService>> accountServiceProvider(
    "accountServiceProvider", [](Ref ref) -> std::shared_ptr<const AccountService> {
        return std::make_shared<AccountService>(ref.watch(apiPortProvider), ref.watch(accountsStoreProvider));
    });

} // namespace cf
