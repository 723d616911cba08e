// The consent gate over its service on a scripted port, and a fake screen.

#include <memory>
#include <optional>
#include <vector>

#include <gmock/gmock.h>

#include "core/consent/sensitive_consent.h"
#include "core/log_capture.h"
#include "core/ready_tasks.h"
#include "native/api_error.h"
#include "native/generated/mock_account_port.h"
#include "platform/completer.h"
#include "support/run_task.h"

namespace cf {
namespace {

using test::failing;
using test::failingVoid;
using test::ready;
using test::readyVoid;
using test::runTask;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::Return;
using testing::StartsWith;

// Stands in for the screen the gate drives. isShown reports shown, askSensitiveConsent counts each
// call and answers agree at once, and showError keeps every message, so tests can read what the
// user would have seen.
class FakeConsentHost final : public SensitiveConsentHost {
public:
    bool isShown() const override { return shown; }
    QCoro::Task<bool> askSensitiveConsent() override
    {
        // Counted before answering, so a test can tell a skipped dialog (0) from one asked once
        // per run.
        ++asked;
        return ready(agree);
    }
    void showError(const QString& message) override { errors.push_back(message); }

    bool shown = true;
    bool agree = true;
    int asked = 0;
    std::vector<QString> errors;
};

class SensitiveConsentTest : public testing::Test {
protected:

    // Scripts exactly one read of the stored version. Under StrictMock a second read, or any
    // giveSensitiveConsent a test did not script, fails the test.
    void onRecord(std::optional<QString> version)
    {
        EXPECT_CALL(*m_port, sensitiveConsentVersion()).WillOnce([version] { return ready(version); });
    }

    // Runs the gate to completion over the fixture's service and host and returns its outcome.
    SensitiveConsentResult run() { return runTask(ensureSensitiveConsent(m_service, m_host)); }

    test::LogCapture m_log;
    std::shared_ptr<testing::StrictMock<MockAccountPort>> m_port =
        std::make_shared<testing::StrictMock<MockAccountPort>>();
    // The service wraps the same port the tests script, so expectations set on m_port are what the
    // gate sees.
    std::shared_ptr<const SensitiveConsentService> m_service = std::make_shared<SensitiveConsentService>(m_port);
    FakeConsentHost m_host;
    // These references alias the host's fields, so tests can set its answers and read its counters
    // directly.
    bool& m_shown = m_host.shown;
    bool& m_agree = m_host.agree;
    int& m_asked = m_host.asked;
    std::vector<QString>& m_errors = m_host.errors;
};

TEST_F(SensitiveConsentTest, TheCurrentVersionOnRecordNeverAsks)
{
    // With "1.3" on record the gate grants without asking, so the tests treat "1.3" as the current
    // version.
    onRecord(QStringLiteral("1.3"));
    EXPECT_EQ(run(), SensitiveConsentResult::granted);
    EXPECT_EQ(m_asked, 0);
}

TEST_F(SensitiveConsentTest, AnOlderOrMissingConsentAsksAndStoresTheAnswer)
{
    // Two rounds, an older "1.2" and nothing stored. Each round must ask, store "1.3" and log one
    // INFO line, so asked ends at 2.
    for (const std::optional<QString>& stored : {std::optional<QString>(QStringLiteral("1.2")), std::optional<QString>()}) {
        // Cleared each round so the log check sees only that round's line.
        m_log.clear();
        onRecord(stored);
        EXPECT_CALL(*m_port, giveSensitiveConsent(QStringLiteral("1.3"))).WillOnce([](const QString&) {
            return readyVoid();
        });
        EXPECT_EQ(run(), SensitiveConsentResult::granted);
        EXPECT_THAT(m_log.lines(QStringLiteral("consent")),
                    ElementsAre(QStringLiteral("INFO 敏感信息单独同意已留证 v1.3（#192）")));
    }
    EXPECT_EQ(m_asked, 2);
}

TEST_F(SensitiveConsentTest, DecliningStoresNothingAndSaysNothing)
{
    m_agree = false;
    // No store is scripted, so StrictMock fails the test if declining stores anything. Declining
    // also shows no error and logs nothing.
    onRecord(std::nullopt);
    EXPECT_EQ(run(), SensitiveConsentResult::declined);
    EXPECT_THAT(m_errors, IsEmpty());
    EXPECT_THAT(m_log.lines(QStringLiteral("consent")), IsEmpty());
}

TEST_F(SensitiveConsentTest, AReadFailureFailsClosed)
{
    // A failed read ends as failed without asking. It shows one error and logs one WARN line. The
    // tail of that line carries the error's text, so only its start is compared.
    EXPECT_CALL(*m_port, sensitiveConsentVersion()).WillOnce([] {
        return failing<std::optional<QString>>(ApiError(QStringLiteral("DB_ERROR"), QStringLiteral("locked")));
    });
    EXPECT_EQ(run(), SensitiveConsentResult::failed);
    EXPECT_EQ(m_asked, 0);
    EXPECT_THAT(m_errors, ElementsAre(QStringLiteral("无法确认敏感信息同意状态，请重试")));
    const auto lines = m_log.lines(QStringLiteral("consent"));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_THAT(lines[0].toStdString(), StartsWith("WARN 敏感同意状态读取失败（fail-closed 不启动）: "));
}

TEST_F(SensitiveConsentTest, AStoreFailureAfterAgreeingFailsClosed)
{
    // An older "1.0" on record makes the gate ask and then store "1.3". A failed store also ends
    // as failed, with its own user message and WARN prefix.
    onRecord(QStringLiteral("1.0"));
    EXPECT_CALL(*m_port, giveSensitiveConsent(QStringLiteral("1.3"))).WillOnce([](const QString&) {
        return failingVoid(ApiError(QStringLiteral("DB_ERROR"), QStringLiteral("disk")));
    });
    EXPECT_EQ(run(), SensitiveConsentResult::failed);
    EXPECT_THAT(m_errors, ElementsAre(QStringLiteral("同意状态保存失败，请重试")));
    const auto lines = m_log.lines(QStringLiteral("consent"));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_THAT(lines[0].toStdString(), StartsWith("WARN 敏感同意留证失败（fail-closed 不启动）: "));
}

TEST_F(SensitiveConsentTest, AScreenClosedWhileReadingGetsNoDialog)
{
    // A completer holds the read open, so the screen can be marked hidden between the gate
    // starting and the read finishing.
    test::Completer<std::optional<QString>> reading;
    EXPECT_CALL(*m_port, sensitiveConsentVersion()).WillOnce([&reading] { return reading.task(); });
    auto gate = ensureSensitiveConsent(m_service, m_host);
    m_shown = false;
    // The read completes with nothing stored, which would normally ask. Because the screen is
    // gone, the gate returns failed and never asks.
    reading.complete(std::nullopt);
    EXPECT_EQ(runTask(std::move(gate)), SensitiveConsentResult::failed);
    EXPECT_EQ(m_asked, 0);
}

TEST(SensitiveConsentResultText, NamesTheValue)
{
    // toString gives the value with its enum's name in front.
    EXPECT_EQ(toString(SensitiveConsentResult::declined), QStringLiteral("SensitiveConsentResult.declined"));
}

} // namespace
} // namespace cf
