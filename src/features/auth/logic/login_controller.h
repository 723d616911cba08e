#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QString>
#include <QtGlobal>

// moc cannot parse the concepts of the coroutine headers.
#ifndef Q_MOC_RUN
#include <qcoro/qcorotask.h>
#endif

#include "core/errors/cf_error_code.h"
#include "core/errors/result.h"
#include "native/generated/core_types.h"
#include "platform/async/clock.h"
#include "platform/state/async_value.h"
#include "platform/state/state_controller.h"

namespace cf {

class AuthService;
class LoginHost;
class PreferencesService;
class ProviderContainer;

// What the login form reaches the core through.
struct LoginServices {
    // Read at each call: the login page may be built before the core is open.
    using AuthSource = std::function<std::shared_ptr<const AuthService>()>;

    AuthSource auth;
    // Where the device id is kept between logins.
    std::shared_ptr<PreferencesService> preferences;
    // Drops the previous account's state before a new login takes effect.
    std::function<void()> loginCleanup;
};

// What the login form shows. The texts are the fields as typed; the form
// never writes them back.
struct LoginViewState {
    QString phone;
    QString code;
    bool submitting = false;
    bool sending = false;
    // The error under the fields and the code of the last failure.
    std::optional<QString> error;
    std::optional<CfErrorCode> errorCode;
    // Seconds until another code may be requested; 0 = allowed.
    qint64 countdown = 0;
    // The validity reported by the last successful request.
    std::optional<qint64> expiresIn;
    // "发送验证码", or the seconds left ("42s").
    QString sendLabel = QStringLiteral("发送验证码");
    // "验证码 <m> 分钟内有效" while the validity is above 0.
    std::optional<QString> expireHint;
    bool showProxyHint = false;
    bool canSendSms = false;
    bool canSubmit = false;

    bool operator==(const LoginViewState&) const = default;
};

// The SMS login form without its widgets: the code request with its
// countdown, the login with its device id, and the per-account clean-up
// before the host hears of the login. Results that arrive after the form
// is gone change nothing.
class LoginController final : public StateController<LoginViewState> {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LoginController)

public:
    static constexpr qint64 kDefaultCountdown = 60;

    // Without a clock it takes the event loop's.
    LoginController(LoginServices services, LoginHost& host, std::unique_ptr<Clock> clock = nullptr);
    ~LoginController() override;

    void setPhone(const QString& phone);
    void setCode(const QString& code);
    // Only while canSendSms holds.
    QCoro::Task<void> sendSms();
    // Only while canSubmit holds. A failed read of the device id may hide a
    // stored one: the login then goes on with a fresh id, which must not
    // replace it. A failed write leaves only the service's log line.
    QCoro::Task<void> submit();
    void openLink(const QString& location);
    void openProxyDialog();
    // The last known proxy configuration decides the proxy hint.
    void proxyConfigChanged(const AsyncValue<ProxyConfig>& config);

private:
    void publish(LoginViewState next);
    void startCountdown(LoginViewState& next, qint64 seconds);
    void tickCountdown();

    LoginServices m_services;
    LoginHost& m_host;
    std::unique_ptr<Clock> m_clock;
    std::unique_ptr<ClockTimer> m_countdownTimer;
    AsyncValue<ProxyConfig> m_proxyConfig = AsyncValue<ProxyConfig>::loading();
};

// The form's controller over the container's services; it follows the
// stored proxy configuration for as long as it lives.
std::unique_ptr<LoginController> composeLoginController(ProviderContainer& container, LoginHost& host,
                                                        std::unique_ptr<Clock> clock = nullptr);

} // namespace cf
