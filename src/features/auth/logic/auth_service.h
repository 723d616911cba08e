#pragma once

#include <memory>
#include <optional>

#include <QString>
#include <QtGlobal>

#include <qcoro/qcorotask.h>

#include "core/accounts/accounts_store.h"
#include "core/errors/result.h"
#include "native/generated/account_port.h"
#include "native/generated/core_types.h"
#include "platform/state/providers.h"

namespace cf {

// The core's two login operations as Result values. A successful login is
// recorded in the accounts registry, so the next start opens that
// account's database. Keeps no state of its own; neither phone numbers,
// codes nor tokens reach the log.
class AuthService final {
public:
    AuthService(std::shared_ptr<const AccountPort> port, std::shared_ptr<AccountsStore> accountsStore);

    // The code's validity in seconds, as the core reported it (values beyond
    // the signed range become its maximum).
    QCoro::Task<Result<qint64>> sendSms(const QString& phone) const;
    // A failed registry write is only logged: the login then lasts until the
    // application ends. A failed core call writes nothing.
    QCoro::Task<Result<AuthResult>> login(const QString& phone, const QString& code, const QString& deviceId) const;

private:
    std::shared_ptr<const AccountPort> m_port;
    std::shared_ptr<AccountsStore> m_accountsStore;
};

extern const Provider<std::shared_ptr<const AuthService>> authServiceProvider;

// The seconds named by "请 <n> 秒后再试" anywhere in a failure text; none
// without the phrase, for 0, or for a number beyond 64 bits.
std::optional<qint64> retrySecsFromMessage(const QString& message);

} // namespace cf
