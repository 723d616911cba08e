/*
 * Turns the core's login calls into Result values: each core call runs inside guardServiceCall,
 * and after a successful login the user id and masked phone go to the accounts store.
 * retrySecsFromMessage lets callers read a wait time out of a failure's text.
 */
#include "features/auth/logic/auth_service.h"

#include <cstdint>
#include <exception>
#include <limits>
#include <utility>

#include <QRegularExpression>

#include "core/accounts/accounts_registry.h"
#include "core/errors/cf_exception.h"
#include "core/errors/guard_service_call.h"
#include "core/logging/cf_log.h"
#include "core/providers/core_providers.h"

namespace cf {

namespace {

const QString kAuthTag = QStringLiteral("auth");
// The platform the core reports to the login service.
const QString kPlatform = QStringLiteral("windows");

qint64 clampToSigned(std::uint64_t value)
{
    constexpr auto maximum = static_cast<std::uint64_t>(std::numeric_limits<qint64>::max());
    // Caps rather than wraps: an expiresIn of 2^64-1 becomes 9223372036854775807 instead of a
    // negative number.
    return static_cast<qint64>(value > maximum ? maximum : value);
}

const QRegularExpression& retrySecsRE()
{
    static const QRegularExpression pattern(QStringLiteral("请 (\\d+) 秒后再试"));
    return pattern;
}

} // namespace

AuthService::AuthService(std::shared_ptr<const AccountPort> port, std::shared_ptr<AccountsStore> accountsStore)
    : m_port(std::move(port))
    , m_accountsStore(std::move(accountsStore))
{
}

QCoro::Task<Result<qint64>> AuthService::sendSms(const QString& phone) const
{
    // Copies into the coroutine frame: the reference parameter may not outlive the first
    // suspension, while these locals last until co_return, and the lambda below, which captures
    // them by reference, is awaited here.
    const std::shared_ptr<const AccountPort> port = m_port;
    const QString number = phone;
    co_return co_await guardServiceCall(kAuthTag, QStringLiteral("sendSms"), [&]() -> QCoro::Task<qint64> {
        const SmsResponse response = co_await port->authSendSms(number);
        cfInfo(kAuthTag, QStringLiteral("sms sent expiresIn=%1s").arg(static_cast<qulonglong>(response.expiresIn)));
        co_return clampToSigned(response.expiresIn);
    });
}

QCoro::Task<Result<AuthResult>> AuthService::login(const QString& phone, const QString& code,
                                                   const QString& deviceId) const
{
    const std::shared_ptr<const AccountPort> port = m_port;
    const std::shared_ptr<AccountsStore> accounts = m_accountsStore;
    const QString number = phone;
    const QString smsCode = code;
    const QString device = deviceId;
    Result<AuthResult> outcome = co_await guardServiceCall(
        kAuthTag, QStringLiteral("login"), [&] { return port->authLogin(number, smsCode, device, kPlatform); });
    const Success<AuthResult>* success = outcome.success();
    // A failed core call returns its failure as it came, before the accounts store is touched.
    if (!success)
        co_return outcome;
    const AuthResult& auth = success->value();
    try {
        // Only the masked form of the number is stored.
        co_await accounts->setCurrent(auth.userId, AccountsRegistry::maskPhone(number));
    } catch (...) {
        cfWarn(kAuthTag, QStringLiteral("accounts.json 写入失败，本次登录不持久（下次重启需重登）"),
               thrownText(std::current_exception()));
    }
    cfInfo(kAuthTag, QStringLiteral("login ok userId=") + auth.userId);
    co_return outcome;
}

const Provider<std::shared_ptr<const AuthService>> authServiceProvider(
    "authServiceProvider", [](Ref ref) -> std::shared_ptr<const AuthService> {
        // Built from the port and accounts store the two providers hold, read with watch.
        return std::make_shared<AuthService>(ref.watch(apiPortProvider), ref.watch(accountsStoreProvider));
    });

std::optional<qint64> retrySecsFromMessage(const QString& message)
{
    // The first occurrence counts: "发送过于频繁，请 30 秒后再试" gives 30.
    const QRegularExpressionMatch match = retrySecsRE().match(message);
    if (!match.hasMatch())
        return std::nullopt;
    bool parsed = false;
    const qint64 seconds = match.capturedView(1).toLongLong(&parsed);
    // Zero, and digits that do not fit qint64, give none.
    if (!parsed || seconds < 1)
        return std::nullopt;
    return seconds;
}

} // namespace cf
