// The per-key writer of the stored preferences over a scripted port.

#include <memory>
#include <vector>

#include <gmock/gmock.h>

#include <QString>

#include "core/config/config_service.h"
#include "core/config/preferences_service.h"
#include "core/config/settings.h"
#include "core/ready_tasks.h"
#include "features/settings/logic/settings_writer.h"
#include "native/api_error.h"
#include "native/generated/mock_settings_port.h"
#include "platform/completer.h"

namespace cf {
namespace {

using testing::_;

// Tests SettingsWriter over a real PreferencesService and ConfigService that end at a mocked
// settings port. The fixture records every configSet that completes into m_written and every
// reported failure into m_failures, both as key/value pairs, so each test can compare whole
// ordered lists. The cases cover four behaviours. A write touches only its own key. Writes to one
// key queue behind a slow in-flight write while other keys go ahead. A failure reaches the handler
// with its key. A write still lands after the caller drops the writer.
struct Written {
    QString key;
    QString value;
    bool operator==(const Written&) const = default;
};

class SettingsWriterTest : public testing::Test {
protected:
    SettingsWriterTest()
    {
        // The default action records the pair and returns an already finished task, so any write
        // not overridden by a test lands before write() returns.
        ON_CALL(*m_port, configSet(_, _)).WillByDefault([this](const QString& key, const QString& value) {
            m_written.push_back({key, value});
            return test::readyVoid();
        });
        // Once a test adds EXPECT_CALLs for specific arguments, gmock would reject calls matching
        // none of them; this catch-all lets those other calls through. Newer expectations are
        // matched first, so a test's own EXPECT_CALLs still take precedence.
        EXPECT_CALL(*m_port, configSet(_, _)).Times(testing::AnyNumber());
    }

    // Each failure is stored as its key plus the exception's message, so failures compare like
    // writes, e.g. {"close_behavior", "disk full"}.
    SettingsWriter::FailureHandler recordFailures()
    {
        return [this](const QString& key, const CfException& error) { m_failures.push_back({key, error.message()}); };
    }

    std::shared_ptr<testing::NiceMock<MockSettingsPort>> m_port =
        std::make_shared<testing::NiceMock<MockSettingsPort>>();
    // The writer gets its own service chain over m_port, so every write it makes passes through
    // the recording default above.
    std::shared_ptr<SettingsWriter> m_writer =
        std::make_shared<SettingsWriter>(std::make_shared<PreferencesService>(std::make_shared<ConfigService>(m_port)));
    std::vector<Written> m_written;
    std::vector<Written> m_failures;
};

TEST_F(SettingsWriterTest, WritesOnlyTheKeyItIsGiven)
{
    m_writer->write(settings::closeBehavior, CloseBehavior::tray, recordFailures());
    EXPECT_EQ(m_written, (std::vector<Written>{{"close_behavior", "tray"}}));
    EXPECT_TRUE(m_writer->isIdle());
}

TEST_F(SettingsWriterTest, ANewerValueLandsAfterASlowOlderOneAndReplacesWaitingOnes)
{
    test::Completer<int> slow;
    testing::Sequence order;
    EXPECT_CALL(*m_port, configSet(QStringLiteral("auto_pause_minutes"), QStringLiteral("40")))
        .InSequence(order)
        .WillOnce([&](const QString& key, const QString& value) -> QCoro::Task<void> {
            co_await slow.task();
            m_written.push_back({key, value});
        });
    EXPECT_CALL(*m_port, configSet(QStringLiteral("auto_pause_minutes"), QStringLiteral("60"))).InSequence(order);
    // While 40 is still in flight, 50 is overtaken by 60, so the port must never see 50; only the
    // newest waiting value of a key is sent.
    EXPECT_CALL(*m_port, configSet(QStringLiteral("auto_pause_minutes"), QStringLiteral("50"))).Times(0);

    m_writer->write(settings::autoPauseMinutes, 40, recordFailures());
    m_writer->write(settings::autoPauseMinutes, 50, recordFailures());
    m_writer->write(settings::autoPauseMinutes, 60, recordFailures());
    // Another key does not wait for the slow one.
    m_writer->write(settings::noteStyle, NoteStyle::detailed, recordFailures());
    // Only noteStyle has landed so far: 40 is parked on the completer and 60 waits behind it.
    EXPECT_EQ(m_written, (std::vector<Written>{{"noteStyle", "detailed"}}));
    EXPECT_FALSE(m_writer->isIdle());

    // Completing the gate resumes the 40 write. The queued 60 then runs through the default
    // action, so both are recorded before complete() returns.
    slow.complete(0);
    EXPECT_EQ(m_written, (std::vector<Written>{{"noteStyle", "detailed"},
                                               {"auto_pause_minutes", "40"},
                                               {"auto_pause_minutes", "60"}}));
    EXPECT_TRUE(m_writer->isIdle());
    EXPECT_TRUE(m_failures.empty());
}

TEST_F(SettingsWriterTest, AFailedWriteIsReportedWithItsKeyAndTheNextOneStillRuns)
{
    EXPECT_CALL(*m_port, configSet(QStringLiteral("close_behavior"), _)).WillOnce([](const QString&, const QString&) {
        return test::failingVoid(ApiError(QStringLiteral("DB_ERROR"), QStringLiteral("disk full")));
    });
    m_writer->write(settings::closeBehavior, CloseBehavior::exit, recordFailures());
    m_writer->write(settings::asrLanguage, AsrLanguage::en, recordFailures());
    EXPECT_EQ(m_failures, (std::vector<Written>{{"close_behavior", "disk full"}}));
    // The close_behavior failure does not block the next key, which is still written.
    EXPECT_EQ(m_written, (std::vector<Written>{{"asr_language", "en"}}));
}

TEST_F(SettingsWriterTest, AWriteInFlightFinishesWhenTheCallerHasDroppedTheWriter)
{
    test::Completer<int> slow;
    EXPECT_CALL(*m_port, configSet(QStringLiteral("noteStyle"), _))
        .WillOnce([&](const QString& key, const QString& value) -> QCoro::Task<void> {
            co_await slow.task();
            m_written.push_back({key, value});
        });
    m_writer->write(settings::noteStyle, NoteStyle::detailed, recordFailures());
    // The fixture's pointer is released while the noteStyle write is suspended. The write must
    // still land once the gate opens below.
    m_writer.reset();
    slow.complete(0);
    EXPECT_EQ(m_written, (std::vector<Written>{{"noteStyle", "detailed"}}));
}

} // namespace
} // namespace cf
