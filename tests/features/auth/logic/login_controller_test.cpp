// The login form's logic through a fake host over scripted ports and a fake
// clock: the countdown, failures with their proxy hint, which device id a
// login uses, and what a successful login runs.

#include "features/auth/logic/login_controller.h"

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "core/config/config_service.h"
#include "core/config/preferences_service.h"
#include "core/fake_accounts_store.h"
#include "core/log_capture.h"
#include "core/ready_tasks.h"
#include "features/auth/logic/auth_service.h"
#include "features/auth/logic/login_host.h"
#include "native/api_error.h"
#include "native/generated/mock_account_port.h"
#include "native/generated/mock_settings_port.h"
#include "support/fake_clock.h"
#include "support/run_task.h"

namespace cf {
namespace {

using test::ready;
using test::readyVoid;
using test::runTask;
using testing::_;
using testing::ElementsAre;

// The fixed phone number and code that the port expectations match on.
const QString kPhone = QStringLiteral("13812345678");
const QString kCode = QStringLiteral("123456");
// The settings key the controller reads and writes the device id under.
const QString kDeviceKey = QStringLiteral("device_id");

// Stands in for the UI side; in the fixture it is strict, so any call a test did not expect fails.
class MockLoginHost : public LoginHost {
public:
    MOCK_METHOD(QCoro::Task<void>, loggedIn, (), (override));
    MOCK_METHOD(void, openLegal, (const QString& location), (override));
    MOCK_METHOD(void, openProxyDialog, (), (override));
};

// A loaded proxy config with the given mode. The host and port are fixed and only the mode matters
// to the hint.
AsyncValue<ProxyConfig> proxyOf(ProxyMode mode)
{
    return AsyncValue<ProxyConfig>::data(ProxyConfig{mode, QStringLiteral("10.0.0.1"), 8080});
}

class LoginControllerTest : public testing::Test {
protected:
    // By default a stored id "device-1" exists and writes succeed. The settings mock is a
    // NiceMock, so tests only add EXPECT_CALL where a read or write matters.
    LoginControllerTest()
    {
        ON_CALL(*m_settings, configGet(kDeviceKey)).WillByDefault([](const QString&) {
            return ready(std::optional<QString>(QStringLiteral("device-1")));
        });
        ON_CALL(*m_settings, configSet(kDeviceKey, _)).WillByDefault([](const QString&, const QString&) {
            return readyVoid();
        });
    }

    // Sets both fields; the code defaults to empty for tests that only send an SMS.
    void typed(const QString& phone, const QString& code = QString())
    {
        m_controller.setPhone(phone);
        m_controller.setCode(code);
    }

    // Expects exactly one send for kPhone, fails it with the given error, and runs the send to
    // completion.
    void sendFails(const ApiError& error)
    {
        EXPECT_CALL(*m_account, authSendSms(kPhone)).WillOnce([error](const QString&) {
            return test::failing<SmsResponse>(error);
        });
        runTask(m_controller.sendSms());
    }

    // The login the core is asked for; answers with the id it was given.
    QString loginWithDeviceId()
    {
        // Records the device id the core receives, so tests can compare it with what settings
        // returned or stored.
        QString used;
        EXPECT_CALL(*m_account, authLogin(kPhone, kCode, _, _))
            .WillOnce([&used](const QString&, const QString&, const QString& deviceId, const QString&) {
                used = deviceId;
                return ready(AuthResult{QStringLiteral("token"), QStringLiteral("user-1"), 99});
            });
        // A successful login must notify the host exactly once.
        EXPECT_CALL(m_host, loggedIn()).WillOnce([] { return readyVoid(); });
        typed(kPhone, kCode);
        runTask(m_controller.submit());
        return used;
    }

    const LoginViewState& state() const { return m_controller.state(); }

    test::LogCapture m_log;
    std::shared_ptr<testing::StrictMock<MockAccountPort>> m_account =
        std::make_shared<testing::StrictMock<MockAccountPort>>();
    std::shared_ptr<testing::NiceMock<MockSettingsPort>> m_settings =
        std::make_shared<testing::NiceMock<MockSettingsPort>>();
    // The service wraps the strict account mock and a fresh fake store that no test inspects.
    std::shared_ptr<const AuthService> m_auth =
        std::make_shared<AuthService>(m_account, std::make_shared<test::FakeAccountsStore>());
    std::vector<QString> m_events;
    testing::StrictMock<MockLoginHost> m_host;
    test::FakeClock m_clock;
    // Built last so that every member it takes is already constructed. It takes a factory for the
    // auth service, preferences over config over the settings mock, a cleanup callback that
    // records "cleanup" in m_events, the strict host and the fake clock.
    LoginController m_controller{
        LoginServices{[auth = m_auth] { return auth; },
                      std::make_shared<PreferencesService>(std::make_shared<ConfigService>(m_settings)),
                      [this] { m_events.push_back(QStringLiteral("cleanup")); }},
        m_host, m_clock.clock()};
};

// The countdown is 60 seconds even though the code stays valid for 300, which the hint shows as 5
// minutes. After 1 s the label reads 59s. After 60 s in all the label resets, sending is enabled
// again, and no timer is left pending.
TEST_F(LoginControllerTest, ASuccessfulRequestCountsDownSixtySecondsWhateverTheValidity)
{
    typed(kPhone);
    EXPECT_CALL(*m_account, authSendSms(kPhone)).WillOnce([](const QString&) { return ready(SmsResponse{true, 300}); });
    runTask(m_controller.sendSms());
    EXPECT_EQ(state().expiresIn, 300);
    EXPECT_EQ(state().expireHint, QStringLiteral("验证码 5 分钟内有效"));
    EXPECT_EQ(state().countdown, 60);
    EXPECT_EQ(state().sendLabel, QStringLiteral("60s"));
    EXPECT_FALSE(state().canSendSms);

    m_clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(state().sendLabel, QStringLiteral("59s"));
    m_clock.advance(std::chrono::seconds(59));
    EXPECT_EQ(state().countdown, 0);
    EXPECT_EQ(state().sendLabel, QStringLiteral("发送验证码"));
    EXPECT_TRUE(state().canSendSms);
    EXPECT_EQ(m_clock.pending(), 0u);
}

// The 45 in the message sets the countdown instead of 60. At 44 s the text is still shown, and at
// 45 s it clears. errorCode stays rateLimited after that, and sending is allowed again.
TEST_F(LoginControllerTest, ARetryTimeInAFailureCountsDownAndTheTextGoesAtZeroButNotItsCode)
{
    typed(kPhone);
    sendFails(ApiError(QStringLiteral("RATE_LIMITED"), QStringLiteral("发送过于频繁，请 45 秒后再试")));
    EXPECT_EQ(state().error, QStringLiteral("发送过于频繁，请 45 秒后再试"));
    EXPECT_EQ(state().sendLabel, QStringLiteral("45s"));
    EXPECT_FALSE(state().canSendSms);
    m_clock.advance(std::chrono::seconds(44));
    EXPECT_TRUE(state().error.has_value());
    m_clock.advance(std::chrono::seconds(1));
    EXPECT_FALSE(state().error.has_value());
    EXPECT_EQ(state().errorCode, CfErrorCode::rateLimited);
    EXPECT_TRUE(state().canSendSms);
}

// The wire code of the failure, the proxy state set before the send, and whether the proxy hint
// must show.
struct ProxyHintCase {
    const char* name;
    QString wireCode;
    AsyncValue<ProxyConfig> proxy;
    bool shown;
};

// Reuses the fixture's mocks, clock and controller for each parameter row.
class LoginProxyHintTest : public LoginControllerTest, public testing::WithParamInterface<ProxyHintCase> {};

TEST_P(LoginProxyHintTest, OnlyANetworkFailureWithoutAProxyOffersTheProxySettings)
{
    m_controller.proxyConfigChanged(GetParam().proxy);
    typed(kPhone);
    sendFails(ApiError(GetParam().wireCode, QStringLiteral("failed")));
    ASSERT_TRUE(state().error.has_value());
    EXPECT_EQ(state().showProxyHint, GetParam().shown);
}

// A network failure shows the hint when the proxy is off, still loading or unreadable, but not
// when an http proxy is set. A rate-limit failure never shows it, even with the proxy off.
INSTANTIATE_TEST_SUITE_P(
    Proxy, LoginProxyHintTest,
    testing::Values(
        ProxyHintCase{"NetworkProxyOff", QStringLiteral("NETWORK_ERROR"), proxyOf(ProxyMode::off), true},
        ProxyHintCase{"NetworkProxyLoading", QStringLiteral("NETWORK_ERROR"), AsyncValue<ProxyConfig>::loading(), true},
        ProxyHintCase{"NetworkProxyUnreadable", QStringLiteral("NETWORK_ERROR"),
                      AsyncValue<ProxyConfig>::error(std::make_exception_ptr(std::runtime_error("locked"))), true},
        ProxyHintCase{"NetworkProxyHttp", QStringLiteral("NETWORK_ERROR"), proxyOf(ProxyMode::http), false},
        ProxyHintCase{"RateLimitedProxyOff", QStringLiteral("RATE_LIMITED"), proxyOf(ProxyMode::off), false}),
    [](const testing::TestParamInfo<ProxyHintCase>& row) { return std::string(row.param.name); });

// A failed login clears submitting and keeps the typed phone and code, so it can be resubmitted.
// Cleanup does not run. Setting a socks5 proxy later hides the hint but keeps the error.
TEST_F(LoginControllerTest, AFailedLoginKeepsTheFieldsAndItsHintGoesWhenAProxyIsConfigured)
{
    m_controller.proxyConfigChanged(proxyOf(ProxyMode::off));
    typed(kPhone, kCode);
    EXPECT_CALL(*m_account, authLogin(kPhone, kCode, _, _))
        .WillOnce([](const QString&, const QString&, const QString&, const QString&) {
            return test::failing<AuthResult>(ApiError(QStringLiteral("NETWORK_ERROR"), QStringLiteral("offline")));
        });
    runTask(m_controller.submit());
    EXPECT_FALSE(state().submitting);
    EXPECT_TRUE(state().error.has_value());
    EXPECT_TRUE(state().showProxyHint);
    EXPECT_EQ(state().phone, kPhone);
    EXPECT_EQ(state().code, kCode);
    EXPECT_TRUE(state().canSubmit);
    EXPECT_THAT(m_events, testing::IsEmpty());

    m_controller.proxyConfigChanged(proxyOf(ProxyMode::socks5));
    EXPECT_FALSE(state().showProxyHint);
    EXPECT_TRUE(state().error.has_value());
}

// Cleanup of the previous account must run before loggedIn. By the time the host is called,
// submitting is already false, which the lambda checks.
TEST_F(LoginControllerTest, ALoginDropsThePreviousAccountBeforeTheHostHearsOfIt)
{
    EXPECT_CALL(*m_account, authLogin(kPhone, kCode, _, QStringLiteral("windows")))
        .WillOnce([](const QString&, const QString&, const QString&, const QString&) {
            return ready(AuthResult{QStringLiteral("token"), QStringLiteral("user-1"), 0});
        });
    EXPECT_CALL(m_host, loggedIn()).WillOnce([this] {
        m_events.push_back(QStringLiteral("loggedIn"));
        EXPECT_FALSE(state().submitting);
        return readyVoid();
    });
    typed(kPhone, kCode);
    runTask(m_controller.submit());
    EXPECT_THAT(m_events, ElementsAre(QStringLiteral("cleanup"), QStringLiteral("loggedIn")));
}

// With no phone both actions are disabled. Calling them anyway must reach neither the strict
// account mock nor the strict host.
TEST_F(LoginControllerTest, NothingIsSentWhileTheButtonsWouldBeDisabled)
{
    typed(QString(), kCode);
    EXPECT_FALSE(state().canSendSms);
    EXPECT_FALSE(state().canSubmit);
    runTask(m_controller.sendSms());
    runTask(m_controller.submit());
}

// Both actions are passed to the host unchanged, including the link location.
TEST_F(LoginControllerTest, TheLinksAndTheProxyDialogAreTheHosts)
{
    EXPECT_CALL(m_host, openLegal(QStringLiteral("/terms")));
    EXPECT_CALL(m_host, openProxyDialog());
    m_controller.openLink(QStringLiteral("/terms"));
    m_controller.openProxyDialog();
}

// The id that was read is written back under the same key with the same value.
TEST_F(LoginControllerTest, AStoredDeviceIdIsUsedAndWrittenBack)
{
    EXPECT_CALL(*m_settings, configSet(kDeviceKey, QString("device-1"))).WillOnce([](const QString&, const QString&) {
        return readyVoid();
    });
    EXPECT_EQ(loginWithDeviceId(), QStringLiteral("device-1"));
}

// With no stored id, a non-empty id is generated. The value written to settings is the same one
// sent with the login.
TEST_F(LoginControllerTest, WithoutAStoredIdAFreshOneIsStoredAndUsed)
{
    EXPECT_CALL(*m_settings, configGet(kDeviceKey)).WillOnce([](const QString&) {
        return ready(std::optional<QString>());
    });
    QString stored;
    EXPECT_CALL(*m_settings, configSet(kDeviceKey, _)).WillOnce([&stored](const QString&, const QString& value) {
        stored = value;
        return readyVoid();
    });
    const QString used = loginWithDeviceId();
    EXPECT_FALSE(used.isEmpty());
    EXPECT_EQ(used, stored);
}

// A failed read still lets the login go ahead with a fresh id. Times(0) makes sure nothing is
// written, so an id that may exist is not overwritten.
TEST_F(LoginControllerTest, AFailedReadLogsInWithAFreshIdThatReplacesNothing)
{
    EXPECT_CALL(*m_settings, configGet(kDeviceKey)).WillOnce([](const QString&) {
        return test::failing<std::optional<QString>>(
            ApiError(QStringLiteral("INTERNAL_ERROR"), QStringLiteral("disk")));
    });
    EXPECT_CALL(*m_settings, configSet(_, _)).Times(0);
    EXPECT_FALSE(loginWithDeviceId().isEmpty());
}

} // namespace
} // namespace cf
