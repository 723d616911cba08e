/*
 * Tests PreferencesService, which sits on a ConfigService over a mocked settings port and adds
 * typed reads, writes and change listeners. The fixture's NiceMock answers every configGet with
 * m_stored and records every configSet as "key=text" in m_written, so a test sets m_stored, runs a
 * coroutine with runTask and compares m_written. Listeners are registered per setting with a
 * QObject context; the tests show they are called when a write starts, even for a write that then
 * fails, and are no longer called once the context is destroyed. readAndShare passes a read value
 * on to listeners, but not over a write that landed while the read was pending.
 */
#include "core/config/preferences_service.h"

#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include <gmock/gmock.h>

#include <QObject>

#include "core/config/config_service.h"
#include "core/config/settings.h"
#include "core/ready_tasks.h"
#include "native/api_error.h"
#include "native/generated/mock_settings_port.h"
#include "platform/completer.h"
#include "support/run_task.h"

namespace cf {
namespace {

using test::failing;
using test::failingVoid;
using test::ready;
using test::readyVoid;
using test::runTask;
using testing::_;
using testing::NiceMock;

class PreferencesServiceTest : public testing::Test {
protected:
    PreferencesServiceTest()
    {
        // ON_CALL only sets defaults that tests may override; the lambda reads m_stored at call
        // time, so changing it between reads changes the answer.
        ON_CALL(*m_port, configGet(_)).WillByDefault([this](const QString&) { return ready(m_stored); });
        ON_CALL(*m_port, configSet(_, _)).WillByDefault([this](const QString& key, const QString& text) {
            m_written.push_back(key + QLatin1Char('=') + text);
            return readyVoid();
        });
    }

    // NiceMock keeps calls that have only an ON_CALL default from raising uninteresting-call
    // warnings.
    std::shared_ptr<NiceMock<MockSettingsPort>> m_port = std::make_shared<NiceMock<MockSettingsPort>>();
    PreferencesService m_preferences{std::make_shared<ConfigService>(m_port)};
    std::optional<QString> m_stored;
    std::vector<QString> m_written;
};

// Every flag: both stored forms read, "true"/"false" is what is written,
// and anything else falls back to the flag's own default.
struct FlagCase {
    const char* name;
    const Setting<bool>* setting;
    std::optional<QString> stored;
    // The value expected from stored, and also the value written back, so the write check hangs on
    // it too.
    bool read;
};

// Lets gtest print a row by its name instead of its raw bytes.
void PrintTo(const FlagCase& row, std::ostream* out)
{
    *out << row.name;
}

class FlagEncodingTest : public PreferencesServiceTest, public testing::WithParamInterface<FlagCase> {};

TEST_P(FlagEncodingTest, ReadsEitherFormAndWritesTrueOrFalse)
{
    const FlagCase& row = GetParam();
    m_stored = row.stored;

    const Result<bool> read = runTask(m_preferences.read(*row.setting));
    ASSERT_TRUE(read.isSuccess());
    EXPECT_EQ(read.success()->value(), row.read);

    // Writing back the value just read must leave exactly one line, for example
    // "recording_enabled=true".
    ASSERT_TRUE(runTask(m_preferences.write(*row.setting, row.read)).isSuccess());
    EXPECT_EQ(m_written, std::vector<QString>{row.setting->keyText() + QLatin1Char('=') +
                                              (row.read ? QStringLiteral("true") : QStringLiteral("false"))});
}

// "1" and "0" read as true and false, so AutoPauseZero gives false although that flag's default is
// true; "TRUE" and "off" are not taken and fall back.
INSTANTIATE_TEST_SUITE_P(
    Rows, FlagEncodingTest,
    testing::Values(FlagCase{"RecordingTrue", &settings::recordingEnabled, QStringLiteral("true"), true},
                    FlagCase{"RecordingOne", &settings::recordingEnabled, QStringLiteral("1"), true},
                    FlagCase{"RecordingZero", &settings::recordingEnabled, QStringLiteral("0"), false},
                    FlagCase{"RecordingOther", &settings::recordingEnabled, QStringLiteral("TRUE"), false},
                    FlagCase{"RecordingUnset", &settings::recordingEnabled, std::nullopt, false},
                    FlagCase{"AutoPauseFalse", &settings::autoPauseEnabled, QStringLiteral("false"), false},
                    FlagCase{"AutoPauseZero", &settings::autoPauseEnabled, QStringLiteral("0"), false},
                    FlagCase{"AutoPauseOne", &settings::autoPauseEnabled, QStringLiteral("1"), true},
                    FlagCase{"AutoPauseOther", &settings::autoPauseEnabled, QStringLiteral("off"), true},
                    FlagCase{"AutoPauseUnset", &settings::autoPauseEnabled, std::nullopt, true},
                    FlagCase{"ConsentOne", &settings::recordingConsent, QStringLiteral("1"), true},
                    FlagCase{"ConsentFalse", &settings::recordingConsent, QStringLiteral("false"), false},
                    FlagCase{"OnboardedOne", &settings::onboarded, QStringLiteral("1"), true},
                    FlagCase{"OnboardedEmpty", &settings::onboarded, QString(), false},
                    FlagCase{"TrayHintTrue", &settings::trayHintShown, QStringLiteral("true"), true},
                    FlagCase{"TrayHintZero", &settings::trayHintShown, QStringLiteral("0"), false}),
    [](const testing::TestParamInfo<FlagCase>& row) { return std::string(row.param.name); });

TEST(SharedSettingsTest, TheNoteStyleFallsBackToTheStyleTheCoreFallsBackTo)
{
    // The formatted default and the key must both equal the shared_settings constants for
    // noteStyle.
    EXPECT_EQ(settings::noteStyle.format(settings::noteStyle.defaultValue),
              QLatin1String(shared_settings::noteStyle.defaultValue));
    EXPECT_EQ(settings::noteStyle.keyText(), QLatin1String(shared_settings::noteStyle.key));
}

TEST_F(PreferencesServiceTest, TheTwoChoicesOfTheSettingsPageReadAndWriteTheirExactForms)
{
    m_stored = QStringLiteral("detailed");
    EXPECT_EQ(runTask(m_preferences.read(settings::noteStyle)).success()->value(), NoteStyle::detailed);
    // Case matters: "Detailed" is not a known form and falls back to concise.
    m_stored = QStringLiteral("Detailed");
    EXPECT_EQ(runTask(m_preferences.read(settings::noteStyle)).success()->value(), NoteStyle::concise);
    m_stored = QStringLiteral("yue-en");
    EXPECT_EQ(runTask(m_preferences.read(settings::asrLanguage)).success()->value(), AsrLanguage::yueEn);
    // "fr" is not a choice, so asrLanguage falls back to zhEn.
    m_stored = QStringLiteral("fr");
    EXPECT_EQ(runTask(m_preferences.read(settings::asrLanguage)).success()->value(), AsrLanguage::zhEn);

    ASSERT_TRUE(runTask(m_preferences.write(settings::noteStyle, NoteStyle::detailed)).isSuccess());
    ASSERT_TRUE(runTask(m_preferences.write(settings::asrLanguage, AsrLanguage::ja)).isSuccess());
    // NoteStyle::detailed is stored as "detailed" under noteStyle, and AsrLanguage::ja as "ja"
    // under asr_language.
    EXPECT_EQ(m_written, (std::vector<QString>{QStringLiteral("noteStyle=detailed"), QStringLiteral("asr_language=ja")}));
}

TEST_F(PreferencesServiceTest, ReadStoredTellsUnsetFromStored)
{
    // With m_stored empty the raw read is nullopt; "maybe" comes back as it is, with no parsing or
    // fallback.
    EXPECT_EQ(runTask(m_preferences.readStored(settings::recordingConsent)).success()->value(), std::nullopt);
    m_stored = QStringLiteral("maybe");
    EXPECT_EQ(runTask(m_preferences.readStored(settings::recordingConsent)).success()->value(),
              QStringLiteral("maybe"));
}

TEST_F(PreferencesServiceTest, ListenersHearEachWriteOfTheirSettingAsItStartsEvenOneThatFails)
{
    // Lets every other configSet through to the fixture default; gmock tries later expectations
    // first, so the next one takes recording_enabled=false.
    EXPECT_CALL(*m_port, configSet(_, _)).Times(testing::AnyNumber());
    EXPECT_CALL(*m_port, configSet(QStringLiteral("recording_enabled"), QStringLiteral("false")))
        .WillOnce([](const QString&, const QString&) {
            return failingVoid(ApiError(QStringLiteral("NETWORK_ERROR"), QStringLiteral("offline")));
        });
    std::vector<bool> heard;
    std::vector<NoteStyle> styles;
    {
        // The listeners live only as long as this object, which is destroyed at the closing brace.
        QObject context;
        m_preferences.listen<bool>(settings::recordingEnabled, &context,
                                   [&](const bool& enabled) { heard.push_back(enabled); });
        m_preferences.listen<NoteStyle>(settings::noteStyle, &context,
                                        [&](const NoteStyle& style) { styles.push_back(style); });

        m_stored = QStringLiteral("true");
        ASSERT_TRUE(runTask(m_preferences.read(settings::recordingEnabled)).isSuccess());
        EXPECT_TRUE(heard.empty()) << "a read changes nothing";

        // The task has not been run yet, but the listener has already heard true.
        QCoro::Task<Result<void>> writing = m_preferences.write(settings::recordingEnabled, true);
        EXPECT_EQ(heard, std::vector<bool>{true}) << "heard before the write ends";
        EXPECT_TRUE(runTask(std::move(writing)).isSuccess());
        // The port fails this write, yet its listener still heard false.
        EXPECT_FALSE(runTask(m_preferences.write(settings::recordingEnabled, false)).isSuccess());
        ASSERT_TRUE(runTask(m_preferences.write(settings::autoPauseEnabled, false)).isSuccess());
        ASSERT_TRUE(runTask(m_preferences.write(settings::noteStyle, NoteStyle::detailed)).isSuccess());
    }
    // true then false: both writes of recordingEnabled count, even the failed one; the read and
    // the writes of other settings do not.
    EXPECT_EQ(heard, (std::vector<bool>{true, false}));
    EXPECT_EQ(styles, std::vector<NoteStyle>{NoteStyle::detailed});

    // With the context gone its listener is dropped, so heard stays at two entries.
    ASSERT_TRUE(runTask(m_preferences.write(settings::recordingEnabled, true)).isSuccess());
    EXPECT_EQ(heard.size(), 2U) << "a listener goes with its context";
}

// A read shared with the listeners brings them in line with the store: a
// stored value in its written form, nothing when none is stored or the
// read failed.
struct ShareCase {
    const char* name;
    std::optional<QString> stored;
    bool readFails;
    std::vector<bool> heard;
};

void PrintTo(const ShareCase& row, std::ostream* out)
{
    *out << row.name;
}

class ReadAndShareTest : public PreferencesServiceTest, public testing::WithParamInterface<ShareCase> {};

TEST_P(ReadAndShareTest, TellsTheListenersWhatIsStored)
{
    const ShareCase& row = GetParam();
    m_stored = row.stored;
    if (row.readFails) {
        // Overrides the fixture default so every read fails.
        ON_CALL(*m_port, configGet(_)).WillByDefault([](const QString&) {
            return failing<std::optional<QString>>(ApiError(QStringLiteral("NETWORK_ERROR"), QStringLiteral("offline")));
        });
    }
    QObject context;
    std::vector<bool> heard;
    m_preferences.listen<bool>(settings::recordingEnabled, &context, [&](const bool& on) { heard.push_back(on); });

    const Result<bool> read = runTask(m_preferences.readAndShare(settings::recordingEnabled));

    EXPECT_EQ(read.isSuccess(), !row.readFails);
    EXPECT_EQ(heard, row.heard);
    EXPECT_TRUE(m_written.empty()) << "sharing writes nothing";
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ReadAndShareTest,
    testing::Values(ShareCase{"StoredTrue", QStringLiteral("true"), false, {true}},
                    ShareCase{"StoredOneInItsOldForm", QStringLiteral("1"), false, {true}},
                    ShareCase{"StoredFalse", QStringLiteral("false"), false, {false}},
                    ShareCase{"StoredOtherReadsAsTheDefault", QStringLiteral("maybe"), false, {false}},
                    ShareCase{"NoneStored", std::nullopt, false, {}},
                    ShareCase{"ReadFails", std::nullopt, true, {}}),
    [](const testing::TestParamInfo<ShareCase>& row) { return std::string(row.param.name); });

TEST_F(PreferencesServiceTest, AWriteThatOvertakesASharedReadStands)
{
    // Holds the read open so a write can finish while it waits.
    test::Completer<std::optional<QString>> stored;
    EXPECT_CALL(*m_port, configGet(QStringLiteral("recording_enabled"))).WillOnce([&stored](const QString&) {
        return stored.task();
    });
    QObject context;
    std::vector<bool> heard;
    m_preferences.listen<bool>(settings::recordingEnabled, &context, [&](const bool& on) { heard.push_back(on); });

    QCoro::Task<Result<bool>> reading = m_preferences.readAndShare(settings::recordingEnabled);
    // The write ends and tells listeners true while the read is still pending.
    ASSERT_TRUE(runTask(m_preferences.write(settings::recordingEnabled, true)).isSuccess());
    // Only now does the read get the older stored "false".
    stored.complete(QStringLiteral("false"));
    const Result<bool> read = runTask(std::move(reading));

    ASSERT_TRUE(read.isSuccess());
    EXPECT_FALSE(read.success()->value()) << "the reader gets what it read";
    EXPECT_EQ(heard, std::vector<bool>{true}) << "the older stored value is not told over the newer choice";
}

} // namespace
} // namespace cf
