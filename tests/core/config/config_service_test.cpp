/*
 * Checks ConfigService against a mocked settings port: raw get and set, the work-background terms,
 * and typed reads and writes through the settings table. Each test scripts the port to hand back
 * ready or failing tasks, runs the service coroutine to completion with runTask, then checks the
 * Result and the lines LogCapture collected under the config category. The expectations pin what
 * is logged: the key but not the value on a good set, one warning with error code and message on a
 * failure, and nothing on a plain read. The parameterized suite gives the same stored text to two
 * bool settings with opposite defaults.
 */
#include "core/config/config_service.h"

#include <memory>

#include <gmock/gmock.h>

#include "core/log_capture.h"
#include "core/ready_tasks.h"
#include "native/api_error.h"
#include "native/generated/mock_settings_port.h"
#include "support/run_task.h"

namespace cf {
namespace {

using test::failing;
using test::failingVoid;
using test::LogCapture;
using test::ready;
using test::readyVoid;
using test::runTask;
using testing::Return;

class ConfigServiceTest : public testing::Test {
protected:
    LogCapture m_log;
    std::shared_ptr<MockSettingsPort> m_port = std::make_shared<MockSettingsPort>();
    // Members are built in declaration order, so m_port already exists when m_config takes it
    // here.
    ConfigService m_config{m_port};
};

TEST_F(ConfigServiceTest, AKeyNeverWrittenIsASuccessHoldingNone)
{
    // An empty optional is the port's answer for a key with no value, and the service must pass it
    // on as a success.
    EXPECT_CALL(*m_port, configGet(QString(QStringLiteral("never"))))
        .WillOnce(Return(testing::ByMove(ready(std::optional<QString>()))));

    const auto result = runTask(m_config.get(QStringLiteral("never")));

    ASSERT_TRUE(result.isSuccess());
    EXPECT_EQ(result.success()->value(), std::nullopt);
    EXPECT_TRUE(m_log.records().empty());
}

TEST_F(ConfigServiceTest, ASuccessfulSetLogsTheKeyButNeverTheValue)
{
    EXPECT_CALL(*m_port, configSet(QString(QStringLiteral("close_behavior")), QString(QStringLiteral("tray"))))
        .WillOnce(Return(testing::ByMove(readyVoid())));

    EXPECT_TRUE(runTask(m_config.set(QStringLiteral("close_behavior"), QStringLiteral("tray"))).isSuccess());

    // Only the key is in the line; the value "tray" must never reach the log.
    EXPECT_THAT(m_log.lines(QStringLiteral("config")), testing::ElementsAre(QStringLiteral("INFO set close_behavior")));
}

TEST_F(ConfigServiceTest, AFailedSetLogsOneWarningAndNoInfoLine)
{
    // Any key and value match; the port fails with code INTERNAL_ERROR and message "disk full",
    // which the warning prints in that order after the key.
    EXPECT_CALL(*m_port, configSet(testing::_, testing::_))
        .WillOnce(Return(
            testing::ByMove(failingVoid(ApiError(QStringLiteral("INTERNAL_ERROR"), QStringLiteral("disk full"))))));

    const auto result = runTask(m_config.set(QStringLiteral("noteStyle"), QStringLiteral("detailed")));

    ASSERT_FALSE(result.isSuccess());
    // Only the warning: a failed set writes none of the INFO line a good set writes.
    EXPECT_THAT(m_log.lines(QStringLiteral("config")),
                testing::ElementsAre(QStringLiteral("WARN set noteStyle failed: INTERNAL_ERROR disk full")));
}

TEST_F(ConfigServiceTest, WorkTermsGoThroughTheirOwnOperations)
{
    // Non-ASCII terms check that the list reaches the port unchanged.
    const QList<QString> terms{QStringLiteral("需求评审"), QStringLiteral("OKR")};
    EXPECT_CALL(*m_port, setWorkBackground(terms)).WillOnce(Return(testing::ByMove(readyVoid())));
    // Two queued answers in order: the first call gets the terms, the second fails, matching the
    // two getWorkBackground calls below.
    EXPECT_CALL(*m_port, getWorkBackground())
        .WillOnce(Return(testing::ByMove(ready(std::optional<QList<QString>>(terms)))))
        .WillOnce(Return(testing::ByMove(failing<std::optional<QList<QString>>>(
            ApiError(QStringLiteral("NETWORK_ERROR"), QStringLiteral("离线"))))));

    EXPECT_TRUE(runTask(m_config.setWorkBackground(terms)).isSuccess());
    EXPECT_EQ(runTask(m_config.getWorkBackground()).success()->value(), terms);
    EXPECT_FALSE(runTask(m_config.getWorkBackground()).isSuccess());
    // The good set and the good get log nothing here; only the failed get writes its warning.
    EXPECT_THAT(m_log.lines(QStringLiteral("config")),
                testing::ElementsAre(QStringLiteral("WARN getWorkBackground failed: NETWORK_ERROR 离线")));
}

} // namespace
} // namespace cf

namespace cf {
namespace {

using test::failing;
using test::ready;
using test::readyVoid;
using test::runTask;
using testing::Return;

// One row: the text the port returns and the value each of the two bool settings should read from
// it.
struct StoredBool {
    std::optional<QString> stored;
    bool recordingEnabled;
    bool autoPauseEnabled;
};

class TypedSettingReadTest : public testing::TestWithParam<StoredBool> {
protected:
    test::LogCapture m_log;
    std::shared_ptr<MockSettingsPort> m_port = std::make_shared<MockSettingsPort>();
    ConfigService m_config{m_port};
};

// recording_enabled defaults off, auto_pause_enabled on: each unreadable
// text falls back to its own default.
TEST_P(TypedSettingReadTest, ABoolReadsTrueFalseOrItsDefault)
{
    const StoredBool row = GetParam();
    // Both keys get the same stored text, so one row checks a default-off and a default-on setting
    // at once.
    EXPECT_CALL(*m_port, configGet(QString(QStringLiteral("recording_enabled"))))
        .WillOnce(Return(testing::ByMove(ready(row.stored))));
    EXPECT_CALL(*m_port, configGet(QString(QStringLiteral("auto_pause_enabled"))))
        .WillOnce(Return(testing::ByMove(ready(row.stored))));

    const Result<bool> recording = runTask(m_config.read(settings::recordingEnabled));
    const Result<bool> autoPause = runTask(m_config.read(settings::autoPauseEnabled));

    ASSERT_TRUE(recording.isSuccess());
    ASSERT_TRUE(autoPause.isSuccess());
    EXPECT_EQ(recording.success()->value(), row.recordingEnabled);
    EXPECT_EQ(autoPause.success()->value(), row.autoPauseEnabled);
}

// Row {"TRUE", false, true}: the text is not exactly "true" or "false", so recording keeps false
// and auto-pause keeps true; an empty QString behaves the same way.
INSTANTIATE_TEST_SUITE_P(StoredTexts, TypedSettingReadTest,
                         testing::Values(StoredBool{std::nullopt, false, true},
                                         StoredBool{QStringLiteral("true"), true, true},
                                         StoredBool{QStringLiteral("false"), false, false},
                                         StoredBool{QStringLiteral("TRUE"), false, true},
                                         StoredBool{QString(), false, true}));

TEST(TypedSettingTest, ValuesFallBackToTheirDefaultsAndFormatAsStored)
{
    EXPECT_EQ(settings::autoPauseMinutes.valueOf(QStringLiteral("45")), 45);
    // "x" does not parse as a number, so autoPauseMinutes falls back to its default of 30.
    EXPECT_EQ(settings::autoPauseMinutes.valueOf(QStringLiteral("x")), 30);
    EXPECT_EQ(settings::pauseTimeoutMinutes.valueOf(std::nullopt), 150);
    EXPECT_EQ(settings::closeBehavior.valueOf(QStringLiteral("tray")), CloseBehavior::tray);
    EXPECT_EQ(settings::closeBehavior.valueOf(QStringLiteral("exit")), CloseBehavior::exit);
    // "window" is none of the known choices, so it maps to CloseBehavior::ask.
    EXPECT_EQ(settings::closeBehavior.valueOf(QStringLiteral("window")), CloseBehavior::ask);
    EXPECT_EQ(settings::closeBehavior.format(CloseBehavior::tray), QStringLiteral("tray"));
    EXPECT_EQ(settings::trayHintShown.format(true), QStringLiteral("true"));
    EXPECT_EQ(settings::pauseTimeoutMinutes.format(90), QStringLiteral("90"));
    EXPECT_EQ(settings::deviceId.valueOf(std::nullopt), QString());
}

TEST(TypedSettingTest, AFailedReadIsAFailNotTheDefault)
{
    test::LogCapture log;
    const auto port = std::make_shared<MockSettingsPort>();
    const ConfigService config(port);
    // The port failing must come back as a failed Result, not as the setting's default of ask.
    EXPECT_CALL(*port, configGet(QString(QStringLiteral("close_behavior"))))
        .WillOnce(Return(testing::ByMove(
            failing<std::optional<QString>>(ApiError(QStringLiteral("INTERNAL_ERROR"), QStringLiteral("locked"))))));

    EXPECT_FALSE(runTask(config.read(settings::closeBehavior)).isSuccess());
}

TEST(TypedSettingTest, AWriteStoresTheFormattedValueUnderTheKey)
{
    test::LogCapture log;
    const auto port = std::make_shared<MockSettingsPort>();
    const ConfigService config(port);
    // 60 is expected at the port as the text "60" under auto_pause_minutes.
    EXPECT_CALL(*port, configSet(QString(QStringLiteral("auto_pause_minutes")), QString(QStringLiteral("60"))))
        .WillOnce(Return(testing::ByMove(readyVoid())));

    EXPECT_TRUE(runTask(config.write(settings::autoPauseMinutes, 60)).isSuccess());
}

} // namespace
} // namespace cf
