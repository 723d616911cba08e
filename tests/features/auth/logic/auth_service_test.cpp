// The login service over a scripted port and an in-memory accounts registry.

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <ostream>

#include <gmock/gmock.h>

#include "core/fake_accounts_store.h"
#include "core/log_capture.h"
#include "core/ready_tasks.h"
#include "features/auth/logic/auth_service.h"
#include "native/api_error.h"
#include "native/generated/mock_account_port.h"
#include "support/run_task.h"

namespace cf {
namespace {

using test::failing;
using test::ready;
using test::runTask;
using testing::_;
using testing::ElementsAre;

// The log tag the service writes under; every line check and the secrets check read only this tag.
const QString kTag = QStringLiteral("auth");
const QString kPhone = QStringLiteral("13812345678");

// The StrictMock port fails any call a test did not expect. The service shares the port and the
// fake store with the fixture, so tests can inspect the store afterwards.
class AuthServiceTest : public testing::Test {
protected:
    test::LogCapture m_log;
    std::shared_ptr<testing::StrictMock<MockAccountPort>> m_port =
        std::make_shared<testing::StrictMock<MockAccountPort>>();
    std::shared_ptr<test::FakeAccountsStore> m_accounts = std::make_shared<test::FakeAccountsStore>();
    AuthService m_service{m_port, m_accounts};

    // The platform "windows" is never passed by login(), so the service must supply it itself. The
    // reply carries the token that expectNoSecretsLogged looks for.
    void expectLoginSucceeds()
    {
        EXPECT_CALL(*m_port, authLogin(kPhone, QStringLiteral("123456"), QStringLiteral("device-1"),
                                       QStringLiteral("windows")))
            .WillOnce([](const QString&, const QString&, const QString&, const QString&) {
                return ready(AuthResult{QStringLiteral("secret-token"), QStringLiteral("user-1"), 99});
            });
    }

    // Drives the coroutine to completion with runTask and returns its Result.
    Result<AuthResult> login()
    {
        return runTask(m_service.login(kPhone, QStringLiteral("123456"), QStringLiteral("device-1")));
    }

    // Nothing the service logs may carry the number, the code or the token.
    void expectNoSecretsLogged() const
    {
        // Only lines under kTag are checked; the masked phone must not contain the full number
        // either.
        for (const QString& line : m_log.lines(kTag)) {
            EXPECT_FALSE(line.contains(kPhone)) << line.toStdString();
            EXPECT_FALSE(line.contains(QStringLiteral("123456"))) << line.toStdString();
            EXPECT_FALSE(line.contains(QStringLiteral("secret-token"))) << line.toStdString();
        }
    }
};

// The second reply holds the largest uint64. The returned value clamps to the largest qint64,
// while the log prints the unsigned figure unchanged, as 18446744073709551615s.
TEST_F(AuthServiceTest, SendSmsReturnsTheValidityAndClampsBeyondTheSignedRange)
{
    EXPECT_CALL(*m_port, authSendSms(kPhone))
        .WillOnce([](const QString&) { return ready(SmsResponse{true, 300}); })
        .WillOnce([](const QString&) { return ready(SmsResponse{true, std::numeric_limits<std::uint64_t>::max()}); });

    const Result<qint64> first = runTask(m_service.sendSms(kPhone));
    ASSERT_TRUE(first.isSuccess());
    EXPECT_EQ(first.success()->value(), 300);
    const Result<qint64> second = runTask(m_service.sendSms(kPhone));
    ASSERT_TRUE(second.isSuccess());
    EXPECT_EQ(second.success()->value(), std::numeric_limits<qint64>::max());

    EXPECT_THAT(m_log.lines(kTag), ElementsAre(QStringLiteral("INFO sms sent expiresIn=300s"),
                                               QStringLiteral("INFO sms sent expiresIn=18446744073709551615s")));
    expectNoSecretsLogged();
}

// The wire code "PHONE_INVALID" must map to CfErrorCode::phoneInvalid in the Fail.
TEST_F(AuthServiceTest, SendSmsFailureIsAFailWithTheCode)
{
    EXPECT_CALL(*m_port, authSendSms(kPhone)).WillOnce([](const QString&) {
        return failing<SmsResponse>(ApiError(QStringLiteral("PHONE_INVALID"), QStringLiteral("bad number")));
    });
    const Result<qint64> outcome = runTask(m_service.sendSms(kPhone));
    ASSERT_FALSE(outcome.isSuccess());
    EXPECT_EQ(outcome.failure()->error().code(), CfErrorCode::phoneInvalid);
}

// The registry stores AccountsRegistry::maskPhone of the number, never the raw digits, and the
// success line names only the user id.
TEST_F(AuthServiceTest, LoginRecordsTheAccountWithTheMaskedPhone)
{
    expectLoginSucceeds();
    const Result<AuthResult> outcome = login();
    ASSERT_TRUE(outcome.isSuccess());
    EXPECT_EQ(outcome.success()->value().userId, QStringLiteral("user-1"));
    EXPECT_EQ(m_accounts->data.current, QStringLiteral("user-1"));
    EXPECT_THAT(m_accounts->data.accounts,
                ElementsAre(AccountEntry{QStringLiteral("user-1"), AccountsRegistry::maskPhone(kPhone)}));
    EXPECT_THAT(m_log.lines(kTag), ElementsAre(QStringLiteral("INFO login ok userId=user-1")));
    expectNoSecretsLogged();
}

// The store throws AccountsWriteError, and the service catches it. It logs the warning before the
// success line and still returns the login. The store's message goes into the record's error
// field, not into the line text.
TEST_F(AuthServiceTest, AFailedRegistryWriteIsLoggedAndTheLoginStillSucceeds)
{
    m_accounts->failWrites = true;
    expectLoginSucceeds();
    const Result<AuthResult> outcome = login();
    ASSERT_TRUE(outcome.isSuccess());
    EXPECT_EQ(outcome.success()->value().userId, QStringLiteral("user-1"));
    const std::vector<QString> lines = m_log.lines(kTag);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], QStringLiteral("WARN accounts.json 写入失败，本次登录不持久（下次重启需重登）"));
    EXPECT_EQ(lines[1], QStringLiteral("INFO login ok userId=user-1"));
    ASSERT_TRUE(m_log.records().front().error.has_value());
    EXPECT_TRUE(m_log.records().front().error->contains(QStringLiteral("rename failed")));
    expectNoSecretsLogged();
}

// A failed login must leave the registry at its default state: no current user and no entries.
TEST_F(AuthServiceTest, ACoreFailureWritesNothing)
{
    EXPECT_CALL(*m_port, authLogin(_, _, _, _))
        .WillOnce([](const QString&, const QString&, const QString&, const QString&) {
            return failing<AuthResult>(ApiError(QStringLiteral("CODE_INVALID"), QStringLiteral("wrong code")));
        });
    const Result<AuthResult> outcome = login();
    ASSERT_FALSE(outcome.isSuccess());
    EXPECT_EQ(outcome.failure()->error().code(), CfErrorCode::codeInvalid);
    // Comparing with a default-built AccountsRegistryData checks current and the list at once.
    EXPECT_EQ(m_accounts->data, AccountsRegistryData{});
    expectNoSecretsLogged();
}

// A message, a name for the test suffix, and the seconds retrySecsFromMessage should read, or
// nullopt.
struct RetryCase {
    const char* name;
    QString message;
    std::optional<qint64> seconds;
};

void PrintTo(const RetryCase& row, std::ostream* out)
{
    *out << row.name;
}


class RetrySecsTest : public testing::TestWithParam<RetryCase> {};

TEST_P(RetrySecsTest, ReadsTheSecondsOfThePhrase)
{
    EXPECT_EQ(retrySecsFromMessage(GetParam().message), GetParam().seconds);
}

// FortyFive and MidText read 45 whether the phrase stands alone or sits inside longer text. Zero
// reads as nullopt, not 0. The largest qint64 is accepted, but a 20-digit number overflows and
// gives nullopt. Full-width spaces around the number do not match the phrase.
INSTANTIATE_TEST_SUITE_P(
    Messages, RetrySecsTest,
    testing::Values(RetryCase{"FortyFive", QStringLiteral("请 45 秒后再试"), 45},
                    RetryCase{"Zero", QStringLiteral("请 0 秒后再试"), std::nullopt},
                    RetryCase{"NoPhrase", QStringLiteral("发送过于频繁"), std::nullopt},
                    RetryCase{"LargestSigned", QStringLiteral("请 9223372036854775807 秒后再试"),
                              std::numeric_limits<qint64>::max()},
                    RetryCase{"TooLarge", QStringLiteral("请 99999999999999999999 秒后再试"), std::nullopt},
                    RetryCase{"MidText", QStringLiteral("验证码发送过于频繁，请 45 秒后再试。"), 45},
                    RetryCase{"FullWidthSpaces", QStringLiteral("请\u300045\u3000秒后再试"), std::nullopt}),
    [](const testing::TestParamInfo<RetryCase>& row) { return std::string(row.param.name); });

} // namespace
} // namespace cf
