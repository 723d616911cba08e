/*
 * Drives the SMS login form: setters and the two actions build a new LoginViewState and pass it
 * through publish, which derives the flags, labels and hints before setting it. sendSms and submit
 * each mark the state busy, await the service, and on resuming check through a QPointer that the
 * controller still exists. A sent code starts a per-second countdown on the injected clock; a
 * login that succeeds runs the account clean-up and then hands over to the host.
 */
#include "features/auth/logic/login_controller.h"

#include <chrono>
#include <utility>

#include <QPointer>
#include <QUuid>

#include "core/config/preferences_service.h"
#include "core/config/settings.h"
#include "core/errors/cf_exception.h"
#include "core/providers/core_providers.h"
#include "features/auth/logic/auth_service.h"
#include "features/auth/logic/login_host.h"
#include "platform/state/provider_container.h"

namespace cf {

namespace {

constexpr std::chrono::seconds kCountdownTick(1);

// Parameters by value: the form may be gone while the calls run. Named
// tasks before each co_await (see platform/async/README.md).
QCoro::Task<Result<AuthResult>> loginWithDeviceId(std::shared_ptr<const AuthService> auth,
                                                  std::shared_ptr<PreferencesService> preferences, QString phone,
                                                  QString code)
{
    // A stored, non-empty id is reused; a missing or empty one is replaced by a fresh UUID.
    QCoro::Task<Result<QString>> reading = preferences->read(settings::deviceId);
    const Result<QString> stored = co_await reading;
    const bool haveStoredId = stored.isSuccess() && !stored.success()->value().isEmpty();
    const QString deviceId =
        haveStoredId ? stored.success()->value() : QUuid::createUuid().toString(QUuid::WithoutBraces);
    // Written only after a successful read, so an id that could not be read is never overwritten;
    // the write's result is ignored.
    if (stored.isSuccess()) {
        QCoro::Task<Result<void>> writing = preferences->write(settings::deviceId, deviceId);
        co_await writing;
    }
    QCoro::Task<Result<AuthResult>> login = auth->login(phone, code, deviceId);
    co_return co_await login;
}

void clearFailure(LoginViewState& state)
{
    state.error.reset();
    state.errorCode.reset();
}

void showFailure(LoginViewState& state, const CfException& error)
{
    state.error = error.userMessage();
    state.errorCode = error.code();
}

LoginServices servicesOf(ProviderContainer& container)
{
    const Ref ref = container.ref();
    // Preferences and the clean-up are read once, now; only the auth service is looked up per
    // call.
    return {[ref] { return ref.read(authServiceProvider); }, container.read(preferencesServiceProvider),
            container.read(authLoginCleanupProvider)};
}

} // namespace

LoginController::LoginController(LoginServices services, LoginHost& host, std::unique_ptr<Clock> clock)
    : StateController(LoginViewState{})
    , m_services(std::move(services))
    , m_host(host)
    , m_clock(clock ? std::move(clock) : makeEventLoopClock())
{
}

// The countdown's timer goes first: no tick reaches a controller that is gone.
LoginController::~LoginController() = default;

std::unique_ptr<LoginController> composeLoginController(ProviderContainer& container, LoginHost& host,
                                                        std::unique_ptr<Clock> clock)
{
    auto controller = std::make_unique<LoginController>(servicesOf(container), host, std::move(clock));
    LoginController* login = controller.get();
    container.listen(
        proxyConfigProvider, login,
        ProviderListener<AsyncValue<ProxyConfig>>(
            [login](const auto&, const AsyncValue<ProxyConfig>& next) { login->proxyConfigChanged(next); }),
        true);
    return controller;
}

void LoginController::setPhone(const QString& phone)
{
    LoginViewState next = state();
    next.phone = phone;
    publish(std::move(next));
}

void LoginController::setCode(const QString& code)
{
    LoginViewState next = state();
    next.code = code;
    publish(std::move(next));
}

void LoginController::proxyConfigChanged(const AsyncValue<ProxyConfig>& config)
{
    // Republishes the unchanged form state so that showProxyHint is worked out again against the
    // new configuration.
    m_proxyConfig = config;
    publish(state());
}

void LoginController::openLink(const QString& location)
{
    m_host.openLegal(location);
}

void LoginController::openProxyDialog()
{
    m_host.openProxyDialog();
}

// Emptiness is judged on the texts as typed: blanks count as filled, and
// only the core decides whether a number is valid. Without a configured
// proxy a network failure may be the missing proxy; a configuration that
// never loaded counts as none.
void LoginController::publish(LoginViewState next)
{
    // Both actions are blocked while a login is submitting, and sending also waits for the
    // countdown to reach 0.
    next.canSendSms = !next.phone.isEmpty() && next.countdown == 0 && !next.sending && !next.submitting;
    next.canSubmit = !next.phone.isEmpty() && !next.code.isEmpty() && !next.submitting;
    // For example countdown 42 gives "42s"; 0 gives the default text.
    next.sendLabel =
        next.countdown > 0 ? QString::number(next.countdown) + QLatin1Char('s') : QStringLiteral("发送验证码");
    next.expireHint.reset();
    // Whole minutes by integer division: 300 s gives 5, 90 s gives 1, and 30 s gives 0.
    if (next.expiresIn && *next.expiresIn > 0)
        next.expireHint = QStringLiteral("验证码 %1 分钟内有效").arg(*next.expiresIn / 60);
    const ProxyConfig* proxy = m_proxyConfig.valueOrNull();
    // Only a network failure shows the hint, and only when the proxy is off or its configuration
    // has no value yet.
    next.showProxyHint = next.errorCode == CfErrorCode::networkError && (!proxy || proxy->mode == ProxyMode::off);
    setState(std::move(next));
}

void LoginController::startCountdown(LoginViewState& next, qint64 seconds)
{
    // Does not publish: the caller publishes next with this count, and the first tick comes one
    // period later.
    next.countdown = seconds;
    // Replacing the one timer cancels the countdown that ran before.
    m_countdownTimer = m_clock->periodic(kCountdownTick, [this] { tickCountdown(); });
}

void LoginController::tickCountdown()
{
    LoginViewState next = state();
    // One second per tick: from 60 the form reaches 0 after sixty ticks, when the timer is
    // dropped.
    --next.countdown;
    if (next.countdown <= 0) {
        next.countdown = 0;
        m_countdownTimer.reset();
        // An error shown while waiting has had its time; its code stays.
        next.error.reset();
    }
    publish(std::move(next));
}

QCoro::Task<void> LoginController::sendSms()
{
    if (!state().canSendSms)
        co_return;
    // Tracks whether the controller is destroyed while the request is pending.
    const QPointer<LoginController> self(this);
    LoginViewState sending = state();
    sending.sending = true;
    clearFailure(sending);
    publish(std::move(sending));

    const std::shared_ptr<const AuthService> auth = m_services.auth();
    const QString phone = state().phone;
    QCoro::Task<Result<qint64>> request = auth->sendSms(phone);
    const Result<qint64> outcome = co_await request;
    // The controller was destroyed while waiting: nothing in it may be touched.
    if (!self)
        co_return;
    LoginViewState next = state();
    next.sending = false;
    if (const Success<qint64>* success = outcome.success()) {
        next.expiresIn = success->value();
        // The countdown does not depend on the validity.
        startCountdown(next, kDefaultCountdown);
        publish(std::move(next));
        co_return;
    }
    const CfException& error = outcome.failure()->error();
    showFailure(next, error);
    // A rate-limit failure such as "请 30 秒后再试" blocks another request for those 30 seconds,
    // showing the error until the countdown clears it.
    if (const std::optional<qint64> retry = retrySecsFromMessage(error.userMessage()))
        startCountdown(next, *retry);
    publish(std::move(next));
}

QCoro::Task<void> LoginController::submit()
{
    if (!state().canSubmit)
        co_return;
    const QPointer<LoginController> self(this);
    LoginViewState submitting = state();
    submitting.submitting = true;
    clearFailure(submitting);
    publish(std::move(submitting));

    // A copy, so the services used after suspensions do not depend on this controller's members.
    const LoginServices services = m_services;
    const std::shared_ptr<const AuthService> auth = services.auth();
    QCoro::Task<Result<AuthResult>> login = loginWithDeviceId(auth, services.preferences, state().phone, state().code);
    const Result<AuthResult> outcome = co_await login;
    if (!self)
        co_return;
    LoginViewState next = state();
    next.submitting = false;
    if (const Fail* failure = outcome.failure()) {
        // The fields keep their contents for another try.
        showFailure(next, failure->error());
        publish(std::move(next));
        co_return;
    }
    publish(std::move(next));
    // Published before the clean-up runs, and the controller is checked again afterwards before
    // the host is called.
    if (services.loginCleanup)
        services.loginCleanup();
    if (!self)
        co_return;
    // The host may take the form down while this runs.
    QCoro::Task<void> hosted = m_host.loggedIn();
    co_await hosted;
}

} // namespace cf
