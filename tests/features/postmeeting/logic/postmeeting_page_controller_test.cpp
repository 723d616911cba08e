/*
 * Tests for the post-meeting page controller: loading a meeting's note, generating it with a
 * cooldown, reacting to meeting-state events, editing and saving, the unsaved-edits guard, sharing
 * and exporting. Each test scripts the mocked ports (notes, meetings, transcript, settings) with
 * ON_CALL or EXPECT_CALL, drives the controller through the fixture's open(), build(), enter(),
 * settle(), runTask() and emitState(), then checks the controller's note() and state() and what
 * reached the fake host. The fake host records toasts, confirmations, navigation, dialogs and
 * clipboard writes. The fake clock fires timers when advanced. Gates hold a port call open, so
 * tests can act while a load or save is still in flight.
 */
#include "features/postmeeting/logic/postmeeting_page_controller.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <utility>
#include <vector>

#include <gmock/gmock.h>

#include <QFile>
#include <QTemporaryDir>

#include "core/config/settings.h"
#include "core/meetings/meetings_list_controller.h"
#include "core/session/import_failures.h"
#include "features/postmeeting/logic/postmeeting_page_fixture.h"
#include "features/postmeeting/logic/postmeeting_transcript_controller.h"

namespace cf {
namespace {

using namespace std::chrono_literals;
using test::apiError;
using test::failing;
using test::Gate;
using test::GateAwaiter;
using test::meetingRow;
using test::ready;
using test::readyVoid;
using test::runTask;
using testing::_;

// Suspends until the shared gate is released, then yields the given value. A port answer built
// with this stays pending, so a test can act mid-flight and later call release() and settle(). The
// gate is held by shared_ptr, so lambdas that copy it keep it alive for as long as the task.
template <typename T>
QCoro::Task<T> afterGate(std::shared_ptr<Gate> gate, T value)
{
    co_await GateAwaiter{*gate};
    co_return value;
}

// Void form of afterGate, used for port calls such as noteSave that return no value.
QCoro::Task<void> afterGateVoid(std::shared_ptr<Gate> gate)
{
    co_await GateAwaiter{*gate};
}

using PostMeetingControllerTest = test::PostMeetingControllerFixture;

// ---- load sequence ---------------------------------------------------------

struct LoadCase {
    const char* name;
    // Host window width set before the page opens. The rows show the breakpoint: at 1300 the side
    // panel opens, and at 1299 it stays closed.
    int windowWidth;
    // Applied to the ports before open(), so the ON_CALL defaults are in place when the load runs.
    std::function<void(test::PostMeetingPorts&)> script;
    bool loaded;
    std::optional<QString> errorMessage;
    bool hasNote;
    bool sidePanelOpen;
    bool generating;
    bool importing;
    // Expected sum of valid network-gap lengths in milliseconds.
    qint64 networkGapTotalMs;
    // Warning lines the load is expected to log, compared in order.
    std::vector<QString> warnings;
};

// Lets gtest print a row by its name in failure output instead of as raw bytes.
void PrintTo(const LoadCase& row, std::ostream* out)
{
    *out << row.name;
}

class PostMeetingLoad : public test::PostMeetingControllerFixture, public testing::WithParamInterface<LoadCase> {};

// Every row opens one page and compares the whole resulting state. A failing secondary query only
// degrades its own field and logs a warning; the other load steps still run.
TEST_P(PostMeetingLoad, RunsEveryStepAndDegradesTheSecondaryOnes)
{
    const LoadCase& row = GetParam();
    host.width = row.windowWidth;
    // The script adds defaults to these ports. The controller built by open() then meets the
    // scripted answers.
    test::PostMeetingPorts scripted = ports();
    row.script(scripted);
    PostMeetingPageController& controller = open();
    EXPECT_EQ(controller.note().loaded, row.loaded);
    EXPECT_EQ(controller.state().errorMessage, row.errorMessage);
    EXPECT_EQ(controller.state().hasNote, row.hasNote);
    EXPECT_EQ(controller.state().sidePanelOpen, row.sidePanelOpen);
    EXPECT_EQ(controller.state().generating, row.generating);
    EXPECT_EQ(controller.state().importing, row.importing);
    EXPECT_EQ(controller.state().networkGapTotalMs, row.networkGapTotalMs);
    // No row leaves the page busy once open() returns, including the row where the export fails.
    EXPECT_FALSE(controller.state().busy);
    EXPECT_EQ(warnings(), row.warnings);
}

// A plain std::runtime_error, not an ApiError, so rows can cover the non-API failure path
// alongside apiError().
const auto kThrowsOther = [] { return std::runtime_error("bridge gone"); };

// The last argument names each instance after its row, so a failure shows which case broke.
INSTANTIATE_TEST_SUITE_P(
    Table, PostMeetingLoad,
    testing::Values(
        LoadCase{"AllWellOnAWideWindow", 1300, [](auto&) {}, true, std::nullopt, true, true, false, false, 0, {}},
        LoadCase{"NarrowWindowKeepsThePanelClosed", 1299, [](auto&) {}, true, std::nullopt, true, false, false,
                 false, 0, {}},
        LoadCase{"NoNoteKeepsThePanelClosedWhateverTheWidth", 2000,
                 [](auto& p) { ON_CALL(p.notes, hasNote(_)).WillByDefault([](auto&) { return ready(false); }); }, true,
                 std::nullopt, false, false, false, false, 0, {}},
        LoadCase{"ExportFailsButTheOtherStepsRun", 1300,
                 [](auto& p) {
                     // Only the export fails. loaded stays false and the network error message is
                     // shown, yet isNoteGenerating is still asked and answers true, which proves
                     // the later steps still ran.
                     ON_CALL(p.notes, noteExport(_, _)).WillByDefault([](auto&, auto&) {
                         return failing<QString>(apiError());
                     });
                     ON_CALL(p.notes, isNoteGenerating(_)).WillByDefault([](auto&) { return ready(true); });
                 },
                 false, QStringLiteral("网络连接失败，请检查网络后重试"), true, true, true, false, 0, {}},
        LoadCase{"HasNoteThrowsOnAWideWindowOpensThePanel", 1300,
                 [](auto& p) {
                     // When hasNote throws, the page keeps its initial assumption that a note
                     // exists. On a 1300-wide window the panel therefore still opens, and only a
                     // warning is logged.
                     ON_CALL(p.notes, hasNote(_)).WillByDefault([](auto&) { return failing<bool>(kThrowsOther()); });
                 },
                 true, std::nullopt, true, true, false, false, 0, {QStringLiteral("WARN hasNote failed")}},
        LoadCase{"HasNoteThrowsOnANarrowWindow", 1299,
                 [](auto& p) {
                     // The same failure at width 1299: hasNote stays true, but the narrow window
                     // keeps the panel closed.
                     ON_CALL(p.notes, hasNote(_)).WillByDefault([](auto&) { return failing<bool>(apiError()); });
                 },
                 true, std::nullopt, true, false, false, false, 0, {QStringLiteral("WARN hasNote failed")}},
        LoadCase{"GeneratingAnswerSetsGenerating", 1300,
                 [](auto& p) { ON_CALL(p.notes, isNoteGenerating(_)).WillByDefault([](auto&) { return ready(true); }); },
                 true, std::nullopt, true, true, true, false, 0, {}},
        LoadCase{"GeneratingQueryThrows", 1300,
                 [](auto& p) {
                     // A failing generating query leaves generating false and logs a warning
                     // instead of surfacing an error.
                     ON_CALL(p.notes, isNoteGenerating(_)).WillByDefault([](auto&) { return failing<bool>(apiError()); });
                 },
                 true, std::nullopt, true, true, false, false, 0, {QStringLiteral("WARN isNoteGenerating failed")}},
        LoadCase{"ImportingMeeting", 1300,
                 [](auto& p) {
                     // Only the row whose id matches the page's meeting (m1) decides importing.
                     // The "other" row carries no status and is ignored.
                     ON_CALL(p.meetings, listMeetings()).WillByDefault([] {
                         return ready(QList<Meeting>{meetingRow(QStringLiteral("other"), QString()),
                                                     meetingRow(QStringLiteral("m1"), QString(),
                                                                MeetingStatus::importing)});
                     });
                 },
                 true, std::nullopt, true, true, false, true, 0, {}},
        LoadCase{"ListMeetingsThrows", 1300,
                 [](auto& p) {
                     // A failing meetings list degrades to importing false. The warning names that
                     // degradation.
                     ON_CALL(p.meetings, listMeetings()).WillByDefault([] { return failing<QList<Meeting>>(apiError()); });
                 },
                 true, std::nullopt, true, true, false, false, 0,
                 {QStringLiteral("WARN listMeetings failed (importing 查询降级)")}},
        LoadCase{"GapsWithoutLengthAreNotCounted", 1300,
                 [](auto& p) {
                     ON_CALL(p.transcript, getNetworkGaps(_)).WillByDefault([](auto&) {
                         // Only the first gap has positive length: 1000 - 0 = 1000. The gap
                         // 5000..5000 has zero length and 9000..8000 is reversed. Each of those
                         // two logs a warning and adds nothing, so the total is 1000.
                         return ready(QList<NetworkGap>{{QStringLiteral("m1"), 0, 1000},
                                                        {QStringLiteral("m1"), 5000, 5000},
                                                        {QStringLiteral("m1"), 9000, 8000}});
                     });
                 },
                 true, std::nullopt, true, true, false, false, 1000,
                 {QStringLiteral("WARN negative network gap window: 5000..5000"),
                  QStringLiteral("WARN negative network gap window: 9000..8000")}},
        LoadCase{"GapsQueryThrows", 1300,
                 [](auto& p) {
                     // A non-API failure of the gap query leaves the total at 0 with one warning.
                     ON_CALL(p.transcript, getNetworkGaps(_)).WillByDefault([](auto&) {
                         return failing<QList<NetworkGap>>(kThrowsOther());
                     });
                 },
                 true, std::nullopt, true, true, false, false, 0, {QStringLiteral("WARN getNetworkGaps failed")}}),
    [](const testing::TestParamInfo<LoadCase>& row) { return row.param.name; });

// Entering the page must drop a note left from an earlier page before the new export answers.
// Otherwise the old text would be shown under the new meeting.
TEST_F(PostMeetingControllerTest, EnteringClearsTheNoteOfAnEarlierPage)
{
    // Preloads the shared note state as an earlier page would have left it.
    note()->load(QStringLiteral("上一场会议的纪要"));
    const auto gate = std::make_shared<Gate>();
    // The export is held at the gate, so the checks below see the page mid-load.
    ON_CALL(*notes, noteExport(_, _)).WillByDefault([gate](auto&, auto&) { return afterGate(gate, QStringLiteral("本场")); });
    build().enter();
    // Right after enter() the old note is already unloaded and the page reports busy.
    EXPECT_FALSE(page->note().loaded);
    EXPECT_TRUE(page->state().busy);
    // Releasing the gate lets the export answer; settle() runs the rest of the load.
    gate->release();
    settle();
    EXPECT_EQ(page->note().content, QStringLiteral("本场"));
}

// Without a note the core exports the transcript: whichever way hasNote
// turns, the page never draws that text as the note.
TEST_F(PostMeetingControllerTest, TheExportedTranscriptIsNeverDrawnAsTheNote)
{
    const QString transcriptText = QStringLiteral("张三：今天先过一下上线计划");
    bool noteMade = false;
    // The lambda captures noteMade by reference, so flipping the flag later changes hasNote's
    // answer without re-scripting.
    ON_CALL(*notes, hasNote(_)).WillByDefault([&noteMade](auto&) { return ready(noteMade); });
    // The export returns the stored text. With no note, this is the transcript text the core hands
    // back.
    storedNote = transcriptText;
    PostMeetingPageController& controller = build();
    QStringList drawnAsNote;
    // Records every content shown while the page believes it has a note. The final check needs
    // this history because the content is later replaced.
    QObject::connect(&controller, &PostMeetingPageController::stateChanged, [&] {
        if (controller.note().loaded && controller.state().hasNote)
            drawnAsNote.append(controller.note().content);
    });
    // Before enter(), hasNote starts true, so the load must turn it false before the exported text
    // is loaded.
    ASSERT_TRUE(controller.state().hasNote) << "a fresh page takes a note for granted";
    controller.enter();
    settle();
    // The transcript text is loaded as content, but hasNote is false, so the page does not present
    // it as a note.
    EXPECT_FALSE(controller.state().hasNote);
    EXPECT_EQ(controller.note().content, transcriptText);

    // hasNote unanswered: the last answer stands.
    ON_CALL(*notes, hasNote(_)).WillByDefault([](auto&) { return failing<bool>(apiError()); });
    // A failed hasNote leaves the previous answer of false in place rather than reverting to the
    // initial true.
    runTask(controller.loadPage());
    EXPECT_FALSE(controller.state().hasNote);

    // Now a note exists and the store holds a real note, so the reload presents it.
    noteMade = true;
    ON_CALL(*notes, hasNote(_)).WillByDefault([&noteMade](auto&) { return ready(noteMade); });
    storedNote = QStringLiteral("# 会议纪要");
    runTask(controller.loadPage());
    EXPECT_TRUE(controller.state().hasNote);
    EXPECT_EQ(controller.note().content, QStringLiteral("# 会议纪要"));
    EXPECT_FALSE(drawnAsNote.contains(transcriptText)) << "the transcript was drawn as the note";
}

// Once the user opens or closes the side panel, later reloads stop applying the width-based
// default.
TEST_F(PostMeetingControllerTest, ATouchedSidePanelIsLeftAsTheUserSetIt)
{
    host.width = 2000;
    PostMeetingPageController& controller = open();
    ASSERT_TRUE(controller.state().sidePanelOpen);
    // The user closes the panel. The reload on a 2000-wide window would otherwise reopen it.
    controller.closeSidePanel();
    runTask(controller.loadPage());
    EXPECT_FALSE(controller.state().sidePanelOpen);
    // Toggling QA on a closed panel opens it on the QA view.
    controller.toggleQaPanel();
    EXPECT_TRUE(controller.state().sidePanelOpen);
    EXPECT_TRUE(controller.state().sidePanelShowsQa);
    // Toggling the transcript while QA is shown switches the view and keeps the panel open.
    // Toggling it again closes the panel.
    controller.toggleTranscriptPanel();
    EXPECT_FALSE(controller.state().sidePanelShowsQa);
    controller.toggleTranscriptPanel();
    EXPECT_FALSE(controller.state().sidePanelOpen);
}

// Switching meetings mid-load must reset per-meeting state and ignore the late answer for the
// first meeting.
TEST_F(PostMeetingControllerTest, AnotherMeetingDropsTheLateAnswersOfTheFirst)
{
    const auto gate = std::make_shared<Gate>();
    // m1's export waits on the gate, while m2's export answers at once.
    ON_CALL(*notes, noteExport(QStringLiteral("m1"), _)).WillByDefault([gate](auto&, auto&) {
        return afterGate(gate, QStringLiteral("m1 的纪要"));
    });
    ON_CALL(*notes, noteExport(QStringLiteral("m2"), _)).WillByDefault([](auto&, auto&) {
        return ready(QStringLiteral("m2 的纪要"));
    });
    build(QStringLiteral("m1")).enter();
    // Sets a cooldown and touches the panel on m1, so the checks after the switch can show both
    // were reset.
    page->startRegenCooldown();
    page->toggleQaPanel();
    page->setMeetingId(QStringLiteral("m2"));
    settle();
    EXPECT_EQ(page->note().content, QStringLiteral("m2 的纪要"));
    EXPECT_FALSE(page->state().regenCooldownUntil.has_value());
    EXPECT_FALSE(page->state().sidePanelTouched);
    EXPECT_FALSE(page->state().sidePanelShowsQa);
    // The transcript controller from the container is moved to the new meeting as well.
    EXPECT_EQ(container.controller(postMeetingTranscriptControllerProvider)->meetingId(), QStringLiteral("m2"))
        << "the transcript of the new meeting is loaded after its note";
    // m1's export now answers late. The checks below show that it neither overwrites m2's note nor
    // moves the transcript back.
    gate->release();
    settle();
    EXPECT_EQ(page->note().content, QStringLiteral("m2 的纪要"));
    EXPECT_EQ(container.controller(postMeetingTranscriptControllerProvider)->meetingId(), QStringLiteral("m2"));
}

TEST_F(PostMeetingControllerTest, MeetingTitleComesFromTheMeetingsList)
{
    // Replaces the meetings list with one whose m1 row carries a title, so the title lookup has
    // something to find.
    container.overrideWith(meetingsListProvider, [](Ref) {
        return std::make_shared<MeetingsListController>(MeetingsListController::ListMeetings([] {
            return ready(Result<QList<Meeting>>(Success<QList<Meeting>>(
                {meetingRow(QStringLiteral("m0"), QStringLiteral("别的会")), meetingRow(QStringLiteral("m1"), QStringLiteral("周会"))})));
        }));
    });
    PostMeetingPageController& controller = build();
    // Before any load, the title is the placeholder used for untitled meetings.
    EXPECT_EQ(controller.meetingTitle(), QStringLiteral("无标题会议"));
    int changes = 0;
    QObject::connect(&controller, &PostMeetingPageController::stateChanged, [&changes] { ++changes; });
    controller.enter();
    settle();
    // The page fetches the list itself on enter. The title shows even though nothing else fetched
    // the list first.
    EXPECT_EQ(controller.meetingTitle(), QStringLiteral("周会")) << "a page opened before any list fetches it";
    EXPECT_GT(changes, 0) << "the page redraws for the list";
}

// ---- generation and cooldown ----------------------------------------------

struct StyleCase {
    // Value stored in settings for the note style.
    const char* name;
    NoteStyle noteStyle;
    // Summary style that regenerateNote must receive for that setting.
    SummaryStyle sent;
};

void PrintTo(const StyleCase& row, std::ostream* out)
{
    *out << row.name;
}

class PostMeetingGenerationStyle : public test::PostMeetingControllerFixture,
                                   public testing::WithParamInterface<StyleCase> {};

TEST_P(PostMeetingGenerationStyle, FollowsTheNoteStyleSetting)
{
    // Answers the note-style key with the setting's own format() of the row's value, so the
    // controller parses what the settings layer writes.
    ON_CALL(*settingsPort, configGet(settings::noteStyle.keyText()))
        .WillByDefault([stored = settings::noteStyle.format(GetParam().noteStyle)](const QString&) {
            return ready(std::optional<QString>(stored));
        });
    PostMeetingPageController& controller = open();
    // regenerateNote must be called for m1 with exactly the mapped summary style.
    EXPECT_CALL(*notes, regenerateNote(QStringLiteral("m1"), std::optional<SummaryStyle>(GetParam().sent)));
    runTask(controller.generateNote());
}

// The concise setting maps to SummaryStyle::actionItems, and the detailed setting maps to
// SummaryStyle::detailed.
INSTANTIATE_TEST_SUITE_P(Table, PostMeetingGenerationStyle,
                         testing::Values(StyleCase{"Concise", NoteStyle::concise, SummaryStyle::actionItems},
                                         StyleCase{"Detailed", NoteStyle::detailed, SummaryStyle::detailed}),
                         [](const testing::TestParamInfo<StyleCase>& row) { return row.param.name; });

// When the style setting cannot be read, generation still goes ahead with actionItems, the same
// style that concise maps to.
TEST_F(PostMeetingControllerTest, AnUnreadableNoteStyleGeneratesInTheDefaultStyle)
{
    ON_CALL(*settingsPort, configGet(settings::noteStyle.keyText())).WillByDefault([](const QString&) {
        return failing<std::optional<QString>>(apiError());
    });
    PostMeetingPageController& controller = open();
    EXPECT_CALL(*notes, regenerateNote(QStringLiteral("m1"), std::optional<SummaryStyle>(SummaryStyle::actionItems)));
    runTask(controller.generateNote());
}

TEST_F(PostMeetingControllerTest, TheRecordingSettingIsReadAndFollowed)
{
    ON_CALL(*settingsPort, configGet(settings::recordingEnabled.keyText())).WillByDefault([](const QString&) {
        // The stored value "true" is what the page shows after it opens.
        return ready(std::optional<QString>(QStringLiteral("true")));
    });
    // Lets the configSet behind the preferences write succeed, so the write below reaches the
    // page.
    ON_CALL(*settingsPort, configSet(_, _)).WillByDefault([](const QString&, const QString&) { return readyVoid(); });
    PostMeetingPageController& controller = open();
    EXPECT_TRUE(controller.state().recordingEnabled) << "the stored value";

    int changes = 0;
    QObject::connect(&controller, &PostMeetingPageController::stateChanged, [&changes] { ++changes; });
    // The preferences service read from the same container the page was built from. A write
    // through it counts as a change made elsewhere.
    const std::shared_ptr<PreferencesService> preferences = container.read(preferencesServiceProvider);
    EXPECT_TRUE(runTask(preferences->write(settings::recordingEnabled, false)).isSuccess());
    EXPECT_FALSE(controller.state().recordingEnabled) << "a value written elsewhere";
    // A single write causes exactly one redraw, not one per field.
    EXPECT_EQ(changes, 1) << "the page redraws for it";
}

// A successful generation reloads the note and blocks another generation for 30 seconds.
TEST_F(PostMeetingControllerTest, GenerationReloadsAndStartsAThirtySecondCooldown)
{
    PostMeetingPageController& controller = open();
    // The reload after generation exports this text, which shows that the reload happened.
    storedNote = QStringLiteral("# 新纪要");
    runTask(controller.generateNote());
    EXPECT_EQ(controller.note().content, QStringLiteral("# 新纪要"));
    EXPECT_FALSE(controller.state().generating);
    EXPECT_TRUE(controller.inRegenCooldown());
    // At 29 s the cooldown still holds. The next 1 s reaches 30 s and ends it.
    clock.advance(29s);
    EXPECT_TRUE(controller.inRegenCooldown());
    clock.advance(1s);
    EXPECT_FALSE(controller.inRegenCooldown());
    // Once it has expired, the deadline is gone from the state, not merely in the past.
    EXPECT_FALSE(controller.state().regenCooldownUntil.has_value());
}

struct GenerationFailureCase {
    const char* name;
    // Builds the failing regenerateNote answer for the row.
    std::function<QCoro::Task<MeetingNote>()> answer;
    // Message the page must show for that failure.
    QString errorMessage;
    std::vector<QString> warnings;
    // Defaults to false, so only the row that sets it expects the cloud hint.
    bool needsCloud = false;
};

void PrintTo(const GenerationFailureCase& row, std::ostream* out)
{
    *out << row.name;
}

class PostMeetingGenerationFailure : public test::PostMeetingControllerFixture,
                                     public testing::WithParamInterface<GenerationFailureCase> {};

// A failed attempt cools down as a made one does, and its reason stays
// shown through a reload and after the cooldown, until the next attempt.
TEST_P(PostMeetingGenerationFailure, ShowsTheMessageThroughTheReloadAndCoolsDown)
{
    PostMeetingPageController& controller = open();
    // GetParam() is called inside the lambda when regenerateNote runs, so each row's answer is
    // built fresh.
    ON_CALL(*notes, regenerateNote(_, _)).WillByDefault([](auto&, auto&) { return GetParam().answer(); });
    // A failed generation must not reload the note, so no export may happen.
    EXPECT_CALL(*notes, noteExport(_, _)).Times(0);
    runTask(controller.generateNote());
    EXPECT_EQ(controller.state().errorMessage, GetParam().errorMessage);
    EXPECT_EQ(controller.state().generationNeedsCloud, GetParam().needsCloud);
    EXPECT_TRUE(controller.inRegenCooldown());
    EXPECT_FALSE(controller.state().generating);
    EXPECT_EQ(warnings(), GetParam().warnings);
    // Verifies the Times(0) expectation and then clears it, so the reload below may export again.
    testing::Mock::VerifyAndClearExpectations(notes.get());

    // A reload neither clears the failure message nor leaves the page busy.
    runTask(controller.loadPage());
    EXPECT_FALSE(controller.state().busy);
    EXPECT_EQ(controller.state().errorMessage, GetParam().errorMessage);
    // The failed attempt cools down like a successful one, ending exactly at 30 s.
    clock.advance(29s);
    EXPECT_TRUE(controller.inRegenCooldown());
    clock.advance(1s);
    EXPECT_FALSE(controller.inRegenCooldown());
    EXPECT_EQ(controller.state().errorMessage, GetParam().errorMessage);
    EXPECT_EQ(controller.state().generationNeedsCloud, GetParam().needsCloud);

    // The next attempt starts without it and, made, cools down.
    ON_CALL(*notes, regenerateNote(_, _)).WillByDefault([](auto&, auto&) { return ready(MeetingNote{}); });
    storedNote = QStringLiteral("# 新纪要");
    runTask(controller.generateNote());
    EXPECT_FALSE(controller.state().errorMessage.has_value());
    EXPECT_FALSE(controller.state().generationNeedsCloud);
    EXPECT_TRUE(controller.inRegenCooldown());
}

INSTANTIATE_TEST_SUITE_P(
    Table, PostMeetingGenerationFailure,
    testing::Values(GenerationFailureCase{"ApiError",
                                          [] { return failing<MeetingNote>(apiError("LLM_UPSTREAM_FAIL", "down")); },
                                          CfException(CfErrorCode::llmUpstreamFail, QString()).userMessage(),
                                          {}},
                    GenerationFailureCase{"OtherException",
                                          [] { return failing<MeetingNote>(std::runtime_error("bridge gone")); },
                                          QStringLiteral("生成失败，请重试"),
                                          {QStringLiteral("WARN regenerateNote failed (非 ApiError)")}},
                    GenerationFailureCase{"DiskFull",
                                          [] {
                                              // An INTERNAL_ERROR whose message is meant for the
                                              // user is shown word for word.
                                              return failing<MeetingNote>(apiError(
                                                  "INTERNAL_ERROR", "磁盘空间不足，无法保存。请释放磁盘空间后重试"));
                                          },
                                          QStringLiteral("磁盘空间不足，无法保存。请释放磁盘空间后重试"),
                                          {}},
                    GenerationFailureCase{"CloudOff",
                                          [] { return failing<MeetingNote>(apiError("CLOUD_DISABLED", "cloud off")); },
                                          QStringLiteral("云端功能已停用，可在「设置 → 云端功能」开启后使用"),
                                          {},
                                          true}),
    [](const testing::TestParamInfo<GenerationFailureCase>& row) { return row.param.name; });

// If the core still reports generating after regenerateNote returns, the page stays generating
// with its actions disabled until the ended event arrives.
TEST_F(PostMeetingControllerTest, GenerationTheCoreStillRunsKeepsGeneratingUntilTheEndedEvent)
{
    PostMeetingPageController& controller = open();
    ON_CALL(*notes, isNoteGenerating(_)).WillByDefault([](auto&) { return ready(true); });
    runTask(controller.generateNote());
    EXPECT_TRUE(controller.state().generating);
    EXPECT_TRUE(controller.actionsDisabled());
    ON_CALL(*notes, isNoteGenerating(_)).WillByDefault([](auto&) { return ready(false); });
    storedNote = QStringLiteral("# 生成完成");
    // The ended event for m1 makes the page ask again, get false, and reload the finished note.
    emitState(QStringLiteral("m1"), MeetingStateStatus::ended);
    EXPECT_FALSE(controller.state().generating);
    EXPECT_EQ(controller.note().content, QStringLiteral("# 生成完成"));
    EXPECT_FALSE(controller.actionsDisabled());
}

// While generating, the page asks again on a timer, so a missed ended event still ends the
// generating state.
TEST_F(PostMeetingControllerTest, ALostEndedEventIsMadeUpByAskingAgain)
{
    ON_CALL(*notes, isNoteGenerating(_)).WillByDefault([](auto&) { return ready(true); });
    PostMeetingPageController& controller = open();
    ASSERT_TRUE(controller.state().generating);
    // Two advances of 12 s each must trigger exactly two rechecks. Both answer true, so generating
    // stays.
    EXPECT_CALL(*notes, isNoteGenerating(_)).Times(2).WillRepeatedly([](auto&) { return ready(true); });
    clock.advance(12s);
    clock.advance(12s);
    settle();
    EXPECT_TRUE(controller.state().generating);
    testing::Mock::VerifyAndClearExpectations(notes.get());

    ON_CALL(*notes, isNoteGenerating(_)).WillByDefault([](auto&) { return ready(false); });
    storedNote = QStringLiteral("# 生成完成");
    // The third recheck, at 36 s, answers false. The page reloads the note and stops generating.
    clock.advance(12s);
    settle();
    EXPECT_FALSE(controller.state().generating);
    EXPECT_EQ(controller.note().content, QStringLiteral("# 生成完成"));
    // No timer is left once generation is over.
    EXPECT_EQ(clock.pending(), 0u) << "no recheck once the generation is over";
}

TEST_F(PostMeetingControllerTest, RecheckIntervalIsBetweenTenAndFifteenSeconds)
{
    // The 12 s steps used above sit inside this allowed range.
    EXPECT_GE(PostMeetingPageController::kGeneratingRecheck, 10s);
    EXPECT_LE(PostMeetingPageController::kGeneratingRecheck, 15s);
}

// ---- meeting-state events --------------------------------------------------

TEST_F(PostMeetingControllerTest, GeneratingEventsOfThisMeetingOnlyDisableTheActions)
{
    // Generating events for other meetings are ignored. Only m1's event flips generating and
    // disables the actions.
    PostMeetingPageController& controller = open();
    emitState(QStringLiteral("other"), MeetingStateStatus::generating);
    EXPECT_FALSE(controller.state().generating);
    emitState(QStringLiteral("m1"), MeetingStateStatus::generating);
    EXPECT_TRUE(controller.state().generating);
    EXPECT_TRUE(controller.actionsDisabled());
}

// The generation the core runs by itself after an end has no caller to
// fail: its ended event says why it made no note, and only a text the user
// is told counts as that (the end's own message is none).
TEST_F(PostMeetingControllerTest, TheEndedEventOfAGenerationSaysWhyItMadeNoNote)
{
    // A text meant for the user, used as the reason carried by the ended event.
    const QString diskFull = QStringLiteral("磁盘空间不足，无法保存。请释放磁盘空间后重试");
    PostMeetingPageController& controller = open();
    emitState(QStringLiteral("m1"), MeetingStateStatus::generating);
    ASSERT_TRUE(controller.state().generating);
    // The ended event's text becomes the page's error, without the cloud flag.
    emitState(QStringLiteral("m1"), MeetingStateStatus::ended, diskFull);
    EXPECT_FALSE(controller.state().generating);
    EXPECT_EQ(controller.state().errorMessage, std::optional<QString>(diskFull));
    EXPECT_FALSE(controller.state().generationNeedsCloud);
    runTask(controller.loadPage());
    EXPECT_EQ(controller.state().errorMessage, std::optional<QString>(diskFull)) << "kept through a reload";
    // A generation the core started on its own gives the page no cooldown.
    EXPECT_FALSE(controller.inRegenCooldown()) << "the page asked for nothing";

    // The next attempt, the core's own, takes it away; its end without a
    // failure keeps it away.
    emitState(QStringLiteral("m1"), MeetingStateStatus::generating);
    // A new generating event clears the old reason.
    EXPECT_FALSE(controller.state().errorMessage.has_value());
    // This ended event carries a text, but it is not a generation-failure reason, so no error
    // returns.
    emitState(QStringLiteral("m1"), MeetingStateStatus::ended, QStringLiteral("会议暂停时间过长，已自动结束"));
    EXPECT_FALSE(controller.state().errorMessage.has_value());
}

// Asked for while the core generates (the page had not heard of it yet),
// the generation is refused; the note that generation makes takes the
// refusal away, whichever of its events comes first.
TEST_F(PostMeetingControllerTest, ARefusalGoesWithTheGenerationThatRan)
{
    const QString refused = QStringLiteral("纪要正在生成中，请稍候");
    // Runs the same scenario twice, once with the generating event before the refusal and once
    // after it.
    for (const bool generatingHeardFirst : {true, false}) {
        SCOPED_TRACE(generatingHeardFirst ? "generating heard first" : "refusal first");
        // Before the core's run there is no note, and regenerateNote is refused with a user-facing
        // text.
        ON_CALL(*notes, hasNote(_)).WillByDefault([](const QString&) { return ready(false); });
        ON_CALL(*notes, regenerateNote(_, _)).WillByDefault([refused](auto&, auto&) {
            return failing<MeetingNote>(ApiError(QStringLiteral("INTERNAL_ERROR"), refused));
        });
        // Not generating at open, so the page's own generateNote goes ahead and meets the refusal.
        ON_CALL(*notes, isNoteGenerating(_)).WillByDefault([](auto&) { return ready(false); });
        PostMeetingPageController& controller = open();
        // The core starts generating; its event may come before or after the refusal.
        ON_CALL(*notes, isNoteGenerating(_)).WillByDefault([](auto&) { return ready(true); });
        if (generatingHeardFirst)
            emitState(QStringLiteral("m1"), MeetingStateStatus::generating);
        runTask(controller.generateNote());
        // The refusal is shown, whichever order the events came in.
        EXPECT_EQ(controller.state().errorMessage, std::optional<QString>(refused));
        if (!generatingHeardFirst)
            emitState(QStringLiteral("m1"), MeetingStateStatus::generating);

        ON_CALL(*notes, isNoteGenerating(_)).WillByDefault([](auto&) { return ready(false); });
        ON_CALL(*notes, hasNote(_)).WillByDefault([](const QString&) { return ready(true); });
        storedNote = QStringLiteral("# 那场生成的纪要");
        // The ended event of the core's run reloads. The note exists now, and the refusal is
        // cleared with it.
        emitState(QStringLiteral("m1"), MeetingStateStatus::ended);
        EXPECT_TRUE(controller.state().hasNote);
        EXPECT_EQ(controller.note().content, QStringLiteral("# 那场生成的纪要"));
        EXPECT_FALSE(controller.state().errorMessage.has_value());
    }
}

// An import ends either with an aborted event, which shows its reason or a default message, or
// with an ended event, which reloads the note.
TEST_F(PostMeetingControllerTest, ImportEndsWithAReloadOrAnAbortMessage)
{
    ON_CALL(*meetings, listMeetings()).WillByDefault([] {
        return ready(QList<Meeting>{meetingRow(QStringLiteral("m1"), QString(), MeetingStatus::importing)});
    });
    PostMeetingPageController& controller = open();
    ASSERT_TRUE(controller.state().importing);
    // An aborted event without text stops importing and shows the default failure text.
    emitState(QStringLiteral("m1"), MeetingStateStatus::aborted);
    EXPECT_FALSE(controller.state().importing);
    EXPECT_EQ(controller.state().errorMessage, QStringLiteral("转写失败"));

    // Each reload re-reads the list, which still says importing, so the next aborted event applies
    // again.
    runTask(controller.loadPage());
    // An aborted event with text shows that text instead of the default.
    emitState(QStringLiteral("m1"), MeetingStateStatus::aborted, QStringLiteral("文件损坏"));
    EXPECT_EQ(controller.state().errorMessage, QStringLiteral("文件损坏"));

    runTask(controller.loadPage());
    // The list now reports m1 as ended, so the reload after the ended event no longer sees an
    // import.
    ON_CALL(*meetings, listMeetings()).WillByDefault([] {
        return ready(QList<Meeting>{meetingRow(QStringLiteral("m1"), QString(), MeetingStatus::ended)});
    });
    storedNote = QStringLiteral("# 导入的纪要");
    emitState(QStringLiteral("m1"), MeetingStateStatus::ended);
    EXPECT_FALSE(controller.state().importing);
    EXPECT_EQ(controller.note().content, QStringLiteral("# 导入的纪要"));
}

TEST_F(PostMeetingControllerTest, AFailedImportShowsItsReasonAndOffersNoNote)
{
    // An aborted meeting whose source is imported is what the page treats as a failed import.
    Meeting failed = meetingRow(QStringLiteral("m1"), QStringLiteral("静音.wav"), MeetingStatus::aborted);
    failed.source = QStringLiteral("imported");
    ON_CALL(*meetings, listMeetings()).WillByDefault([failed] { return ready(QList<Meeting>{failed}); });
    struct Case {
        const char* name;
        std::optional<QString> heard;
        QString shown;
    };
    const std::vector<Case> cases{
        {"no reason heard", std::nullopt, QStringLiteral("导入未能完成，请重新导入该文件")},
        {"reason heard this run", QStringLiteral("导入在应用退出时中断，请重新导入"),
         QStringLiteral("导入在应用退出时中断，请重新导入")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Records an abort reason in the shared import-failure store before the page opens, as if
        // heard earlier in this run.
        if (c.heard)
            container.read(importFailureReasonsProvider)
                ->note(MeetingState{QStringLiteral("m1"), MeetingStateStatus::aborted, false, c.heard, false});
        PostMeetingPageController& controller = open();
        // Without a recorded reason the page shows the fallback text. With one, it shows the
        // recorded text.
        EXPECT_EQ(controller.state().importFailure, std::optional<QString>(c.shown));
        // A failed import shows only the body, with the note actions disabled.
        EXPECT_TRUE(controller.showsBodyAlone());
        EXPECT_TRUE(controller.actionsDisabled());
    }
}

// An aborted event for a meeting that is importing turns straight into a failed import, showing
// the event's text.
TEST_F(PostMeetingControllerTest, AnImportAbortedWhileShownBecomesAFailedImport)
{
    ON_CALL(*meetings, listMeetings()).WillByDefault([] {
        return ready(QList<Meeting>{meetingRow(QStringLiteral("m1"), QString(), MeetingStatus::importing)});
    });
    PostMeetingPageController& controller = open();
    emitState(QStringLiteral("m1"), MeetingStateStatus::aborted, QStringLiteral("未检测到语音"));
    EXPECT_EQ(controller.state().importFailure, std::optional<QString>(QStringLiteral("未检测到语音")));
    EXPECT_TRUE(controller.showsBodyAlone());
}

TEST_F(PostMeetingControllerTest, AFailedImportIsImportedAgainOrDeleted)
{
    PostMeetingPageController& controller = open();
    // Re-importing only navigates to the import route.
    controller.goToImport();
    EXPECT_EQ(host.locations, std::vector<QString>{QStringLiteral("/importing")});

    host.locations.clear();
    EXPECT_CALL(*meetings, deleteMeeting(QString(QStringLiteral("m1")))).Times(0);
    // A dismissed confirmation (nullopt) deletes nothing and navigates nowhere.
    host.confirmAnswer = std::nullopt;
    runTask(controller.deleteFailedImport());
    EXPECT_TRUE(host.locations.empty());
    // Verifies that no deletion happened, then clears the expectation for the confirmed case.
    testing::Mock::VerifyAndClearExpectations(meetings.get());

    host.confirmAnswer = true;
    // A confirmed deletion removes m1 once, returns to the meetings list, and leaves the page not
    // busy.
    EXPECT_CALL(*meetings, deleteMeeting(QString(QStringLiteral("m1")))).WillOnce([](const QString&) { return readyVoid(); });
    runTask(controller.deleteFailedImport());
    EXPECT_EQ(host.locations, std::vector<QString>{QStringLiteral("/meetings")});
    EXPECT_FALSE(controller.state().busy);
}

// Pages are built before the core is open (the route test builds them all).
TEST_F(PostMeetingControllerTest, APageComposedBeforeTheCoreOpensAndEachFlowFailsAsTheCoreCannotBeHad)
{
    // A container with no core registered, standing in for the moment before the core opens.
    ProviderContainer withoutCore;
    host.confirmAnswer = true;
    std::unique_ptr<PostMeetingPageController> early;
    // Composing the page must not throw without a core. Only the flows that need the core may
    // fail.
    ASSERT_NO_THROW(early = composePostMeetingPageController(withoutCore, QStringLiteral("m1"), host));
    EXPECT_EQ(early->meeting(), std::nullopt);
    EXPECT_EQ(early->meetingTitle(), QStringLiteral("无标题会议"));
    // Panel toggling needs no core, so it works on the early page.
    early->toggleQaPanel();
    EXPECT_TRUE(early->state().sidePanelOpen) << "what needs no core still works";

    // saveEdits returns a bool task, so it is wrapped in a coroutine that drops the result to fit
    // the void signature.
    const std::vector<std::pair<const char*, std::function<QCoro::Task<void>()>>> flows{
        {"load", [&] { return early->loadPage(); }},
        {"generate", [&] { return early->generateNote(); }},
        {"save", [&]() -> QCoro::Task<void> { co_await early->saveEdits(); }},
        {"share", [&] { return early->shareNoteLink(); }},
        {"export", [&] { return early->exportNote(); }},
        {"delete", [&] { return early->deleteFailedImport(); }},
    };
    for (const auto& [name, flow] : flows) {
        SCOPED_TRACE(name);
        // Every flow throws ProviderStateError instead of failing quietly.
        EXPECT_THROW(runTask(flow()), ProviderStateError);
    }
    // No flow reports errors or navigates through the host before throwing, even with deletion
    // confirmed.
    EXPECT_TRUE(host.errors.empty());
    EXPECT_TRUE(host.locations.empty());
}

TEST_F(PostMeetingControllerTest, AGenerationWithNothingToSummariseSaysSo)
{
    PostMeetingPageController& controller = open();
    ON_CALL(*notes, hasNote(_)).WillByDefault([](const QString&) { return ready(false); });
    // Generation succeeds but returns an empty note, and hasNote stays false. The page reports
    // that there was nothing to summarise instead of a note.
    ON_CALL(*notes, regenerateNote(_, _)).WillByDefault([](const QString& id, const std::optional<SummaryStyle>&) {
        return ready(MeetingNote{id, QString(), QStringLiteral("actionItems"), 0});
    });
    runTask(controller.generateNote());
    EXPECT_FALSE(controller.state().generating);
    EXPECT_EQ(controller.state().errorMessage, std::optional<QString>(QStringLiteral("本场会议没有可用于生成纪要的转写内容")));
}

// An aborted event for a meeting that is not importing leaves the whole state unchanged, text
// included.
TEST_F(PostMeetingControllerTest, AbortedWithoutAnImportChangesNothing)
{
    PostMeetingPageController& controller = open();
    const PostMeetingPageViewState before = controller.state();
    emitState(QStringLiteral("m1"), MeetingStateStatus::aborted, QStringLiteral("x"));
    EXPECT_EQ(controller.state(), before);
}

// ---- reload while editing --------------------------------------------------

TEST_F(PostMeetingControllerTest, AReloadDuringEditingKeepsTheEditorsTextAndSavesIt)
{
    PostMeetingPageController& controller = open();
    controller.enterEdit();
    controller.editText(QStringLiteral("# 我的修改"));
    storedNote = QStringLiteral("# 另一处生成的纪要");
    // The ended event reloads while the editor holds user text. The text stays, and only
    // savedContent takes the new stored note.
    emitState(QStringLiteral("m1"), MeetingStateStatus::ended);
    EXPECT_EQ(controller.note().content, QStringLiteral("# 我的修改"));
    EXPECT_TRUE(controller.note().dirty);
    EXPECT_EQ(controller.note().savedContent, QStringLiteral("# 另一处生成的纪要"));

    // Saving sends the editor text and overwrites the note generated elsewhere, then leaves edit
    // mode with a success toast.
    EXPECT_CALL(*notes, noteSave(QStringLiteral("m1"), QStringLiteral("# 我的修改")));
    EXPECT_TRUE(runTask(controller.doneEditing()));
    EXPECT_EQ(storedNote, QStringLiteral("# 我的修改"));
    EXPECT_THAT(host.successes, testing::ElementsAre(QStringLiteral("已保存")));
    EXPECT_FALSE(controller.state().noteEditing);
}

// An editor with no changes still keeps its text across a reload. Because the text now differs
// from the new stored note, it counts as dirty, so sharing would ask first.
TEST_F(PostMeetingControllerTest, AReloadUnderAnUntouchedEditorLeavesItsTextButAsksBeforeSharing)
{
    PostMeetingPageController& controller = open();
    const QString shown = controller.note().content;
    controller.enterEdit();
    storedNote = QStringLiteral("# 新生成");
    runTask(controller.loadPage());
    EXPECT_EQ(controller.note().content, shown);
    EXPECT_TRUE(controller.note().dirty);
    // Discarding returns the newly stored note, not the text the editor showed.
    EXPECT_EQ(controller.discard(), QStringLiteral("# 新生成"));
}

TEST_F(PostMeetingControllerTest, AReloadOutsideEditingShowsTheNewNote)
{
    PostMeetingPageController& controller = open();
    storedNote = QStringLiteral("# 新生成");
    runTask(controller.loadPage());
    // The fields, as used here, are loaded, content, dirty and savedContent. Outside editing, a
    // reload replaces the content and leaves it clean.
    EXPECT_EQ(controller.note(), (PostMeetingViewState{true, QStringLiteral("# 新生成"), false, QStringLiteral("# 新生成")}));
}

// ---- save and discard ------------------------------------------------------

TEST_F(PostMeetingControllerTest, SavingWithoutChangesStillSaves)
{
    PostMeetingPageController& controller = open();
    controller.enterEdit();
    // Finishing editing with no changes still sends the stored text to noteSave and shows the
    // success toast.
    EXPECT_CALL(*notes, noteSave(QStringLiteral("m1"), storedNote));
    EXPECT_TRUE(runTask(controller.doneEditing()));
    EXPECT_THAT(host.successes, testing::ElementsAre(QStringLiteral("已保存")));
}

TEST_F(PostMeetingControllerTest, AFailedSaveKeepsTheEditsAndSaysNothingSaved)
{
    PostMeetingPageController& controller = open();
    controller.enterEdit();
    controller.editText(QStringLiteral("# 改"));
    // The save fails with the network error. The edits stay dirty, edit mode stays, the message
    // shows, and busy clears.
    ON_CALL(*notes, noteSave(_, _)).WillByDefault([](auto&, auto&) { return test::failingVoid(apiError()); });
    EXPECT_FALSE(runTask(controller.doneEditing()));
    EXPECT_TRUE(host.successes.empty());
    EXPECT_EQ(controller.state().errorMessage, QStringLiteral("网络连接失败，请检查网络后重试"));
    EXPECT_TRUE(controller.note().dirty);
    EXPECT_TRUE(controller.state().noteEditing);
    EXPECT_FALSE(controller.state().busy);
}

TEST_F(PostMeetingControllerTest, TextTypedWhileSavingStaysUnsaved)
{
    PostMeetingPageController& controller = open();
    controller.enterEdit();
    controller.editText(QStringLiteral("# 第一版"));
    const auto gate = std::make_shared<Gate>();
    ON_CALL(*notes, noteSave(_, _)).WillByDefault([gate](auto&, auto&) { return afterGateVoid(gate); });
    std::optional<bool> saved;
    // Starts doneEditing without waiting for it, so the test can type while the save is held at
    // the gate.
    spawn([](PostMeetingPageController& s, std::optional<bool>& out) -> QCoro::Task<void> {
        out = co_await s.doneEditing();
    }(controller, saved));
    EXPECT_TRUE(controller.state().busy);
    // Typed while the first version is being saved.
    controller.editText(QStringLiteral("# 第二版"));
    gate->release();
    settle();
    EXPECT_EQ(saved, true);
    // The save stores the first version, which becomes savedContent. The second version stays as
    // content and stays dirty.
    EXPECT_EQ(controller.note(), (PostMeetingViewState{true, QStringLiteral("# 第二版"), true, QStringLiteral("# 第一版")}));
    EXPECT_TRUE(controller.state().noteEditing) << "edit mode stays while something is unsaved";
}

TEST_F(PostMeetingControllerTest, ASaveAnsweredAfterThePageClosedAnswersFalse)
{
    PostMeetingPageController& controller = open();
    controller.editText(QStringLiteral("# 改"));
    const auto gate = std::make_shared<Gate>();
    ON_CALL(*notes, noteSave(_, _)).WillByDefault([gate](auto&, auto&) { return afterGateVoid(gate); });
    std::optional<bool> saved;
    spawn([](PostMeetingPageController& s, std::optional<bool>& out) -> QCoro::Task<void> {
        out = co_await s.saveEdits();
    }(controller, saved));
    // The host reports the page as no longer shown before the save answers. The result is then
    // false and no toast appears.
    host.shown = false;
    gate->release();
    settle();
    EXPECT_EQ(saved, false);
    EXPECT_TRUE(host.successes.empty());
}

TEST_F(PostMeetingControllerTest, DiscardRestoresTheSavedTextWithoutAsking)
{
    PostMeetingPageController& controller = open();
    const QString stored = controller.note().content;
    controller.enterEdit();
    controller.editText(QStringLiteral("# 草稿"));
    ON_CALL(*notes, noteSave(_, _)).WillByDefault([](auto&, auto&) { return test::failingVoid(apiError()); });
    // A failed save leaves an error, which discard must also clear.
    EXPECT_FALSE(runTask(controller.saveEdits()));
    ASSERT_TRUE(controller.state().errorMessage.has_value());
    // Discard returns the stored text, leaves edit mode, clears dirty and the error, and asks
    // nothing.
    EXPECT_EQ(controller.discard(), stored);
    EXPECT_FALSE(controller.note().dirty);
    EXPECT_FALSE(controller.state().errorMessage.has_value());
    EXPECT_FALSE(controller.state().noteEditing);
    EXPECT_TRUE(host.confirmations.empty());
}

// ---- the guard before share and export ------------------------------------

struct GuardCase {
    const char* name;
    // Whether the editor holds unsaved text before the guard runs.
    bool dirty;
    // Host answer: true means save, false means discard, and nullopt means the user cancelled.
    std::optional<bool> choice;
    bool saveFails;
    // Whether the guarded action may proceed.
    bool goesOn;
    // Whether a successful save is expected.
    bool saved;
    bool dirtyAfter;
};

void PrintTo(const GuardCase& row, std::ostream* out)
{
    *out << row.name;
}

class PostMeetingDirtyGuard : public test::PostMeetingControllerFixture, public testing::WithParamInterface<GuardCase> {};

TEST_P(PostMeetingDirtyGuard, AsksOnlyWithUnsavedEdits)
{
    const GuardCase& row = GetParam();
    PostMeetingPageController& controller = open();
    // Only dirty rows enter edit mode and type, so the guard has something to ask about.
    if (row.dirty) {
        controller.enterEdit();
        controller.editText(QStringLiteral("# 未保存"));
    }
    host.confirmAnswer = row.choice;
    if (row.saveFails)
        ON_CALL(*notes, noteSave(_, _)).WillByDefault([](auto&, auto&) { return test::failingVoid(apiError()); });
    // noteSave runs once whenever the user chose to save, whether it then succeeds or fails.
    EXPECT_CALL(*notes, noteSave(_, _)).Times(row.saved || row.saveFails ? 1 : 0);
    EXPECT_EQ(runTask(controller.confirmDirtyBeforeAction(QStringLiteral("导出"))), row.goesOn);
    EXPECT_EQ(controller.note().dirty, row.dirtyAfter);
    // With nothing unsaved the guard goes on without asking.
    if (!row.dirty) {
        EXPECT_TRUE(host.confirmations.empty());
        return;
    }
    ASSERT_EQ(host.confirmations.size(), 1U);
    const PostMeetingConfirmRequest& asked = host.confirmations.front();
    EXPECT_EQ(asked.title, QStringLiteral("编辑未保存"));
    // The action label passed to the guard is spliced into the question, followed by a space.
    EXPECT_EQ(asked.message, QStringLiteral("当前纪要已修改但未保存，导出 前是否先保存？"));
    EXPECT_EQ(asked.confirmLabel, QStringLiteral("保存后继续"));
    EXPECT_EQ(asked.secondaryLabel, QStringLiteral("丢弃编辑"));
    EXPECT_EQ(asked.confirmKey, QStringLiteral("postmeeting-dirty-save"));
    EXPECT_EQ(asked.secondaryKey, QStringLiteral("postmeeting-dirty-discard"));
    EXPECT_EQ(asked.cancelKey, QStringLiteral("postmeeting-dirty-cancel"));
}

// Discard goes on but keeps the edits dirty. Cancel and a failed save both stop the action.
INSTANTIATE_TEST_SUITE_P(
    Table, PostMeetingDirtyGuard,
    testing::Values(GuardCase{"Clean", false, std::nullopt, false, true, false, false},
                    GuardCase{"SaveThenGoOn", true, true, false, true, true, false},
                    GuardCase{"SaveFailsStops", true, true, true, false, false, true},
                    GuardCase{"DiscardGoesOnAndKeepsTheEdits", true, false, false, true, false, true},
                    GuardCase{"CancelStops", true, std::nullopt, false, false, false, true}),
    [](const testing::TestParamInfo<GuardCase>& row) { return row.param.name; });

// ---- share -----------------------------------------------------------------

TEST_F(PostMeetingControllerTest, ShareOpensTheDialogAndLogsNoSecret)
{
    PostMeetingPageController& controller = open();
    // With no title from the list, the share uses the placeholder title.
    EXPECT_CALL(*notes, shareNote(QStringLiteral("m1"), QStringLiteral("无标题会议")));
    runTask(controller.shareNoteLink());
    ASSERT_EQ(host.shares.size(), 1U);
    EXPECT_EQ(host.shares[0].url, QStringLiteral("https://share.confera.invalid/s/tok123secret"));
    EXPECT_EQ(host.shares[0].password, QStringLiteral("pw9876"));
    // Exactly one share_created stat is recorded.
    ASSERT_EQ(stats.size(), 1U);
    EXPECT_EQ(stats[0].event, QStringLiteral("share_created"));
    EXPECT_FALSE(controller.state().busy);
    // The share link token and password must never appear in any log record.
    for (const auto& record : log.records()) {
        EXPECT_FALSE(record.message.contains(QStringLiteral("tok123secret"))) << record.message.toStdString();
        EXPECT_FALSE(record.message.contains(QStringLiteral("pw9876"))) << record.message.toStdString();
    }
}

TEST_F(PostMeetingControllerTest, DiscardingInTheGuardSharesTheStoredNoteAndAsksAgainNextTime)
{
    PostMeetingPageController& controller = open();
    controller.enterEdit();
    controller.editText(QStringLiteral("# 未保存"));
    // Discarding in the guard shares the stored note but leaves the editor's text as it was.
    host.confirmAnswer = false;
    runTask(controller.shareNoteLink());
    EXPECT_EQ(host.shares.size(), 1U);
    EXPECT_EQ(controller.note().content, QStringLiteral("# 未保存"));
    // The export menu is cancelled. The guard still asks before it, because the edits are still
    // unsaved.
    host.format = std::nullopt;
    runTask(controller.exportNote());
    // The share and the export each asked once, for two confirmations in total.
    EXPECT_EQ(host.confirmations.size(), 2U);
}

TEST_F(PostMeetingControllerTest, AFailedShareShowsItsMessageAndNoDialog)
{
    PostMeetingPageController& controller = open();
    // The share fails with cloud disabled. No dialog opens, no stat is recorded, and the message
    // matches CfException's for cloudDisabled.
    ON_CALL(*notes, shareNote(_, _)).WillByDefault([](auto&, auto&) {
        return failing<ShareNoteResponse>(apiError("CLOUD_DISABLED", "off"));
    });
    runTask(controller.shareNoteLink());
    EXPECT_TRUE(host.shares.empty());
    EXPECT_TRUE(stats.empty());
    EXPECT_EQ(controller.state().errorMessage, CfException(CfErrorCode::cloudDisabled, QString()).userMessage());
}

TEST_F(PostMeetingControllerTest, CopyingFromTheShareDialog)
{
    PostMeetingPageController& controller = open();
    // Copying writes the value to the host clipboard, with a toast naming whether it was the
    // password or the link.
    controller.copyShareValue(QStringLiteral("pw9876"), PostMeetingPageController::ShareValue::password);
    EXPECT_EQ(host.clipboard, QStringLiteral("pw9876"));
    controller.copyShareValue(QStringLiteral("https://x.invalid/s/t"), PostMeetingPageController::ShareValue::link);
    EXPECT_THAT(host.successes, testing::ElementsAre(QStringLiteral("已复制密码"), QStringLiteral("已复制链接")));
    // When the clipboard write fails, the user gets an error toast and a log line in the
    // postmeeting category.
    host.clipboardWorks = false;
    controller.copyShareValue(QStringLiteral("pw9876"), PostMeetingPageController::ShareValue::password);
    EXPECT_THAT(host.errors, testing::ElementsAre(QStringLiteral("复制失败，请重试")));
    EXPECT_THAT(log.lines(QStringLiteral("postmeeting")),
                testing::Contains(QStringLiteral("ERROR share copy failed: clipboard not written")));
}

// ---- export ----------------------------------------------------------------

struct ExportCase {
    const char* name;
    NoteFormat format;
    const char* extension;
};

void PrintTo(const ExportCase& row, std::ostream* out)
{
    *out << row.name;
}

class PostMeetingExport : public test::PostMeetingControllerFixture, public testing::WithParamInterface<ExportCase> {};

TEST_P(PostMeetingExport, WritesTheFileAndCountsTheFormat)
{
    const ExportCase& row = GetParam();
    // The temporary directory and the exported file are removed when dir goes out of scope.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.") + QString::fromLatin1(row.extension));
    host.format = row.format;
    host.savePath = path;
    // An id with a slash and dots, used to check what the suggested file name keeps.
    PostMeetingPageController& controller = open(QStringLiteral("m-1/..x"));
    runTask(controller.exportNote());
    ASSERT_EQ(host.saveDialogs.size(), 1U);
    // From the id "m-1/..x" only "m-1x" survives in the suggested name, followed by the format's
    // extension.
    EXPECT_EQ(host.saveDialogs[0].suggestedName, QStringLiteral("confera_note_m-1x.") + QString::fromLatin1(row.extension));
    EXPECT_EQ(host.saveDialogs[0].extension, QString::fromLatin1(row.extension));
    EXPECT_TRUE(QFile::exists(path));
    ASSERT_EQ(stats.size(), 1U);
    EXPECT_TRUE(stats[0].counted);
    EXPECT_EQ(stats[0].event, QStringLiteral("exported"));
    // The exported stat is counted, with the notes target and the extension as the format.
    EXPECT_EQ(stats[0].dimensions, (StatDimensions{{QStringLiteral("target"), QStringLiteral("notes")},
                                                   {QStringLiteral("format"), QString::fromLatin1(row.extension)}}));
    EXPECT_THAT(host.successes, testing::ElementsAre(QStringLiteral("已导出到 ") + path));
    EXPECT_FALSE(controller.state().busy);
}

INSTANTIATE_TEST_SUITE_P(Table, PostMeetingExport,
                         testing::Values(ExportCase{"Markdown", NoteFormat::markdown, "md"},
                                         ExportCase{"Pdf", NoteFormat::pdf, "pdf"},
                                         ExportCase{"Word", NoteFormat::word, "docx"}),
                         [](const testing::TestParamInfo<ExportCase>& row) { return row.param.name; });

TEST_F(PostMeetingControllerTest, CancellingTheMenuOrTheDialogChangesNothing)
{
    PostMeetingPageController& controller = open();
    // Cancelling the format menu opens no save dialog.
    host.format = std::nullopt;
    runTask(controller.exportNote());
    EXPECT_EQ(host.formatMenus, 1);
    EXPECT_TRUE(host.saveDialogs.empty());
    host.format = NoteFormat::pdf;
    // Choosing a format but cancelling the save dialog writes nothing, records no stat, shows no
    // toast and sets no error.
    host.savePath = std::nullopt;
    runTask(controller.exportNote());
    EXPECT_EQ(host.saveDialogs.size(), 1U);
    EXPECT_TRUE(stats.empty());
    EXPECT_TRUE(host.successes.empty());
    EXPECT_FALSE(controller.state().errorMessage.has_value());
}

TEST_F(PostMeetingControllerTest, AFailedExportShowsItsMessage)
{
    QTemporaryDir dir;
    // The path lies under folders that do not exist, so writing the file fails.
    host.savePath = dir.filePath(QStringLiteral("no/such/folder/x.md"));
    PostMeetingPageController& controller = open();
    runTask(controller.exportNote());
    ASSERT_TRUE(controller.state().errorMessage.has_value());
    // The failure message starts with the export-failure prefix, and no stat is recorded.
    EXPECT_TRUE(controller.state().errorMessage->startsWith(QStringLiteral("导出失败: ")))
        << controller.state().errorMessage->toStdString();
    EXPECT_TRUE(stats.empty());
}

} // namespace
} // namespace cf
