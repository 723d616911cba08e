// The preferences' value, the controller's setters and the read rules of
// the stored forms.

#include <optional>
#include <ostream>

#include <gtest/gtest.h>

#include <QSet>
#include <QString>

#include "core/fake_accounts_store.h"
#include "core/port_override.h"
#include "core/providers/per_account_providers.h"
#include "features/settings/logic/settings_controller.h"
#include "native/generated/mock_area_ports.h"
#include "platform/state/provider_container.h"

namespace cf {
namespace {

// One row of the read-rule table: a stored key, its text (nullopt stands for no stored value), the
// state the controller starts in and the state expected after the value is applied. The name is
// used both as the test's name and in failure output.
struct ReadCase {
    const char* name;
    const char* key;
    std::optional<QString> stored;
    // The controller's state before the value is applied.
    SettingsViewState before;
    SettingsViewState expected;
};

// Takes a plain function pointer, which captureless lambdas convert to, and returns the defaults
// with that one change, so each row spells out only the field it differs in.
SettingsViewState with(void (*change)(SettingsViewState&))
{
    SettingsViewState state;
    change(state);
    return state;
}

// Lets gtest print a failing row by its name instead of dumping its bytes.
void PrintTo(const ReadCase& row, std::ostream* out)
{
    *out << row.name;
}

class StoredSettingReadTest : public testing::TestWithParam<ReadCase> {};

TEST_P(StoredSettingReadTest, AppliesTheKeysReadRule)
{
    const ReadCase& row = GetParam();
    // Only five fields can be set here, so a row's before state must differ from the defaults only
    // in those fields; the assertion below fails the row otherwise.
    SettingsController controller;
    // Move the controller to the case's starting state through its setters.
    controller.set(settings::noteStyle, row.before.noteStyle);
    controller.set(settings::autoPauseMinutes, row.before.autoPauseMinutes);
    controller.set(settings::closeBehavior, row.before.closeBehavior);
    controller.set(settings::recordingEnabled, row.before.recordingEnabled);
    controller.set(settings::asrLanguage, row.before.asrLanguage);
    ASSERT_EQ(controller.state(), row.before);

    // The key is passed as text, so a wrong key in a row simply applies no rule and leaves the
    // state unchanged.
    applyStoredSetting(controller, QString::fromLatin1(row.key), row.stored);
    EXPECT_EQ(controller.state(), row.expected) << controller.state().toString().toStdString();
}

// Used as start and as result in the rows where the text leaves the field alone or sets it back to
// its default, for example "abc" for auto_pause_minutes keeping 30.
const SettingsViewState kDefaults{};

// The rules the rows fix: auto_pause_minutes is clamped to 5..120 (3 gives 5, 500 gives 120) and
// pause_timeout_minutes to 30..240 (10 gives 30, 999 gives 240), while text that is not a number,
// or no value, keeps the current minutes. auto_pause_enabled is false only for exactly "false".
// recording_enabled is true only for exactly "true", and no value makes it false. close_behavior
// must match in case ("TRAY" gives ask). asr_language falls back to zhEn. noteStyle takes
// "detailed", and anything else keeps the current style.
INSTANTIATE_TEST_SUITE_P(
    ReadRules, StoredSettingReadTest,
    testing::Values(
        ReadCase{"AutoPause3Gives5", "auto_pause_minutes", QStringLiteral("3"), kDefaults,
                 with([](SettingsViewState& s) { s.autoPauseMinutes = 5; })},
        ReadCase{"AutoPause500Gives120", "auto_pause_minutes", QStringLiteral("500"), kDefaults,
                 with([](SettingsViewState& s) { s.autoPauseMinutes = 120; })},
        ReadCase{"AutoPauseNoNumberKeeps30", "auto_pause_minutes", QStringLiteral("abc"), kDefaults, kDefaults},
        ReadCase{"AutoPauseNoValueKeeps", "auto_pause_minutes", std::nullopt,
                 with([](SettingsViewState& s) { s.autoPauseMinutes = 45; }),
                 with([](SettingsViewState& s) { s.autoPauseMinutes = 45; })},
        ReadCase{"AutoPause45Stays", "auto_pause_minutes", QStringLiteral("45"), kDefaults,
                 with([](SettingsViewState& s) { s.autoPauseMinutes = 45; })},
        ReadCase{"PauseTimeout10Gives30", "pause_timeout_minutes", QStringLiteral("10"), kDefaults,
                 with([](SettingsViewState& s) { s.pauseTimeoutMinutes = 30; })},
        ReadCase{"PauseTimeout999Gives240", "pause_timeout_minutes", QStringLiteral("999"), kDefaults,
                 with([](SettingsViewState& s) { s.pauseTimeoutMinutes = 240; })},
        ReadCase{"PauseTimeoutNoNumberKeeps", "pause_timeout_minutes", QStringLiteral("1.5h"), kDefaults, kDefaults},
        ReadCase{"AutoPauseEnabledAnyTextButFalseIsTrue", "auto_pause_enabled", QStringLiteral("FALSE"),
                 kDefaults, kDefaults},
        ReadCase{"AutoPauseEnabledFalse", "auto_pause_enabled", QStringLiteral("false"), kDefaults,
                 with([](SettingsViewState& s) { s.autoPauseEnabled = false; })},
        ReadCase{"AutoPauseEnabledNoValueIsTrue", "auto_pause_enabled", std::nullopt, kDefaults, kDefaults},
        ReadCase{"RecordingTrue", "recording_enabled", QStringLiteral("true"), kDefaults,
                 with([](SettingsViewState& s) { s.recordingEnabled = true; })},
        ReadCase{"RecordingCapitalTrueIsFalse", "recording_enabled", QStringLiteral("TRUE"),
                 with([](SettingsViewState& s) { s.recordingEnabled = true; }), kDefaults},
        ReadCase{"RecordingNoValueIsFalse", "recording_enabled", std::nullopt,
                 with([](SettingsViewState& s) { s.recordingEnabled = true; }), kDefaults},
        ReadCase{"CloseTray", "close_behavior", QStringLiteral("tray"), kDefaults,
                 with([](SettingsViewState& s) { s.closeBehavior = CloseBehavior::tray; })},
        ReadCase{"CloseExit", "close_behavior", QStringLiteral("exit"), kDefaults,
                 with([](SettingsViewState& s) { s.closeBehavior = CloseBehavior::exit; })},
        ReadCase{"CloseCapitalTrayIsAsk", "close_behavior", QStringLiteral("TRAY"),
                 with([](SettingsViewState& s) { s.closeBehavior = CloseBehavior::exit; }), kDefaults},
        ReadCase{"CloseNoValueKeeps", "close_behavior", std::nullopt,
                 with([](SettingsViewState& s) { s.closeBehavior = CloseBehavior::tray; }),
                 with([](SettingsViewState& s) { s.closeBehavior = CloseBehavior::tray; })},
        ReadCase{"AsrCapitalEnIsZhEn", "asr_language", QStringLiteral("EN"),
                 with([](SettingsViewState& s) { s.asrLanguage = AsrLanguage::ko; }), kDefaults},
        ReadCase{"AsrYueEn", "asr_language", QStringLiteral("yue-en"), kDefaults,
                 with([](SettingsViewState& s) { s.asrLanguage = AsrLanguage::yueEn; })},
        ReadCase{"AsrNoValueIsZhEn", "asr_language", std::nullopt,
                 with([](SettingsViewState& s) { s.asrLanguage = AsrLanguage::ja; }), kDefaults},
        ReadCase{"NoteDetailed", "noteStyle", QStringLiteral("detailed"), kDefaults,
                 with([](SettingsViewState& s) { s.noteStyle = NoteStyle::detailed; })},
        ReadCase{"NoteConciseKeepsDetailed", "noteStyle", QStringLiteral("concise"),
                 with([](SettingsViewState& s) { s.noteStyle = NoteStyle::detailed; }),
                 with([](SettingsViewState& s) { s.noteStyle = NoteStyle::detailed; })},
        ReadCase{"NoteNoValueKeeps", "noteStyle", std::nullopt,
                 with([](SettingsViewState& s) { s.noteStyle = NoteStyle::detailed; }),
                 with([](SettingsViewState& s) { s.noteStyle = NoteStyle::detailed; })}),
    [](const testing::TestParamInfo<ReadCase>& row) { return std::string(row.param.name); });

// The same requested minutes go to both setters, with the value each one is expected to keep.
struct ClampCase {
    int requested;
    int autoPause;
    int pauseTimeout;
};

void PrintTo(const ClampCase& row, std::ostream* out)
{
    *out << row.requested;
}

class MinutesClampTest : public testing::TestWithParam<ClampCase> {};

// Setting both from one number shows that the two ranges differ.
TEST_P(MinutesClampTest, SettersClampToTheirRanges)
{
    SettingsController controller;
    controller.set(settings::autoPauseMinutes, GetParam().requested);
    controller.set(settings::pauseTimeoutMinutes, GetParam().requested);
    EXPECT_EQ(controller.state().autoPauseMinutes, GetParam().autoPause);
    EXPECT_EQ(controller.state().pauseTimeoutMinutes, GetParam().pauseTimeout);
}

// Auto pause stays within 5..120 and the pause timeout within 30..240; for example 121 gives 120
// and 121, and -1 gives 5 and 30.
INSTANTIATE_TEST_SUITE_P(Ranges, MinutesClampTest,
                         testing::Values(ClampCase{-1, 5, 30}, ClampCase{4, 5, 30}, ClampCase{5, 5, 30},
                                         ClampCase{29, 29, 30}, ClampCase{120, 120, 120},
                                         ClampCase{121, 120, 121}, ClampCase{240, 120, 240},
                                         ClampCase{241, 120, 240}));

// The text form lists all nine fields in declaration order and writes enum values with their type
// name, as in NoteStyle.detailed.
TEST(SettingsViewStateTest, TextFormNamesEveryFieldWithItsTypeName)
{
    EXPECT_EQ(kDefaultSettingsViewState.toString(),
              QStringLiteral("SettingsViewState(noteStyle: NoteStyle.concise, recordingEnabled: false, "
                             "autoPauseEnabled: true, autoPauseMinutes: 30, pauseTimeoutMinutes: 150, "
                             "closeBehavior: CloseBehavior.ask, asrLanguage: AsrLanguage.zhEn, "
                             "cloudFeaturesEnabled: false, statsEnabled: false)"));
    SettingsViewState changed;
    changed.noteStyle = NoteStyle::detailed;
    changed.closeBehavior = CloseBehavior::tray;
    changed.asrLanguage = AsrLanguage::yueEn;
    changed.statsEnabled = true;
    EXPECT_EQ(changed.toString(),
              QStringLiteral("SettingsViewState(noteStyle: NoteStyle.detailed, recordingEnabled: false, "
                             "autoPauseEnabled: true, autoPauseMinutes: 30, pauseTimeoutMinutes: 150, "
                             "closeBehavior: CloseBehavior.tray, asrLanguage: AsrLanguage.yueEn, "
                             "cloudFeaturesEnabled: false, statsEnabled: true)"));
}

// Changing even one field makes the states unequal. The set gets three values but holds two,
// because a and a default state are equal and hash alike.
TEST(SettingsViewStateTest, EqualValuesHashAlikeAndEveryFieldCounts)
{
    SettingsViewState a;
    SettingsViewState b;
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    b.cloudFeaturesEnabled = true;
    EXPECT_NE(a, b);
    QSet<SettingsViewState> states{a, b, SettingsViewState{}};
    EXPECT_EQ(states.size(), 2);
}

// Each setter call publishes once, so two changes give a count of 2, and toggling twice brings
// recording back to false.
TEST(SettingsControllerTest, EachSetterReplacesOneFieldAndPublishes)
{
    SettingsController controller;
    int published = 0;
    QObject::connect(&controller, &ControllerBase::stateChanged, [&] { ++published; });
    controller.toggleRecordingEnabled();
    controller.setCloudFeaturesEnabled(true);
    SettingsViewState expected;
    expected.recordingEnabled = true;
    expected.cloudFeaturesEnabled = true;
    EXPECT_EQ(controller.state(), expected);
    EXPECT_EQ(published, 2);
    controller.toggleRecordingEnabled();
    EXPECT_FALSE(controller.state().recordingEnabled);
}

// These keys have no field in the view state, so setting them neither changes the state nor
// publishes.
TEST(SettingsControllerTest, ASettingThePageDoesNotHoldChangesNothing)
{
    SettingsController controller;
    int published = 0;
    QObject::connect(&controller, &ControllerBase::stateChanged, [&] { ++published; });
    controller.set(settings::onboarded, true);
    controller.set(settings::ragThinking, true);
    controller.set(settings::recordingConsent, true);
    EXPECT_EQ(controller.state(), kDefaultSettingsViewState);
    EXPECT_EQ(published, 0);
}

// Each language must read back from its own stored form, and the stored forms and labels must come
// out in the order the list gives.
TEST(AsrLanguageTest, StoredFormsAndLabelsInListOrder)
{
    QStringList values;
    QStringList labels;
    for (AsrLanguage language : allAsrLanguages()) {
        values << asrLanguageConfigValue(language);
        labels << asrLanguageLabel(language);
        EXPECT_EQ(asrLanguageFromConfig(asrLanguageConfigValue(language)), language);
    }
    EXPECT_EQ(values, QStringList({"zh-en", "zh", "en", "yue-en", "ko", "ja"}));
    EXPECT_EQ(labels, QStringList({"中英自由说", "中文", "英语", "粤语", "韩语", "日语"}));
}

// Only the seven stored keys are written, in the order storedSettingKeys gives, so the cloud and
// stats fields never appear; untouched fields are written with their defaults, such as 150.
TEST(StoredSettingTextTest, WritesTheStoredFormOfEachKey)
{
    SettingsViewState state;
    state.noteStyle = NoteStyle::detailed;
    state.autoPauseMinutes = 45;
    state.closeBehavior = CloseBehavior::exit;
    state.asrLanguage = AsrLanguage::yueEn;
    QStringList written;
    for (const QString& key : storedSettingKeys())
        written << key + QLatin1Char('=') + storedSettingText(state, key);
    EXPECT_EQ(written, QStringList({"noteStyle=detailed", "recording_enabled=false", "auto_pause_enabled=true",
                                    "auto_pause_minutes=45", "pause_timeout_minutes=150", "close_behavior=exit",
                                    "asr_language=yue-en"}));
}

// Clearing the per-account providers drops the changed controller, so the next read builds a new
// one that starts from the defaults.
TEST(SettingsControllerProviderTest, TheLogoutCleanUpGivesAFreshControllerWithTheDefaults)
{
    ProviderContainer container;
    // The controller follows the stored preferences, which need a core.
    test::usePort(container, std::make_shared<MockAreaPorts>());
    container.overrideWith(accountsStoreProvider,
                           [](Ref) -> std::shared_ptr<AccountsStore> { return std::make_shared<test::FakeAccountsStore>(); });
    container.controller(settingsControllerProvider)->set(settings::noteStyle, NoteStyle::detailed);
    invalidatePerAccount(container.ref());
    EXPECT_EQ(container.controller(settingsControllerProvider)->state(), kDefaultSettingsViewState);
}

} // namespace
} // namespace cf
