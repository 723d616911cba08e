// The first run's records over a scripted port: what each write stores,
// in which order, and that the first failure is what the step is told.

#include "features/onboarding/logic/onboarding_recorder.h"

#include <memory>

#include <gmock/gmock.h>

#include "core/config/config_service.h"
#include "core/config/preferences_service.h"
#include "core/log_capture.h"
#include "core/ready_tasks.h"
#include "native/api_error.h"
#include "native/generated/mock_settings_port.h"
#include "support/run_task.h"

namespace cf {
namespace {

using test::readyVoid;
using test::runTask;
using testing::_;

// A refused write with a fixed error, shaped to hand to WillOnce for configSet.
QCoro::Task<void> refused(const QString&, const QString&)
{
    return test::failingVoid(ApiError(QStringLiteral("INTERNAL_ERROR"), QStringLiteral("disk")));
}

class OnboardingRecorderTest : public testing::Test {
protected:
    test::LogCapture m_log;
    std::shared_ptr<testing::StrictMock<MockSettingsPort>> m_port =
        std::make_shared<testing::StrictMock<MockSettingsPort>>();
    std::shared_ptr<const ConfigService> m_config = std::make_shared<ConfigService>(m_port);
    // The recorder gets a preferences service and a config getter over one ConfigService on the
    // strict port, so every write reaches m_port.
    OnboardingRecorder m_recorder{{std::make_shared<PreferencesService>(m_config), [config = m_config] { return config; }}};
};

TEST_F(OnboardingRecorderTest, TheConsentStoresItsTimeThenThePolicyVersion)
{
    // The time must be written before the version.
    testing::InSequence order;
    EXPECT_CALL(*m_port, configSet(QString("consent_accepted_at"), QString("1750000000000")))
        .WillOnce([](const QString&, const QString&) { return readyVoid(); });
    EXPECT_CALL(*m_port, configSet(QString("consent_version"), QString("1.3")))
        .WillOnce([](const QString&, const QString&) { return readyVoid(); });
    // The millisecond time is stored as its decimal string and the version as the fixed 1.3. The
    // result reports success.
    EXPECT_TRUE(runTask(m_recorder.recordConsent(1'750'000'000'000)).isSuccess());
}

TEST_F(OnboardingRecorderTest, AConsentWhoseTimeFailsStoresNoVersionAndOneWhoseVersionFailsSaysSo)
{
    EXPECT_CALL(*m_port, configSet(QString("consent_accepted_at"), _)).WillOnce(refused);
    // Only the time write is expected, so writing the version after its failure would fail the
    // strict port.
    EXPECT_TRUE(runTask(m_recorder.recordConsent(1)).failure());
    // Verifies and clears, so the second round starts with new expectations.
    testing::Mock::VerifyAndClearExpectations(m_port.get());

    EXPECT_CALL(*m_port, configSet(QString("consent_accepted_at"), _)).WillOnce([](const QString&, const QString&) {
        return readyVoid();
    });
    EXPECT_CALL(*m_port, configSet(QString("consent_version"), _)).WillOnce(refused);
    // The time is stored but the version is refused, and the result still reports failure.
    EXPECT_TRUE(runTask(m_recorder.recordConsent(1)).failure());
}

TEST_F(OnboardingRecorderTest, TheTermsAndTheFlagAreStoredAsGivenAndTheirFailuresReported)
{
    const QList<QString> terms{QStringLiteral("季度复盘"), QStringLiteral("OKR")};
    // Two actions in turn, so the first call succeeds and the second fails; the flag below works
    // the same way.
    EXPECT_CALL(*m_port, setWorkBackground(terms))
        .WillOnce([](const QList<QString>&) { return readyVoid(); })
        .WillOnce([](const QList<QString>&) {
            return test::failingVoid(ApiError(QStringLiteral("INTERNAL_ERROR"), QStringLiteral("disk")));
        });
    // The flag is the string true under the onboarded key.
    EXPECT_CALL(*m_port, configSet(QString("onboarded"), QString("true")))
        .WillOnce([](const QString&, const QString&) { return readyVoid(); })
        .WillOnce(refused);
    EXPECT_TRUE(runTask(m_recorder.storeTerms(terms)).isSuccess());
    EXPECT_TRUE(runTask(m_recorder.markOnboarded()).isSuccess());
    // The second round of the same calls meets the failing actions, and each reports failure.
    EXPECT_TRUE(runTask(m_recorder.storeTerms(terms)).failure());
    EXPECT_TRUE(runTask(m_recorder.markOnboarded()).failure());
}

} // namespace
} // namespace cf
