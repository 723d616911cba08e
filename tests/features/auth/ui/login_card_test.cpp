// The login card and the login page as widgets over a scripted port, found
// by their keys.

#include <chrono>
#include <coroutine>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <utility>
#include <vector>

#include <gmock/gmock.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QtTest/QTest>

#include "core/accounts/accounts_registry.h"
#include "core/config/config_keys.h"
#include "core/fake_accounts_store.h"
#include "core/port_override.h"
#include "core/providers/core_providers.h"
#include "core/ready_tasks.h"
#include "core/routing/route_paths.h"
#include "features/auth/ui/auth_page.h"
#include "features/auth/ui/login_card.h"
#include "native/api_error.h"
#include "native/generated/mock_account_port.h"
#include "native/generated/mock_area_ports.h"
#include "native/generated/mock_settings_port.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"
#include "support/app_pages.h"
#include "support/fake_clock.h"
#include "support/run_task.h"
#include "support/widget_lookup.h"
#include "ui/theme/app_design_tokens.h"

namespace cf {
namespace {

using test::failing;
using test::ready;
using test::readyVoid;
using test::spinFor;
using test::waitUntil;
using testing::_;
using testing::ElementsAre;

// The number typed by most tests: eleven digits, entered without the prefix shown beside the
// field.
const QString kPhone = QStringLiteral("13812345678");

// Holds awaiting coroutines until opened: a core reply that has not arrived.
class Gate final {
public:
    // Awaited by value: the awaiter refers to the gate, never copies it.
    class Awaiter final {
    public:
        explicit Awaiter(Gate& gate) : m_gate(gate) {}
        // Once the gate is open, a later co_await finishes at once without suspending.
        bool await_ready() const noexcept { return m_gate.m_open; }
        // The suspended coroutine is held here until open(); a gate never opened leaves it
        // suspended.
        void await_suspend(std::coroutine_handle<> waiter) { m_gate.m_waiters.push_back(waiter); }
        void await_resume() const noexcept {}

    private:
        Gate& m_gate;
    };

    Awaiter wait() { return Awaiter(*this); }

    void open()
    {
        m_open = true;
        // The list is swapped out before any waiter runs, so a resumed coroutine that touches the
        // gate cannot change the vector being walked.
        for (std::coroutine_handle<> waiter : std::exchange(m_waiters, {}))
            waiter.resume();
    }

private:
    bool m_open = false;
    std::vector<std::coroutine_handle<>> m_waiters;
};

// The shared_ptr keeps the gate alive for as long as the task waits on it; the value is returned
// only after open().
template <typename T>
QCoro::Task<T> afterGate(std::shared_ptr<Gate> gate, T value)
{
    co_await gate->wait();
    co_return value;
}

// A granted code request whose validity is expiresIn seconds.
QCoro::Task<SmsResponse> smsSent(std::uint64_t expiresIn)
{
    return ready(SmsResponse{true, expiresIn});
}

// A login reply carrying a token and a user id, used wherever the login must succeed.
QCoro::Task<AuthResult> loggedIn()
{
    return ready(AuthResult{QStringLiteral("token"), QStringLiteral("user-1"), 0});
}

// The screen around the card: notes the logins it hears of.
class RecordingLoginHost final : public LoginHost {
public:
    // The fixture owns the vector; m_events is declared before m_host, so it is built before this
    // reference is taken and outlives it.
    explicit RecordingLoginHost(std::vector<QString>& events) : m_events(events) {}

    QCoro::Task<void> loggedIn() override
    {
        m_events.push_back(QStringLiteral("loggedIn"));
        return readyVoid();
    }
    void openLegal(const QString&) override {}
    void openProxyDialog() override {}

private:
    std::vector<QString>& m_events;
};

// Each test builds the card over mock ports, a fake accounts store and a fake clock; m_settings
// backs the settings port, and m_events records the clean-up and logins in the order they happen.
class LoginCardTest : public testing::Test {
protected:
    LoginCardTest()
    {
        // usePort installs the mock ports in the container, so every call the card's controller
        // makes reaches m_port.
        test::usePort(m_container, m_port);
        m_container.overrideWith(accountsStoreProvider,
                                 [store = m_accounts](Ref) -> std::shared_ptr<AccountsStore> { return store; });
        // The lambda calls m_proxyConfig each time the provider is evaluated, so a test can swap
        // the function and invalidate the provider to change the reply.
        m_container.overrideWith(proxyConfigProvider, [this](Ref) { return m_proxyConfig(); });
        // The clean-up is recorded as an event, so tests can check it runs before the host hears
        // of a login.
        m_container.overrideWith(authLoginCleanupProvider, [this](Ref) {
            return std::function<void()>([this] { m_events.push_back(QStringLiteral("cleanup")); });
        });
        // By default the settings port acts as a key-value store over m_settings, with a missing
        // key read as no value; an EXPECT_CALL in a test takes precedence over these defaults.
        ON_CALL(m_port->settings(), configGet(_)).WillByDefault([this](const QString& key) {
            const auto found = m_settings.find(key);
            return ready(found == m_settings.end() ? std::optional<QString>() : std::optional<QString>(found->second));
        });
        ON_CALL(m_port->settings(), configSet(_, _)).WillByDefault([this](const QString& key, const QString& value) {
            m_settings[key] = value;
            return readyVoid();
        });
        // The window is sized before any card is built; page tests resize it again for their own
        // layouts.
        m_window.resize(480, 640);
    }

    void openCard()
    {
        // The controller gets the fake clock, so countdowns move only when m_clock.advance is
        // called; the window owns the card, and m_card, a QPointer, turns null if the card is
        // deleted.
        m_card = new LoginCard(composeLoginController(m_container, m_host, m_clock.clock()), &m_window);
        m_window.show();
    }

    template <typename W>
    W* key(const char* name)
    {
        // The child is found by its object name, the key the card gives it.
        return test::keyedChild<W>(m_card, name);
    }

    void type(const char* field, const QString& text) { QTest::keyClicks(key<QLineEdit>(field), text); }
    QPushButton* sendButton() { return key<QPushButton>("login-send-sms"); }
    QPushButton* submitButton() { return key<QPushButton>("login-submit"); }
    QLabel* errorLabel() { return key<QLabel>("login-error"); }
    QLabel* expireHint() { return key<QLabel>("login-expire-hint"); }
    bool errorShown() { return errorLabel()->isVisibleTo(m_card); }
    bool proxyHintShown() { return key<QPushButton>("login-proxy-hint")->isVisibleTo(m_card); }

    // A successful request whose countdown has already run out.
    void requestCode(std::uint64_t expiresIn)
    {
        // The countdown starts at 60 whatever expiresIn is; advancing the clock by 60 seconds ends
        // it, so the send button is free again while the hint stays.
        EXPECT_CALL(m_port->account(), authSendSms(_)).WillOnce([expiresIn](const QString&) { return smsSent(expiresIn); });
        sendButton()->click();
        ASSERT_TRUE(waitUntil([&] { return m_card->countdown() == 60; }));
        m_clock.advance(std::chrono::seconds(60));
        ASSERT_EQ(m_card->countdown(), 0);
    }

    // The code request for `phone` is sent and fails with `error`.
    void sendFailing(const QString& phone, const ApiError& error)
    {
        // The expectation matches only this exact phone text, so a card that trimmed or changed
        // the number would fail it.
        EXPECT_CALL(m_port->account(), authSendSms(phone)).WillOnce([error](const QString&) { return failing<SmsResponse>(error); });
        sendButton()->click();
    }

    // Two logins in a row: each one sends the device id it was given (noted
    // in m_sentDeviceIds) and reports the clean-up and the login.
    void expectTwoLogins(testing::Matcher<const QString&> phone, testing::Matcher<const QString&> code,
                         testing::Matcher<const QString&> platform)
    {
        // Times(2): a third login, or one with a different phone, code or platform, fails the
        // test.
        EXPECT_CALL(m_port->account(), authLogin(phone, code, _, platform))
            .Times(2)
            .WillRepeatedly([this](const QString&, const QString&, const QString& deviceId, const QString&) {
                m_sentDeviceIds.push_back(deviceId);
                return loggedIn();
            });
    }

    void submitTwice()
    {
        submitButton()->click();
        // Each successful login adds two events, the clean-up and then loggedIn, so the count is 2
        // after the first and 4 after the second.
        ASSERT_TRUE(waitUntil([&] { return m_events.size() == 2; }));
        submitButton()->click();
        ASSERT_TRUE(waitUntil([&] { return m_events.size() == 4; }));
        ASSERT_EQ(m_sentDeviceIds.size(), 2u);
    }

    std::shared_ptr<MockAreaPorts> m_port =
        std::make_shared<MockAreaPorts>();
    std::shared_ptr<test::FakeAccountsStore> m_accounts = std::make_shared<test::FakeAccountsStore>();
    // By default no proxy is set up, which is the case in which network failures offer the proxy
    // settings.
    std::function<QCoro::Task<ProxyConfig>()> m_proxyConfig = [] {
        return ready(ProxyConfig{ProxyMode::off, QString(), 0});
    };
    std::map<QString, QString> m_settings;
    std::vector<QString> m_events;
    // Filled by expectTwoLogins with the device id each login carried, in call order.
    std::vector<QString> m_sentDeviceIds;
    RecordingLoginHost m_host{m_events};
    test::FakeClock m_clock;
    ProviderContainer m_container;
    QWidget m_window;
    // A QPointer, so tests that delete the card or the page can still read it as null rather than
    // dangling.
    QPointer<LoginCard> m_card;
};

struct EnablingCase {
    const char* name;
    QString phone;
    QString code;
    bool sendEnabled;
    bool submitEnabled;
};

// Lets gtest print a row by its name instead of dumping its bytes.
void PrintTo(const EnablingCase& row, std::ostream* out)
{
    *out << row.name;
}


class LoginCardEnablingTest : public LoginCardTest, public testing::WithParamInterface<EnablingCase> {};

TEST_P(LoginCardEnablingTest, ButtonsFollowTheTextsAsTyped)
{
    openCard();
    type("login-phone", GetParam().phone);
    type("login-code", GetParam().code);
    EXPECT_EQ(sendButton()->isEnabled(), GetParam().sendEnabled);
    EXPECT_EQ(submitButton()->isEnabled(), GetParam().submitEnabled);
}

// Send is enabled as soon as the phone field holds any text, blanks included; submit needs both
// fields non-empty, so "Blanks" enables both buttons while "BlankPhone" enables only send.
INSTANTIATE_TEST_SUITE_P(
    Fields, LoginCardEnablingTest,
    testing::Values(EnablingCase{"Empty", QString(), QString(), false, false},
                    EnablingCase{"CodeOnly", QString(), QStringLiteral("123456"), false, false},
                    EnablingCase{"PhoneOnly", kPhone, QString(), true, false},
                    EnablingCase{"Both", kPhone, QStringLiteral("123456"), true, true},
                    EnablingCase{"BlankPhone", QStringLiteral("   "), QString(), true, false},
                    EnablingCase{"Blanks", QStringLiteral("  "), QStringLiteral(" "), true, true}),
    [](const testing::TestParamInfo<EnablingCase>& row) { return std::string(row.param.name); });

TEST_F(LoginCardTest, ThePrefixIsNotPartOfThePhoneAndTheCodeTakesSixCharacters)
{
    openCard();
    type("login-phone", kPhone);
    EXPECT_EQ(key<QLineEdit>("login-phone")->text(), kPhone);
    // The "+86 " prefix is a separate label, so the phone field holds just the eleven typed
    // digits.
    EXPECT_EQ(key<QLabel>("login-phone-prefix")->text(), QStringLiteral("+86 "));
    type("login-code", QStringLiteral("12345678"));
    // Eight digits typed, six kept: the field takes no more than six characters.
    EXPECT_EQ(key<QLineEdit>("login-code")->text(), QStringLiteral("123456"));
}

TEST_F(LoginCardTest, ABlankPhoneIsSentAsTypedAndTheRejectionShown)
{
    openCard();
    type("login-phone", QStringLiteral("   "));
    // The card sends the blank number as typed, neither trimmed nor refused locally, and shows the
    // port's PHONE_INVALID as the phone-format message.
    sendFailing(QStringLiteral("   "), ApiError(QStringLiteral("PHONE_INVALID"), QStringLiteral("bad")));
    ASSERT_TRUE(waitUntil([&] { return errorShown(); }));
    EXPECT_EQ(errorLabel()->text(), QStringLiteral("手机号格式不正确"));
    EXPECT_EQ(m_card->countdown(), 0);
    EXPECT_TRUE(sendButton()->isEnabled());
    EXPECT_FALSE(proxyHintShown());
}

TEST_F(LoginCardTest, ASuccessfulRequestCountsDownSixtySecondsWhateverTheValidity)
{
    openCard();
    type("login-phone", kPhone);
    EXPECT_CALL(m_port->account(), authSendSms(kPhone)).WillOnce([](const QString&) { return smsSent(300); });
    sendButton()->click();
    ASSERT_TRUE(waitUntil([&] { return m_card->countdown() > 0; }));
    // The reply grants 300 seconds of validity, yet the countdown starts at 60.
    EXPECT_EQ(m_card->countdown(), 60);
    EXPECT_EQ(sendButton()->text(), QStringLiteral("60s"));
    EXPECT_FALSE(sendButton()->isEnabled());
    // Advancing the fake clock updates the button at once, so it is read without waiting.
    m_clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(sendButton()->text(), QStringLiteral("59s"));
    m_clock.advance(std::chrono::seconds(59));
    // After 1 + 59 seconds the countdown is over and the button is back to its label and enabled.
    ASSERT_EQ(m_card->countdown(), 0);
    EXPECT_EQ(sendButton()->text(), QStringLiteral("发送验证码"));
    EXPECT_TRUE(sendButton()->isEnabled());
}

struct HintCase {
    const char* name;
    std::uint64_t expiresIn;
    std::optional<QString> hint;
};

void PrintTo(const HintCase& row, std::ostream* out)
{
    *out << row.name;
}


class LoginCardHintTest : public LoginCardTest, public testing::WithParamInterface<HintCase> {};

// Validity is shown in whole minutes, rounded down: 300 gives 5, 90 gives 1, 59 gives 0 and is
// still shown, and 0 hides the hint.
TEST_P(LoginCardHintTest, ShowsTheWholeMinutesOfTheValidity)
{
    openCard();
    type("login-phone", kPhone);
    requestCode(GetParam().expiresIn);
    EXPECT_EQ(expireHint()->isVisibleTo(m_card), GetParam().hint.has_value());
    if (GetParam().hint) {
        EXPECT_EQ(expireHint()->text(), *GetParam().hint);
    }
}

INSTANTIATE_TEST_SUITE_P(Validity, LoginCardHintTest,
                         testing::Values(HintCase{"FiveMinutes", 300, QStringLiteral("验证码 5 分钟内有效")},
                                         HintCase{"NinetySeconds", 90, QStringLiteral("验证码 1 分钟内有效")},
                                         HintCase{"UnderAMinute", 59, QStringLiteral("验证码 0 分钟内有效")},
                                         HintCase{"Zero", 0, std::nullopt}),
                         [](const testing::TestParamInfo<HintCase>& row) { return std::string(row.param.name); });

TEST_F(LoginCardTest, AnEarlierHintStaysAfterALaterFailure)
{
    openCard();
    type("login-phone", kPhone);
    requestCode(300);
    // requestCode(300) left the 5-minute hint; this failed second request shows its error but must
    // not remove that hint.
    sendFailing(kPhone, ApiError(QStringLiteral("INTERNAL_ERROR"), QStringLiteral("boom")));
    ASSERT_TRUE(waitUntil([&] { return errorShown(); }));
    EXPECT_TRUE(expireHint()->isVisibleTo(m_card));
    EXPECT_EQ(expireHint()->text(), QStringLiteral("验证码 5 分钟内有效"));
}

TEST_F(LoginCardTest, ARetryTimeInTheFailureCountsDownAndTheTextGoesAtZero)
{
    openCard();
    type("login-phone", kPhone);
    // The retry time is read from the message: "45" starts a 45-second countdown on the button
    // while the message is shown as sent.
    sendFailing(kPhone, ApiError(QStringLiteral("RATE_LIMITED"), QStringLiteral("发送过于频繁，请 45 秒后再试")));
    ASSERT_TRUE(waitUntil([&] { return errorShown(); }));
    EXPECT_EQ(errorLabel()->text(), QStringLiteral("发送过于频繁，请 45 秒后再试"));
    EXPECT_EQ(sendButton()->text(), QStringLiteral("45s"));
    EXPECT_FALSE(sendButton()->isEnabled());
    m_clock.advance(std::chrono::seconds(45));
    ASSERT_EQ(m_card->countdown(), 0);
    // The error goes when the countdown reaches zero, since the wait it asked for is over.
    EXPECT_FALSE(errorShown());
    EXPECT_TRUE(sendButton()->isEnabled());
}

TEST_F(LoginCardTest, ARetryPhraseWithZeroStartsNoCountdown)
{
    openCard();
    type("login-phone", kPhone);
    sendFailing(kPhone, ApiError(QStringLiteral("RATE_LIMITED"), QStringLiteral("请 0 秒后再试")));
    ASSERT_TRUE(waitUntil([&] { return errorShown(); }));
    // Gives any timer the card might start a chance to fire before checking that a zero retry time
    // started none.
    spinFor(std::chrono::milliseconds(20));
    EXPECT_EQ(m_card->countdown(), 0);
    EXPECT_TRUE(errorShown());
    EXPECT_TRUE(sendButton()->isEnabled());
}

TEST_F(LoginCardTest, ALoginErrorShownWhenTheCountdownEndsIsRemoved)
{
    openCard();
    type("login-phone", kPhone);
    type("login-code", QStringLiteral("000000"));
    EXPECT_CALL(m_port->account(), authSendSms(kPhone)).WillOnce([](const QString&) { return smsSent(300); });
    sendButton()->click();
    ASSERT_TRUE(waitUntil([&] { return m_card->countdown() == 60; }));
    // A wrong code refuses the login while the send countdown runs; the code field keeps what was
    // typed.
    EXPECT_CALL(m_port->account(), authLogin(_, _, _, _)).WillOnce([](const QString&, const QString&, const QString&, const QString&) {
        return failing<AuthResult>(ApiError(QStringLiteral("CODE_INVALID"), QStringLiteral("wrong")));
    });
    submitButton()->click();
    ASSERT_TRUE(waitUntil([&] { return errorShown(); }));
    EXPECT_EQ(key<QLineEdit>("login-code")->text(), QStringLiteral("000000"));
    m_clock.advance(std::chrono::seconds(60));
    ASSERT_EQ(m_card->countdown(), 0);
    // Ending the countdown also removes the login error; no event is recorded because a refused
    // login runs neither the clean-up nor the host.
    EXPECT_FALSE(errorShown());
    EXPECT_THAT(m_events, testing::IsEmpty());
}

struct ProxyHintCase {
    const char* name;
    std::function<QCoro::Task<ProxyConfig>()> proxyConfig;
    QString wireCode;
    bool hintShown;
};

void PrintTo(const ProxyHintCase& row, std::ostream* out)
{
    *out << row.name;
}


QCoro::Task<ProxyConfig> proxyOff()
{
    return ready(ProxyConfig{ProxyMode::off, QString(), 0});
}

QCoro::Task<ProxyConfig> proxyHttp()
{
    return ready(ProxyConfig{ProxyMode::http, QStringLiteral("10.0.0.1"), 8080});
}

// The static gate is never opened and is shared by every call, so this reply never arrives; the
// card must act as though no proxy were set.
QCoro::Task<ProxyConfig> proxyNeverRead()
{
    // Never opened: the read stays in flight for the whole test.
    static auto gate = std::make_shared<Gate>();
    return afterGate(gate, ProxyConfig{ProxyMode::http, QString(), 0});
}

QCoro::Task<ProxyConfig> proxyUnreadable()
{
    return failing<ProxyConfig>(ApiError(QStringLiteral("DB_ERROR"), QStringLiteral("locked")));
}

class LoginCardProxyHintTest : public LoginCardTest, public testing::WithParamInterface<ProxyHintCase> {};

// Across the rows, only a NETWORK_ERROR offers the proxy settings, and only when no http proxy is
// known: a config still loading or unreadable counts as none.
TEST_P(LoginCardProxyHintTest, OnlyANetworkFailureWithoutAProxyOffersTheProxySettings)
{
    m_proxyConfig = GetParam().proxyConfig;
    openCard();
    type("login-phone", kPhone);
    sendFailing(kPhone, ApiError(GetParam().wireCode, QStringLiteral("failed")));
    ASSERT_TRUE(waitUntil([&] { return errorShown(); }));
    EXPECT_EQ(proxyHintShown(), GetParam().hintShown);
}

INSTANTIATE_TEST_SUITE_P(
    Proxy, LoginCardProxyHintTest,
    testing::Values(ProxyHintCase{"NetworkProxyOff", proxyOff, QStringLiteral("NETWORK_ERROR"), true},
                    ProxyHintCase{"NetworkProxyLoading", proxyNeverRead, QStringLiteral("NETWORK_ERROR"), true},
                    ProxyHintCase{"NetworkProxyUnreadable", proxyUnreadable, QStringLiteral("NETWORK_ERROR"), true},
                    ProxyHintCase{"NetworkProxyHttp", proxyHttp, QStringLiteral("NETWORK_ERROR"), false},
                    ProxyHintCase{"RateLimitedProxyOff", proxyOff, QStringLiteral("RATE_LIMITED"), false},
                    ProxyHintCase{"InternalProxyOff", proxyOff, QStringLiteral("INTERNAL_ERROR"), false}),
    [](const testing::TestParamInfo<ProxyHintCase>& row) { return std::string(row.param.name); });

TEST_F(LoginCardTest, TheHintGoesWhenAProxyIsConfigured)
{
    openCard();
    type("login-phone", kPhone);
    sendFailing(kPhone, ApiError(QStringLiteral("NETWORK_ERROR"), QStringLiteral("offline")));
    ASSERT_TRUE(waitUntil([&] { return proxyHintShown(); }));
    // Swapping the function and invalidating the provider makes the card read the config again;
    // the http proxy now known hides the hint while the error stays.
    m_proxyConfig = proxyHttp;
    m_container.invalidate(proxyConfigProvider);
    ASSERT_TRUE(waitUntil([&] { return !proxyHintShown(); }));
    EXPECT_TRUE(errorShown());
}

TEST_F(LoginCardTest, ALoginCreatesTheDeviceIdOnceAndReusesIt)
{
    openCard();
    type("login-phone", kPhone);
    type("login-code", QStringLiteral("123456"));
    expectTwoLogins(kPhone, QStringLiteral("123456"), QStringLiteral("windows"));
    ASSERT_NO_FATAL_FAILURE(submitTwice());

    // The first login creates a UUIDv4 and writes it to the settings; the second reads the same id
    // back instead of making another.
    EXPECT_EQ(m_sentDeviceIds[0], m_sentDeviceIds[1]);
    EXPECT_TRUE(AccountsRegistry::isValidUuidV4(m_sentDeviceIds[0])) << m_sentDeviceIds[0].toStdString();
    EXPECT_EQ(m_settings[QString::fromLatin1(config_keys::deviceId)], m_sentDeviceIds[0]);
    EXPECT_THAT(m_events, ElementsAre(QStringLiteral("cleanup"), QStringLiteral("loggedIn"), QStringLiteral("cleanup"),
                                      QStringLiteral("loggedIn")));
}

TEST_F(LoginCardTest, AnEmptyDeviceIdIsReplacedAndAFailedWriteDoesNotStopTheLogin)
{
    // An empty stored id counts as none, so a login must make a new one rather than send the empty
    // text.
    m_settings[QString::fromLatin1(config_keys::deviceId)] = QString();
    openCard();
    type("login-phone", kPhone);
    type("login-code", QStringLiteral("123456"));
    // These EXPECT_CALLs take over from the map-backed defaults: every read returns empty and
    // every write fails, yet both logins go on with fresh ids, which are not compared.
    EXPECT_CALL(m_port->settings(), configGet(QString::fromLatin1(config_keys::deviceId)))
        .Times(2)
        .WillRepeatedly([](const QString&) { return ready(std::optional<QString>(QString())); });
    EXPECT_CALL(m_port->settings(), configSet(QString::fromLatin1(config_keys::deviceId), _))
        .Times(2)
        .WillRepeatedly([](const QString&, const QString&) {
            return test::failingVoid(ApiError(QStringLiteral("DB_ERROR"), QStringLiteral("locked")));
        });
    expectTwoLogins(_, _, _);
    ASSERT_NO_FATAL_FAILURE(submitTwice());
    for (const QString& id : m_sentDeviceIds)
        EXPECT_TRUE(AccountsRegistry::isValidUuidV4(id)) << id.toStdString();
}

// The read may have failed over a stored id: the login goes on with a
// fresh one, and the stored id stays.
TEST_F(LoginCardTest, AnUnreadableDeviceIdGivesAFreshOneWithoutReplacingTheStoredOne)
{
    openCard();
    type("login-phone", kPhone);
    type("login-code", QStringLiteral("123456"));
    // A failed read may hide an id that is stored, so no write must follow: Times(0) below proves
    // the stored id is kept.
    EXPECT_CALL(m_port->settings(), configGet(QString::fromLatin1(config_keys::deviceId))).WillOnce([](const QString&) {
        return failing<std::optional<QString>>(ApiError(QStringLiteral("DB_ERROR"), QStringLiteral("locked")));
    });
    EXPECT_CALL(m_port->settings(), configSet(QString::fromLatin1(config_keys::deviceId), _)).Times(0);
    EXPECT_CALL(m_port->account(), authLogin(kPhone, QStringLiteral("123456"), _, QStringLiteral("windows")))
        .WillOnce([](const QString&, const QString&, const QString& deviceId, const QString&) {
            EXPECT_TRUE(AccountsRegistry::isValidUuidV4(deviceId)) << deviceId.toStdString();
            return loggedIn();
        });
    submitButton()->click();
    ASSERT_TRUE(waitUntil([&] { return m_events.size() == 2; }));
}

TEST_F(LoginCardTest, EnterInThePhoneFieldMovesToTheCode)
{
    openCard();
    // Keyboard focus only moves inside the active window, so the window is activated before any
    // focus check.
    QApplication::setActiveWindow(&m_window);
    key<QLineEdit>("login-phone")->setFocus();
    ASSERT_TRUE(waitUntil([&] { return key<QLineEdit>("login-phone")->hasFocus(); }));
    QTest::keyClick(key<QLineEdit>("login-phone"), Qt::Key_Return);
    EXPECT_TRUE(key<QLineEdit>("login-code")->hasFocus());
}

TEST_F(LoginCardTest, EnterInTheCodeFieldLogsInOnlyWhenTheButtonWould)
{
    openCard();
    type("login-code", QStringLiteral("123456"));
    // With no phone the submit button is disabled, and Enter in the code field must not log in
    // either.
    EXPECT_CALL(m_port->account(), authLogin(_, _, _, _)).Times(0);
    QTest::keyClick(key<QLineEdit>("login-code"), Qt::Key_Return);
    spinFor(std::chrono::milliseconds(20));
    // Checks the Times(0) expectation now, before the expectation for the second Enter is set.
    m_port->verifyAndClearExpectations();

    type("login-phone", kPhone);
    EXPECT_CALL(m_port->account(), authLogin(kPhone, QStringLiteral("123456"), _, _))
        .WillOnce([](const QString&, const QString&, const QString&, const QString&) { return loggedIn(); });
    QTest::keyClick(key<QLineEdit>("login-code"), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return m_events.size() == 2; }));
}

TEST_F(LoginCardTest, ALoginResultAfterTheCardIsGoneRunsNothing)
{
    openCard();
    type("login-phone", kPhone);
    type("login-code", QStringLiteral("123456"));
    // The gate holds the login reply, keeping the login in flight while the card is deleted.
    auto gate = std::make_shared<Gate>();
    EXPECT_CALL(m_port->account(), authLogin(_, _, _, _))
        .WillOnce([gate](const QString&, const QString&, const QString&, const QString&) {
            return afterGate(gate, AuthResult{QStringLiteral("token"), QStringLiteral("user-1"), 0});
        });
    submitButton()->click();
    // A disabled submit button shows the login has started and is waiting for its reply.
    ASSERT_TRUE(waitUntil([&] { return !submitButton()->isEnabled(); }));
    delete m_card;
    // Opening the gate resumes the login after the card is gone; neither the clean-up nor the host
    // may run.
    gate->open();
    spinFor(std::chrono::milliseconds(20));
    EXPECT_THAT(m_events, testing::IsEmpty());
}

TEST_F(LoginCardTest, TheFooterLinksReplaceTheCurrentPage)
{
    // The guard returns no value for every route, so the router never redirects during the test.
    Router router(appRoutes(), QString::fromLatin1(kOnboardingRoute),
                  [](const RouteState&) { return std::optional<QString>(); });
    router.start();
    // The task is kept but not awaited; pushing /auth gives the stack the entry the page's links
    // replace.
    QCoro::Task<RouteArgument> opened = router.push(QStringLiteral("/auth"));
    // The page is the card's host: its links replace the page.
    auto* page = test::buildRoutedPage<AuthPage>(m_container, router, QString::fromLatin1(kAuthRoute), &m_window);
    m_card = page->findChild<LoginCard*>();
    ASSERT_NE(m_card, nullptr);
    auto* footer = key<QLabel>("login-footer");
    emit footer->linkActivated(QStringLiteral("/terms"));
    // A link replaces the current page instead of pushing, so the stack stays at one entry after
    // each.
    ASSERT_EQ(router.stack().size(), 1);
    EXPECT_EQ(router.current().location, QStringLiteral("/terms"));
    emit footer->linkActivated(QStringLiteral("/privacy"));
    ASSERT_EQ(router.stack().size(), 1);
    EXPECT_EQ(router.current().location, QStringLiteral("/privacy"));
}

TEST_F(LoginCardTest, ThePageGoesHomeAfterReadingTheFlags)
{
    // Both flags are set up front, so after the login the page reads them and sends the user to
    // /home.
    m_settings[QString::fromLatin1(config_keys::onboarded)] = QStringLiteral("true");
    m_settings[QString::fromLatin1(config_keys::consentVersion)] = QString::fromLatin1(config_keys::currentConsentVersion);
    Router router(appRoutes(), QStringLiteral("/auth"), [](const RouteState&) { return std::optional<QString>(); });
    router.start();
    auto* page = test::buildRoutedPage<AuthPage>(m_container, router, QString::fromLatin1(kAuthRoute), &m_window);
    m_window.show();
    ASSERT_NE(page->findChild<QWidget*>(QStringLiteral("page-auth")), nullptr);
    auto* card = page->findChild<LoginCard*>();
    ASSERT_NE(card, nullptr);
    QTest::keyClicks(card->findChild<QLineEdit*>(QStringLiteral("login-phone")), kPhone);
    QTest::keyClicks(card->findChild<QLineEdit*>(QStringLiteral("login-code")), QStringLiteral("123456"));
    EXPECT_CALL(m_port->account(), authLogin(_, _, _, _))
        .WillOnce([](const QString&, const QString&, const QString&, const QString&) { return loggedIn(); });
    card->findChild<QPushButton*>(QStringLiteral("login-submit"))->click();
    ASSERT_TRUE(waitUntil([&] { return router.current().location == QStringLiteral("/home"); }));
    EXPECT_EQ(m_container.read(authStateProvider), std::optional<bool>(true));
    EXPECT_EQ(m_container.read(onboardedProvider), std::optional<bool>(true));
    EXPECT_EQ(m_container.read(consentOkProvider), std::optional<bool>(true));
    // Only the clean-up is recorded: the page, not RecordingLoginHost, is the card's host here.
    EXPECT_THAT(m_events, ElementsAre(QStringLiteral("cleanup")));
}

TEST_F(LoginCardTest, ThePageTitleHasThePageTitleSize)
{
    Router router(appRoutes(), QStringLiteral("/auth"), [](const RouteState&) { return std::optional<QString>(); });
    router.start();
    auto* page = test::buildRoutedPage<AuthPage>(m_container, router, QString::fromLatin1(kAuthRoute), &m_window);
    m_window.show();
    QLabel* title = nullptr;
    for (QLabel* label : page->findChildren<QLabel*>()) {
        if (label->text() == QStringLiteral("Confera"))
            title = label;
    }
    ASSERT_NE(title, nullptr);
    // 30 px DemiBold is the page-title size these checks require of the title.
    EXPECT_EQ(title->font().pixelSize(), 30);
    EXPECT_EQ(title->font().weight(), QFont::DemiBold);
}

// The card keeps room for its shadow inside its own bounds: the page must
// still give the login card its whole width, on the page's own background.
// The hint, an error and the proxy entry appear in room kept for them, and
// the countdown keeps the send button's width: nothing below them moves.
TEST_F(LoginCardTest, TheFormKeepsItsRoomWhenTheHintAnErrorOrTheCountdownAppear)
{
    openCard();
    type("login-phone", kPhone);
    // Processes pending events, sets the card to its size-hint height and activates the layout, so
    // positions reflect what is shown now.
    const auto settle = [this] {
        QCoreApplication::processEvents();
        m_card->resize(m_card->width(), m_card->sizeHint().height());
        m_card->layout()->activate();
    };
    settle();
    const int height = m_card->sizeHint().height();
    const int submitTop = submitButton()->y();
    const int sendWidth = sendButton()->width();

    EXPECT_CALL(m_port->account(), authSendSms(_)).WillOnce([](const QString&) { return smsSent(300); });
    sendButton()->click();
    ASSERT_TRUE(waitUntil([&] { return m_card->countdown() > 0; }));
    settle();
    EXPECT_TRUE(expireHint()->isVisibleTo(m_card));
    EXPECT_EQ(sendButton()->text(), QStringLiteral("60s"));
    // "60s" must fit in the button's first width, so the button cannot push its neighbours.
    EXPECT_EQ(sendButton()->width(), sendWidth);
    EXPECT_EQ(m_card->sizeHint().height(), height);
    EXPECT_EQ(submitButton()->y(), submitTop);

    type("login-code", QStringLiteral("123456"));
    EXPECT_CALL(m_port->account(), authLogin(_, _, _, _)).WillOnce([](const QString&, const QString&, const QString&, const QString&) {
        return failing<AuthResult>(ApiError(QStringLiteral("NETWORK_ERROR"), QStringLiteral("offline")));
    });
    submitButton()->click();
    // A NETWORK_ERROR with no proxy shows both the error and the proxy entry, the most content
    // this room must hold.
    ASSERT_TRUE(waitUntil([&] { return errorShown() && proxyHintShown(); }));
    settle();
    EXPECT_EQ(m_card->sizeHint().height(), height);
    EXPECT_EQ(submitButton()->y(), submitTop);
}

TEST_F(LoginCardTest, ThePageShowsTheWholeCardOnItsBackground)
{
    Router router(appRoutes(), QStringLiteral("/auth"), [](const RouteState&) { return std::optional<QString>(); });
    router.start();
    m_window.resize(1200, 800);
    auto* page = test::buildRoutedPage<AuthPage>(m_container, router, QString::fromLatin1(kAuthRoute), &m_window);
    page->resize(m_window.size());
    m_window.show();
    QCoreApplication::processEvents();
    auto* card = page->findChild<LoginCard*>();
    ASSERT_NE(card, nullptr);
    const QWidget* surface = card->parentWidget();
    // The card is at least its minimum width, and the rectangle it is placed in must hold it
    // whole.
    EXPECT_GE(card->width(), card->minimumSizeHint().width());
    EXPECT_TRUE(surface->contentsRect().contains(card->geometry())) << "the login card is cut off";

    const QImage shot = page->grab().toImage();
    const QWidget* background = page->findChild<QWidget*>(QStringLiteral("page-auth"));
    ASSERT_NE(background, nullptr);
    // A point 2 px from the left and 3 px from the bottom edge of the background, mapped into page
    // coordinates.
    const QPoint corner = background->mapTo(page, QPoint(2, background->height() - 3));
    // The grab is in device pixels, so the point is scaled by the image's pixel ratio before the
    // colour is read.
    EXPECT_EQ(shot.pixelColor(corner * shot.devicePixelRatio()), AppDesignTokens::of().surfaceSubtle);
}

TEST_F(LoginCardTest, ARefusedLoginOnTheLoginPageLeavesTheFocusInTheCodeField)
{
    // After a logout the card is on the login page, whose "代理设置" comes
    // next in the window's chain: one Space there would open the proxy
    // dialog instead of retyping the code.
    Router router(appRoutes(), QStringLiteral("/auth"), [](const RouteState&) { return std::optional<QString>(); });
    router.start();
    auto* page = test::buildRoutedPage<AuthPage>(m_container, router, QString::fromLatin1(kAuthRoute), &m_window);
    page->resize(m_window.size());
    m_window.show();
    QApplication::setActiveWindow(&m_window);
    m_card = page->findChild<LoginCard*>();
    ASSERT_NE(m_card, nullptr);
    type("login-phone", kPhone);
    type("login-code", QStringLiteral("123456"));
    EXPECT_CALL(m_port->account(), authLogin(_, _, _, _)).WillOnce([](const QString&, const QString&, const QString&, const QString&) {
        return failing<AuthResult>(ApiError(QStringLiteral("CODE_INVALID"), QStringLiteral("wrong")));
    });
    // Focus given as by Tab, so the Space below presses the button the way a keyboard user would.
    submitButton()->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitUntil([&] { return submitButton()->hasFocus(); }));
    QTest::keyClick(submitButton(), Qt::Key_Space);
    // Waiting for the button to be enabled again ensures the refused login has fully finished
    // before focus is read.
    ASSERT_TRUE(waitUntil([&] { return errorShown() && submitButton()->isEnabled(); }));
    QWidget* focused = QApplication::focusWidget();
    // After the refusal the focus must sit in the code field, not on whatever comes next in the
    // window's focus chain.
    EXPECT_EQ(focused, key<QLineEdit>("login-code")) << (focused ? focused->objectName().toStdString() : "nothing");
}

// A store the core cannot open is told with its whole path and its cause:
// on the login page after a logout, at the smallest and the default window,
// every word of it is shown, the path wrapped inside itself.
TEST_F(LoginCardTest, ADamagedStoreIsToldInFullOnThePage)
{
    const QString message = QStringLiteral(
        "无法打开数据库 /home/zhangwei/.local/share/Confera/data/7b1d2c3e-4f5a-4b6c-8d7e-9f0a1b2c3d4e/auth.db："
        "本机的数据加密密钥无法解密它的首页（密钥不符，或文件开头已损坏）");
    // ON_CALL rather than EXPECT_CALL because the login fails the same way on each pass of the
    // loop.
    ON_CALL(m_port->account(), authLogin(_, _, _, _))
        .WillByDefault([message](const QString&, const QString&, const QString&, const QString&) {
            return failing<AuthResult>(ApiError(QStringLiteral("INTERNAL_ERROR"), message));
        });
    // The same check at two window sizes; each pass builds its own router and page.
    for (const QSize size : {QSize(1440, 800), QSize(1024, 600)}) {
        SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
        Router router(appRoutes(), QStringLiteral("/auth"), [](const RouteState&) { return std::optional<QString>(); });
        router.start();
        m_window.resize(size);
        auto* page = test::buildRoutedPage<AuthPage>(m_container, router, QString::fromLatin1(kAuthRoute), &m_window);
        page->resize(m_window.size());
        m_window.show();
        page->show();
        m_card = page->findChild<LoginCard*>();
        ASSERT_NE(m_card, nullptr);
        type("login-phone", kPhone);
        type("login-code", QStringLiteral("123456"));
        submitButton()->click();
        ASSERT_TRUE(waitUntil([&] { return errorShown(); }));
        // Each layout up to the page settles in a turn of its own.
        spinFor(std::chrono::milliseconds(50));
        QLabel* error = errorLabel();
        EXPECT_EQ(error->text(), message);
        // A height below heightForWidth would mean the wrapped message loses lines at the bottom.
        EXPECT_GE(error->height(), error->heightForWidth(error->width()))
            << error->width() << " px wide, " << error->height() << " px high";
        // A minimum width above the label's width would mean a part of the path, which must wrap
        // within itself, is cut off.
        EXPECT_LE(error->minimumSizeHint().width(), error->width()) << "a part of the text is cut off";
        const QWidget* surface = m_card->parentWidget();
        EXPECT_TRUE(surface->contentsRect().contains(m_card->geometry())) << "the login card is cut off";
        // The error label must lie wholly inside the card, not spill past its edges.
        EXPECT_TRUE(m_card->rect().contains(QRect(error->mapTo(m_card, QPoint(0, 0)), error->size())));
        // The page is deleted so the next size starts from a fresh page; m_card, a QPointer, turns
        // null with it.
        delete page;
    }
}

} // namespace
} // namespace cf
