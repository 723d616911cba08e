#pragma once

#include <memory>

#include <QString>
#include <QtGlobal>

#include <qcoro/qcorotask.h>

#include "core/errors/result.h"
#include "native/generated/core_types.h"

namespace cf {

class AuthService;
class PreferencesService;
class ProviderContainer;

// What the login form reaches the core through.
struct LoginServices {
    std::shared_ptr<const AuthService> auth;
    // Where the device id is kept between logins.
    std::shared_ptr<PreferencesService> preferences;

    static LoginServices of(ProviderContainer& container);
};

// The login form's two calls. The form keeps what the user typed and the
// countdown; this decides which device id a login uses.
class LoginController final {
public:
    explicit LoginController(LoginServices services);

    // The code's validity in seconds.
    QCoro::Task<Result<qint64>> sendSms(QString phone) const;
    // Logs in with the stored device id, or a fresh one. A failed read may
    // hide a stored id: the login then goes on with a fresh one, which must
    // not replace it. A failed write leaves only the service's log line.
    QCoro::Task<Result<AuthResult>> login(QString phone, QString code) const;

private:
    LoginServices m_services;
};

} // namespace cf
