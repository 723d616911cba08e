// The meeting controller: the core's events folded into the view state, the
// plain setters, the optimistic toggles, and the transitions under the lock.

#include "core/session/meeting_controller.h"

#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <QHash>

#include "core/session/meeting_controller_fixture.h"
#include "native/generated/user_texts.h"
#include "support/run_task.h"

namespace cf {
namespace {

using test::Gate;
using test::runTask;
using test::waitUntil;
using testing::ElementsAre;

// Banner and notice texts are compared literally with what the controller produces. kReconnecting
// appears when a link drops without a message, kApproaching and kReached accompany the two
// duration-limit statuses, and kAutoEndFailed is fed in as a core message.
const QString kId = QStringLiteral("m1");
const QString kReconnecting = QStringLiteral("转写已暂停，正在重连");
const QString kApproaching = QStringLiteral("会议转写还剩约 10 分钟，达到单场 5 小时上限后将自动结束并保存");
const QString kReached = QStringLiteral("已达单场 5 小时上限，正在自动结束并保存");
const QString kAutoEndFailed = QStringLiteral("已达单场 5 小时上限，自动结束失败，请手动结束会议");

// Positional arguments follow the field order that toString prints: isRecording, isAsrConnected,
// isPaused, isMeetingPaused, isMicMuted, recordingPersistFailed, degradedMessage,
// currentRecordingId, transcribing. recordingStopped and linesWaiting keep their defaults, which
// print as false for MeetingViewState{}.
MeetingViewState viewState(bool recording, bool asr, bool paused, bool meetingPaused, bool muted, bool persistFailed,
                           std::optional<QString> banner, std::optional<QString> id, bool transcribing)
{
    return {recording,         asr,           paused,      meetingPaused, muted, persistFailed,
            std::move(banner), std::move(id), transcribing};
}

// A transcribed meeting whose transcription is interrupted, muted and
// persist-failed, so every field has a value that a status can keep or
// clear.
const MeetingViewState kBusy = viewState(true, false, true, false, true, true, QStringLiteral("旧横幅"), kId, true);
// A meeting just made current, with speech recognition not yet connected.
const MeetingViewState kFresh = viewState(true, false, false, false, false, false, std::nullopt, kId, true);

// Builds a core event in the order id, status, link flag, message, persist flag. The persist flag
// is always false here, and the id defaults to kId so the event targets the current meeting.
MeetingState event(MeetingStateStatus status, bool asr, std::optional<QString> message = std::nullopt,
                   std::optional<QString> id = kId)
{
    return {std::move(id), status, asr, std::move(message), false};
}

// One row of the fold table: the view before, the event applied, and the exact view expected
// afterwards.
struct ApplyCase {
    const char* name;
    MeetingViewState before;
    MeetingState event;
    MeetingViewState after;
};

// Makes gtest print the row's name in failure output instead of the struct's raw bytes.
void PrintTo(const ApplyCase& row, std::ostream* out)
{
    *out << row.name;
}

// The fixture gives each row a fresh container, controller and mocks.
class ApplyMeetingStateTest : public test::MeetingControllerFixture, public testing::WithParamInterface<ApplyCase> {};

// The controller offers no way to set a view state directly. The row's before state is reached
// through the controller's own operations and events, and each step below raises one field.
TEST_P(ApplyMeetingStateTest, FoldsTheEventIntoEveryField)
{
    const ApplyCase& row = GetParam();
    // Every row's before state has an id, so the dereference is valid. reset then clears
    // isRecording but keeps the id and transcribing, as the Reset setter row shows.
    controller()->setCurrentRecording(*row.before.currentRecordingId, row.before.transcribing);
    if (!row.before.isRecording)
        controller()->reset();
    // Bring the controller to `before` through its own operations and events.
    if (row.before.isMicMuted) {
        // Raises isMicMuted the way a user does: a toggle whose core answer says the change was
        // applied.
        EXPECT_CALL(*m_meetings, setMicMuted(true)).WillOnce([](bool) { return test::ready(true); });
        ASSERT_TRUE(runTask(controller()->toggleMicMute()).isSuccess());
    }
    if (row.before.recordingPersistFailed)
        controller()->applyMeetingState({std::nullopt, MeetingStateStatus::recording, true, std::nullopt, true});
    if (row.before.isAsrConnected)
        controller()->applyMeetingState(event(MeetingStateStatus::recording, true));
    // With recording already shown, a disconnected recording event pauses transcription. A missing
    // message still leaves degradedMessage unset here, because kFresh has no banner and only
    // kBusy, which carries one, reaches this branch.
    if (row.before.isPaused)
        controller()->applyMeetingState(event(MeetingStateStatus::recording, false, row.before.degradedMessage));
    // If the setup did not land exactly on before, the row would be testing a different
    // transition, so this stops the row instead of checking after.
    ASSERT_EQ(state(), row.before) << state().toString().toStdString();

    controller()->applyMeetingState(row.event);

    EXPECT_EQ(state(), row.after) << state().toString().toStdString();
}

// Example: kBusy plus a connected recording event gives isAsrConnected true, isPaused false and no
// banner, while mute, persist failure, id and transcribing are kept. Ended and aborted reset
// everything to default. Importing, archived and generating stop recording but keep the id, mute
// and persist flag. An event for m2 changes nothing, and a persist flag on an ended event raises
// only that flag.
INSTANTIATE_TEST_SUITE_P(
    EveryStatus, ApplyMeetingStateTest,
    testing::Values(
        ApplyCase{"RecordingConnectedClearsTheBanner", kBusy, event(MeetingStateStatus::recording, true),
                  viewState(true, true, false, false, true, true, std::nullopt, kId, true)},
        ApplyCase{"RecordingDisconnectedPausesTranscriptionWithItsMessage", kBusy,
                  event(MeetingStateStatus::recording, false, QStringLiteral("网络中断")),
                  viewState(true, false, true, false, true, true, QStringLiteral("网络中断"), kId, true)},
        ApplyCase{"RecordingDisconnectedWithoutMessageShowsReconnecting", kBusy,
                  event(MeetingStateStatus::recording, false),
                  viewState(true, false, true, false, true, true, kReconnecting, kId, true)},
        ApplyCase{"FirstDisconnectedRecordingBeforeAnyLinkIsNoPause",
                  viewState(false, false, false, false, false, false, std::nullopt, kId, true),
                  event(MeetingStateStatus::recording, false, QStringLiteral("网络中断")),
                  viewState(true, false, false, false, false, false, std::nullopt, kId, true)},
        ApplyCase{"ImportingStopsRecordingAndKeepsTheMeeting", kBusy, event(MeetingStateStatus::importing, true),
                  viewState(false, true, false, false, true, true, std::nullopt, kId, true)},
        ApplyCase{"EndedClearsTheMeeting", kBusy, event(MeetingStateStatus::ended, false),
                  viewState(false, false, false, false, false, false, std::nullopt, std::nullopt, false)},
        ApplyCase{"ArchivedStopsRecordingAndKeepsTheMeeting", kBusy, event(MeetingStateStatus::archived, false),
                  viewState(false, false, false, false, true, true, std::nullopt, kId, true)},
        ApplyCase{"AbortedClearsTheMeetingAndItsLink", kBusy, event(MeetingStateStatus::aborted, true),
                  viewState(false, false, false, false, false, false, std::nullopt, std::nullopt, false)},
        ApplyCase{"EndedWhileConnectedClearsTheLink",
                  viewState(true, true, false, false, false, false, std::nullopt, kId, true),
                  event(MeetingStateStatus::ended, true),
                  viewState(false, false, false, false, false, false, std::nullopt, std::nullopt, false)},
        ApplyCase{
            "PausedWithMessageShowsIt", kBusy,
            event(MeetingStateStatus::paused, true, QStringLiteral("长时间无人发言，已自动暂停")),
            viewState(true, false, false, true, true, true, QStringLiteral("长时间无人发言，已自动暂停"), kId, true)},
        ApplyCase{"PausedWithoutMessageHasNoBanner", kBusy, event(MeetingStateStatus::paused, true),
                  viewState(true, false, false, true, true, true, std::nullopt, kId, true)},
        ApplyCase{"GeneratingKeepsTheIdButStopsRecording", kBusy, event(MeetingStateStatus::generating, false),
                  viewState(false, false, false, false, true, true, std::nullopt, kId, true)},
        ApplyCase{"DurationLimitApproachingWarns", kBusy, event(MeetingStateStatus::durationLimitApproaching, true),
                  viewState(true, true, false, false, true, true, kApproaching, kId, true)},
        ApplyCase{"DurationLimitReachedSaysItEnds", kFresh, event(MeetingStateStatus::durationLimitReached, false),
                  viewState(true, false, false, false, false, false, kReached, kId, true)},
        ApplyCase{"EventWithoutIdAppliesToTheCurrentMeeting", kFresh,
                  event(MeetingStateStatus::recording, true, std::nullopt, std::nullopt),
                  viewState(true, true, false, false, false, false, std::nullopt, kId, true)},
        ApplyCase{"EventOfAnotherMeetingIsIgnored", kBusy,
                  event(MeetingStateStatus::ended, false, std::nullopt, QStringLiteral("m2")), kBusy},
        ApplyCase{"PersistFailureOnlySetsItsFlag", kFresh,
                  MeetingState{kId, MeetingStateStatus::ended, true, QStringLiteral("x"), true},
                  viewState(true, false, false, false, false, true, std::nullopt, kId, true)}),
    [](const testing::TestParamInfo<ApplyCase>& row) { return std::string(row.param.name); });

using MeetingControllerTest = test::MeetingControllerFixture;

// With no current meeting, events are dropped whether they carry no id, carry m1 or carry only the
// persist flag. The view stays at its default after each one.
TEST_F(MeetingControllerTest, WithoutACurrentMeetingEveryEventIsIgnored)
{
    for (const MeetingState& ignored :
         {event(MeetingStateStatus::recording, true, std::nullopt, std::nullopt),
          event(MeetingStateStatus::recording, true, std::nullopt, kId),
          event(MeetingStateStatus::paused, false, QStringLiteral("暂停"), std::nullopt),
          MeetingState{std::nullopt, MeetingStateStatus::recording, true, std::nullopt, true}}) {
        controller()->applyMeetingState(ignored);
        EXPECT_EQ(state(), MeetingViewState{});
    }
}

// After reset, a first disconnected recording event only shows recording again, with no pause and
// no banner. The next one, arriving with recording already shown, pauses transcription and shows
// kReconnecting.
TEST_F(MeetingControllerTest, ATranscriptionPauseNeedsALinkThatWasUpOrARecordingAlreadyShown)
{
    controller()->setCurrentRecording(kId, true);
    controller()->reset();
    ASSERT_FALSE(state().isRecording);
    controller()->applyMeetingState(event(MeetingStateStatus::recording, false));
    EXPECT_TRUE(state().isRecording);
    EXPECT_FALSE(state().isPaused);
    EXPECT_EQ(state().degradedMessage, std::nullopt);

    controller()->applyMeetingState(event(MeetingStateStatus::recording, false));
    EXPECT_TRUE(state().isPaused);
    EXPECT_EQ(state().degradedMessage, kReconnecting);
}

// The persist-failure flag survives a later connected recording event, which does not repeat it.
// Only ending the meeting clears it.
TEST_F(MeetingControllerTest, PersistFailureStaysUntilTheMeetingEnds)
{
    controller()->setCurrentRecording(kId, true);
    controller()->applyMeetingState({kId, MeetingStateStatus::recording, true, std::nullopt, true});
    controller()->applyMeetingState(event(MeetingStateStatus::recording, true));
    EXPECT_TRUE(state().recordingPersistFailed);
    controller()->applyMeetingState(event(MeetingStateStatus::ended, false));
    EXPECT_FALSE(state().recordingPersistFailed);
}

// A notice is requested for each durationLimitReached event, not just the first. stateThen already
// holds kReached, so the state is updated before the notice is requested.
TEST_F(MeetingControllerTest, EveryDurationLimitReachedShowsTheSnackBarAfterTheState)
{
    controller()->setCurrentRecording(kId, true);
    controller()->applyMeetingState(event(MeetingStateStatus::durationLimitReached, true));
    controller()->applyMeetingState(event(MeetingStateStatus::durationLimitReached, true));
    ASSERT_EQ(m_notices.size(), 2u);
    for (const Notice& notice : m_notices) {
        EXPECT_EQ(notice.message, kReached);
        EXPECT_EQ(notice.stateThen.degradedMessage, kReached);
    }
}

// For this message the order is reversed. The notice is requested while the banner is still unset,
// and the banner is set afterwards.
TEST_F(MeetingControllerTest, AFailedAutomaticEndShowsTheSnackBarBeforeTheBanner)
{
    controller()->setCurrentRecording(kId, true);
    controller()->applyMeetingState(event(MeetingStateStatus::recording, false, kAutoEndFailed));
    ASSERT_EQ(m_notices.size(), 1u);
    EXPECT_EQ(m_notices[0].message, kAutoEndFailed);
    EXPECT_EQ(m_notices[0].stateThen.degradedMessage, std::nullopt);
    EXPECT_EQ(state().degradedMessage, kAutoEndFailed);
}

// The first paused event carries no message and raises no notice. The second carries the failure
// text and raises exactly one notice, while the meeting stays paused with that text as its banner.
TEST_F(MeetingControllerTest, ATooLongPausesFailedEndShowsTheSnackBarAndThePausedBanner)
{
    const QString failed = QString::fromUtf8(user_texts::autoEndFailedAfterPauseDiskFull);
    controller()->setCurrentRecording(kId, true);
    controller()->applyMeetingState(event(MeetingStateStatus::paused, false));
    controller()->applyMeetingState(event(MeetingStateStatus::paused, false, failed));
    ASSERT_EQ(m_notices.size(), 1u);
    EXPECT_EQ(m_notices[0].message, failed);
    EXPECT_TRUE(state().isMeetingPaused);
    EXPECT_EQ(state().degradedMessage, failed);
}

// One storage notice: the text constant fed in, the persist flag sent with it, and the two storage
// flags that text is expected to produce.
struct StorageCase {
    const char* name;
    const char* notice;
    bool persistFailed;
    bool recordingStopped;
    bool linesWaiting;
};

void PrintTo(const StorageCase& row, std::ostream* out)
{
    *out << row.name;
}

class StorageNoticeTest : public test::MeetingControllerFixture, public testing::WithParamInterface<StorageCase> {};

// The core's storage notices say by their names whether the recording
// stopped and whether lines wait; the meeting's state and banner stay, and
// only the recording's own failure raises its flag.
TEST_P(StorageNoticeTest, SetsTheFlagsItsTextNames)
{
    const StorageCase& row = GetParam();
    controller()->setCurrentRecording(kId, true);
    // Puts transcription into a paused state with its own banner, so the test can show that
    // storage notices leave both in place.
    controller()->applyMeetingState(event(MeetingStateStatus::recording, false, QStringLiteral("网络中断")));
    const MeetingViewState before = state();
    // Which way the flags went before the notice does not matter.
    MeetingViewState expected = before;
    // Two earlier notices with other texts have already set the storage flags. The row's notice
    // must therefore replace the flags, not add to them.
    controller()->applyMeetingState({kId, MeetingStateStatus::recording, true,
                                     QString::fromUtf8(user_texts::recordingStoppedDiskFullLinesWait), false});
    controller()->applyMeetingState(
        {kId, MeetingStateStatus::recording, true, QString::fromUtf8(user_texts::recordingStoppedDiskFull), true});

    controller()->applyMeetingState(
        {kId, MeetingStateStatus::recording, true, QString::fromUtf8(row.notice), row.persistFailed});

    // The notice names the whole state: a recording that goes on is no
    // longer failed.
    expected.recordingPersistFailed = row.recordingStopped;
    // Both storage flags come from the notice's text alone, not from the persist flag sent
    // alongside it.
    expected.recordingStopped = row.recordingStopped;
    expected.linesWaiting = row.linesWaiting;
    EXPECT_EQ(state(), expected) << state().toString().toStdString();
    // Storage notices change flags only. They never request a notice from the root host.
    EXPECT_TRUE(m_notices.empty());

    // Ending the meeting clears both storage flags along with everything else.
    controller()->applyMeetingState(event(MeetingStateStatus::ended, false));
    EXPECT_FALSE(state().recordingStopped);
    EXPECT_FALSE(state().linesWaiting);
}

// The last row uses the same text as the first and expects the same flags. Whatever came before,
// that text means lines wait and recording is not stopped.
INSTANTIATE_TEST_SUITE_P(
    EveryKind, StorageNoticeTest,
    testing::Values(
        StorageCase{"LinesWaitForSpace", user_texts::linesWaitDiskFull, false, false, true},
        StorageCase{"LinesWaitForAnotherReason", user_texts::linesWaitUnwritable, false, false, true},
        StorageCase{"LinesStored", user_texts::linesSaved, false, false, false},
        StorageCase{"RecordingStopped", user_texts::recordingStoppedDiskFullTranscriptGoesOn, true, true, false},
        StorageCase{"RecordingStoppedWhilePaused", user_texts::recordingStoppedUnwritable, true, true, false},
        StorageCase{"RecordingStoppedAndLinesWait", user_texts::recordingStoppedDiskFullLinesWaitDiskFull, true, true,
                    true},
        StorageCase{"RecordingStoppedAndLinesStored", user_texts::recordingStoppedDiskFullLinesSaved, true, true,
                    false},
        StorageCase{"RecordingGoesOnAgain", user_texts::recordingGoesOnLinesSaved, false, false, false},
        StorageCase{"RecordingGoesOnAgainWithLinesWaiting", user_texts::linesWaitDiskFull, false, false, true}),
    [](const testing::TestParamInfo<StorageCase>& row) { return std::string(row.param.name); });

// The notice callback answers false here. The controller still requests the notice once, and the
// banner is still set.
TEST_F(MeetingControllerTest, WithoutARootHostTheStateStillChanges)
{
    m_hostMounted = false;
    controller()->setCurrentRecording(kId, true);
    controller()->applyMeetingState(event(MeetingStateStatus::durationLimitReached, true));
    EXPECT_EQ(m_notices.size(), 1u);
    EXPECT_EQ(state().degradedMessage, kReached);
}

// Items added to m_events reach applyMeetingState through the overridden stream provider.
TEST_F(MeetingControllerTest, StreamItemsReachTheControllerAndErrorsAreIgnored)
{
    controller()->setCurrentRecording(kId, true);
    m_events.add(event(MeetingStateStatus::paused, false));
    ASSERT_TRUE(waitUntil([&] { return state().isMeetingPaused; }));
    const MeetingViewState paused = state();
    m_events.addError(std::make_exception_ptr(ApiError(QStringLiteral("INTERNAL_ERROR"), QStringLiteral("gone"))));
    // Spinning gives a delivered failure time to act. The view must match the paused view exactly,
    // so the failure is neither folded into the state nor allowed to reset it.
    test::spinFor(std::chrono::milliseconds(30));
    EXPECT_EQ(state(), paused);
}

// A setter row: a function that calls one setter, and the full view expected after it.
struct SetterCase {
    const char* name;
    void (*apply)(MeetingController&);
    MeetingViewState after;
};

void PrintTo(const SetterCase& row, std::ostream* out)
{
    *out << row.name;
}

class MeetingSetterTest : public test::MeetingControllerFixture, public testing::WithParamInterface<SetterCase> {};

// Every row starts from kBusy, reached through toggles and events, so each setter's effect on all
// eleven fields is visible.
TEST_P(MeetingSetterTest, ChangesOnlyItsFields)
{
    // kBusy with the user's pause as well.
    controller()->setCurrentRecording(kId, true);
    // From unmuted, a toggle asks the core for true, and the core answers that it was applied.
    EXPECT_CALL(*m_meetings, setMicMuted(true)).WillOnce([](bool) { return test::ready(true); });
    ASSERT_TRUE(runTask(controller()->toggleMicMute()).isSuccess());
    controller()->applyMeetingState({std::nullopt, MeetingStateStatus::recording, true, std::nullopt, true});
    controller()->applyMeetingState(event(MeetingStateStatus::recording, false, QStringLiteral("旧横幅")));
    ASSERT_EQ(state(), kBusy);

    GetParam().apply(*controller());

    EXPECT_EQ(state(), GetParam().after) << state().toString().toStdString();
}

// Example from kBusy: setPausedState(m2, false) gives isPaused false, isMeetingPaused true, no
// banner, id m2 and transcribing false, while mute and persist failure are kept. clearRecording
// drops the id, recording, mute and transcribing but keeps the pause, persist flag and banner.
// reset clears the flags and banner but keeps the id and transcribing.
INSTANTIATE_TEST_SUITE_P(
    EverySetter, MeetingSetterTest,
    testing::Values(
        SetterCase{
            "SetCurrentRecording", [](MeetingController& c) { c.setCurrentRecording(QStringLiteral("m2"), false); },
            viewState(true, false, true, false, true, true, QStringLiteral("旧横幅"), QStringLiteral("m2"), false)},
        SetterCase{"ClearRecording", [](MeetingController& c) { c.clearRecording(); },
                   viewState(false, false, true, false, false, true, QStringLiteral("旧横幅"), std::nullopt, false)},
        SetterCase{
            "ResumeActiveRecording", [](MeetingController& c) { c.resumeActiveRecording(QStringLiteral("m2"), false); },
            viewState(true, false, true, false, true, true, QStringLiteral("旧横幅"), QStringLiteral("m2"), false)},
        SetterCase{"SetPausedState", [](MeetingController& c) { c.setPausedState(QStringLiteral("m2"), false); },
                   viewState(true, false, false, true, true, true, std::nullopt, QStringLiteral("m2"), false)},
        SetterCase{"Reset", [](MeetingController& c) { c.reset(); },
                   viewState(false, false, false, false, false, false, std::nullopt, kId, true)},
        // Coming back to the current meeting leaves whether it transcribes.
        SetterCase{"SetCurrentRecordingOfTheCurrentMeeting",
                   [](MeetingController& c) { c.setCurrentRecording(kId, false); }, kBusy},
        SetterCase{"ResumeActiveRecordingOfTheCurrentMeeting",
                   [](MeetingController& c) { c.resumeActiveRecording(kId, false); }, kBusy},
        SetterCase{"SetPausedStateOfTheCurrentMeeting", [](MeetingController& c) { c.setPausedState(kId, false); },
                   viewState(true, false, false, true, true, true, std::nullopt, kId, true)}),
    [](const testing::TestParamInfo<SetterCase>& row) { return std::string(row.param.name); });

// toString prints all eleven fields in declaration order and writes null for an empty optional.
// Changing the banner, transcribing or linesWaiting makes the copy unequal to kBusy and also
// changes its hash for these values.
TEST(MeetingViewStateTest, TextFormAndHashFollowTheFields)
{
    EXPECT_EQ(kBusy.toString(),
              QStringLiteral("MeetingViewState(isRecording: true, isAsrConnected: false, isPaused: true, "
                             "isMeetingPaused: false, isMicMuted: true, recordingPersistFailed: true, "
                             "degradedMessage: 旧横幅, currentRecordingId: m1, transcribing: true, "
                             "recordingStopped: false, linesWaiting: false)"));
    EXPECT_EQ(MeetingViewState{}.toString(),
              QStringLiteral("MeetingViewState(isRecording: false, isAsrConnected: false, isPaused: false, "
                             "isMeetingPaused: false, isMicMuted: false, recordingPersistFailed: false, "
                             "degradedMessage: null, currentRecordingId: null, transcribing: false, "
                             "recordingStopped: false, linesWaiting: false)"));
    MeetingViewState copy = kBusy;
    EXPECT_EQ(qHash(copy), qHash(kBusy));
    copy.degradedMessage.reset();
    EXPECT_NE(copy, kBusy);
    EXPECT_NE(qHash(copy), qHash(kBusy));
    MeetingViewState untranscribed = kBusy;
    untranscribed.transcribing = false;
    EXPECT_NE(untranscribed, kBusy);
    EXPECT_NE(qHash(untranscribed), qHash(kBusy));
    MeetingViewState waiting = kBusy;
    waiting.linesWaiting = true;
    EXPECT_NE(waiting, kBusy);
    EXPECT_NE(qHash(waiting), qHash(kBusy));
}

// With no current meeting, the toggle fails at once with internalError and a fixed message. The
// strict mock shows that the core is never called.
TEST_F(MeetingControllerTest, MuteWithoutAMeetingFailsWithoutTheCore)
{
    const Result<bool> result = runTask(controller()->toggleMicMute());
    ASSERT_FALSE(result.isSuccess());
    EXPECT_EQ(result.failure()->error().code(), CfErrorCode::internalError);
    EXPECT_EQ(result.failure()->error().message(), QStringLiteral("会议未开始，无法切换麦克风"));
}

// answer produces the core's reply to setMicMuted only after the gate opens. mutedAfter is the
// view's mute flag once that reply has been handled.
struct MuteCase {
    const char* name;
    QCoro::Task<bool> (*answer)(Gate&);
    bool mutedAfter;
};

void PrintTo(const MuteCase& row, std::ostream* out)
{
    *out << row.name;
}

class MicMuteTest : public test::MeetingControllerFixture, public testing::WithParamInterface<MuteCase> {};

// The toggle shows the new value before the core answers. Afterwards it keeps the value only if
// the core answers true, and goes back to unmuted on false or on a thrown error.
TEST_P(MicMuteTest, ShowsTheNewValueAtOnceAndPutsTheOldBackWhenNotApplied)
{
    controller()->setCurrentRecording(kId, true);
    Gate gate;
    // The meeting starts unmuted, so the toggle asks the core for true.
    EXPECT_CALL(*m_meetings, setMicMuted(true)).WillOnce([&](bool) { return GetParam().answer(gate); });

    QCoro::Task<Result<bool>> toggle = controller()->toggleMicMute();
    EXPECT_TRUE(state().isMicMuted);
    gate.release();
    (void)runTask(std::move(toggle));

    EXPECT_EQ(state().isMicMuted, GetParam().mutedAfter);
}

QCoro::Task<bool> appliedAnswer(Gate& gate)
{
    return test::gatedValue(gate, true);
}

QCoro::Task<bool> notAppliedAnswer(Gate& gate)
{
    return test::gatedValue(gate, false);
}

// Throws only after the gate opens, so the failure reaches the controller after the optimistic
// value is already shown.
QCoro::Task<bool> failedAnswer(Gate& gate)
{
    co_await test::GateAwaiter{gate};
    throw ApiError(QStringLiteral("INTERNAL_ERROR"), QStringLiteral("mic"));
}

INSTANTIATE_TEST_SUITE_P(CoreAnswers, MicMuteTest,
                         testing::Values(MuteCase{"Applied", appliedAnswer, true},
                                         MuteCase{"NotApplied", notAppliedAnswer, false},
                                         MuteCase{"Failed", failedAnswer, false}),
                         [](const testing::TestParamInfo<MuteCase>& row) { return std::string(row.param.name); });

// m2 becomes current while the core call is pending. The not-applied answer then does not roll
// back mute, because m2 kept the muted flag when it became current.
TEST_F(MeetingControllerTest, AMuteRollbackLeavesAnotherMeetingAlone)
{
    controller()->setCurrentRecording(kId, true);
    Gate gate;
    EXPECT_CALL(*m_meetings, setMicMuted(true)).WillOnce([&](bool) { return test::gatedValue(gate, false); });
    QCoro::Task<Result<bool>> toggle = controller()->toggleMicMute();
    controller()->setCurrentRecording(QStringLiteral("m2"), true);
    gate.release();
    (void)runTask(std::move(toggle));
    EXPECT_TRUE(state().isMicMuted);
}

// With no current meeting, reconnect succeeds without a port call. With one, the id goes to the
// core, and BAD_REQUEST comes back as badRequest.
TEST_F(MeetingControllerTest, ReconnectGoesToTheCoreOnlyWithACurrentMeeting)
{
    EXPECT_TRUE(runTask(controller()->reconnectNow()).isSuccess());
    controller()->setCurrentRecording(kId, true);
    EXPECT_CALL(*m_meetings, reconnectNow(kId)).WillOnce([](const QString&) { return test::rejected(); });
    const Result<void> result = runTask(controller()->reconnectNow());
    ASSERT_FALSE(result.isSuccess());
    EXPECT_EQ(result.failure()->error().code(), CfErrorCode::badRequest);
}

// A rejected end leaves the view exactly as before, with the meeting still current. A successful
// end clears the id and recording and releases the lock.
TEST_F(MeetingControllerTest, EndClearsTheMeetingOnlyWhenTheCoreEndedIt)
{
    controller()->setCurrentRecording(kId, true);
    EXPECT_CALL(*m_meetings, meetingEndFast(kId))
        .WillOnce([](const QString&) { return test::rejected(); })
        .WillOnce([](const QString&) { return test::readyVoid(); });
    const MeetingViewState before = state();
    EXPECT_FALSE(runTask(controller()->endMeeting(kId)).isSuccess());
    EXPECT_EQ(state(), before);
    EXPECT_TRUE(runTask(controller()->endMeeting(kId)).isSuccess());
    EXPECT_EQ(state().currentRecordingId, std::nullopt);
    EXPECT_FALSE(state().isRecording);
    EXPECT_FALSE(controller()->isTransitionInProgress());
}

// Sets up the core expectation for one way of closing, then closes the meeting that way.
struct MeetingCloseCase {
    const char* name;
    void (*expectCore)(MockMeetingsPort&);
    QCoro::Task<Result<void>> (*close)(MeetingController&);
};

void PrintTo(const MeetingCloseCase& row, std::ostream* out)
{
    *out << row.name;
}

class MeetingCloseTest : public test::MeetingControllerFixture, public testing::WithParamInterface<MeetingCloseCase> {};

// The meeting is current with its recognition link up before it is closed.
TEST_P(MeetingCloseTest, LeavesNoRecognitionLinkBehind)
{
    controller()->setCurrentRecording(kId, true);
    controller()->applyMeetingState(event(MeetingStateStatus::recording, true));
    ASSERT_TRUE(state().isAsrConnected);
    GetParam().expectCore(*m_meetings);

    EXPECT_TRUE(runTask(GetParam().close(*controller())).isSuccess());

    // After a close, isAsrConnected is false like every other field. No link is left marked as
    // connected.
    EXPECT_EQ(state(), MeetingViewState()) << state().toString().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    EndAndAbort, MeetingCloseTest,
    testing::Values(MeetingCloseCase{"End",
                                     [](MockMeetingsPort& port) {
                                         EXPECT_CALL(port, meetingEndFast(kId)).WillOnce([](const QString&) {
                                             return test::readyVoid();
                                         });
                                     },
                                     [](MeetingController& c) { return c.endMeeting(kId); }},
                    MeetingCloseCase{"Abort",
                                     [](MockMeetingsPort& port) {
                                         EXPECT_CALL(port, markMeetingAborted(kId)).WillOnce([](const QString&) {
                                             return test::readyVoid();
                                         });
                                     },
                                     [](MeetingController& c) { return c.abortCurrentMeeting(); }}),
    [](const testing::TestParamInfo<MeetingCloseCase>& row) { return std::string(row.param.name); });

// m1 is current, paused and not transcribing. Resuming m2 aborts m1 first; the abort is rejected,
// yet the resume still goes ahead. The view then shows m2 recording, transcribing and unpaused.
TEST_F(MeetingControllerTest, ResumeOfAnotherMeetingAbortsTheCurrentOneFirstWhateverItsOutcome)
{
    // The current one goes without transcription; the resumed one has its own.
    controller()->setPausedState(kId, false);
    testing::Sequence order;
    EXPECT_CALL(*m_meetings, markMeetingAborted(kId)).InSequence(order).WillOnce([](const QString&) {
        return test::rejected();
    });
    EXPECT_CALL(*m_meetings, meetingResume(QStringLiteral("m2"))).InSequence(order).WillOnce([](const QString&) {
        return test::readyVoid();
    });

    EXPECT_TRUE(runTask(controller()->resumeMeeting(QStringLiteral("m2"), true)).isSuccess());

    EXPECT_EQ(state(), viewState(true, false, false, false, false, false, std::nullopt, QStringLiteral("m2"), true));
}

// Resuming the current meeting makes no abort call, since the strict mock expects only
// meetingResume. It clears isMeetingPaused.
TEST_F(MeetingControllerTest, ResumeOfTheCurrentMeetingDoesNotAbortIt)
{
    controller()->setPausedState(kId, true);
    EXPECT_CALL(*m_meetings, meetingResume(kId)).WillOnce([](const QString&) { return test::readyVoid(); });
    EXPECT_TRUE(runTask(controller()->resumeMeeting(kId, true)).isSuccess());
    EXPECT_FALSE(state().isMeetingPaused);
}

// The start decided that the meeting goes without transcription: the pause,
// the returns to it and its resume through the core, each of which brings
// the switch's word again, change nothing of that; its end takes it away.
TEST_F(MeetingControllerTest, AMeetingWithoutTranscriptionStaysSoUntilItEnds)
{
    controller()->setCurrentRecording(kId, false);
    controller()->applyMeetingState(event(MeetingStateStatus::paused, false));
    controller()->setPausedState(kId, true);
    EXPECT_CALL(*m_meetings, meetingResume(kId)).WillOnce([](const QString&) { return test::readyVoid(); });
    ASSERT_TRUE(runTask(controller()->resumeMeeting(kId, true)).isSuccess());
    controller()->applyMeetingState(event(MeetingStateStatus::recording, false));
    controller()->resumeActiveRecording(kId, true);
    // Neither the resume, nor the recording event, nor resumeActiveRecording with true, nor reset
    // switches transcribing back on for this meeting.
    controller()->reset();
    EXPECT_EQ(state().currentRecordingId, std::optional<QString>(kId));
    EXPECT_FALSE(state().transcribing);

    EXPECT_CALL(*m_meetings, meetingEndFast(kId)).WillOnce([](const QString&) { return test::readyVoid(); });
    ASSERT_TRUE(runTask(controller()->endMeeting(kId)).isSuccess());
    EXPECT_EQ(state(), MeetingViewState{}) << state().toString().toStdString();

    // The next meeting is decided afresh.
    controller()->setCurrentRecording(QStringLiteral("m2"), true);
    EXPECT_TRUE(state().transcribing);
}

// The failure keeps the core's code, mapped to asrSessionBusy. No current meeting was set, and the
// view stays at its default.
TEST_F(MeetingControllerTest, AFailedResumeChangesNothing)
{
    EXPECT_CALL(*m_meetings, meetingResume(kId)).WillOnce([](const QString&) {
        return test::rejected(QStringLiteral("ASR_SESSION_BUSY"));
    });
    const Result<void> result = runTask(controller()->resumeMeeting(kId, true));
    ASSERT_FALSE(result.isSuccess());
    EXPECT_EQ(result.failure()->error().code(), CfErrorCode::asrSessionBusy);
    EXPECT_EQ(state(), MeetingViewState{});
}

// Three transitions start back to back. Only the end reaches the core until its gate opens, and
// the others then run in the order they were called.
TEST_F(MeetingControllerTest, TransitionsRunInArrivalOrder)
{
    controller()->setCurrentRecording(kId, true);
    std::vector<QString> calls;
    Gate firstEnd;
    EXPECT_CALL(*m_meetings, meetingEndFast(kId)).WillOnce([&](const QString&) {
        calls.push_back(QStringLiteral("end"));
        return test::gated(firstEnd);
    });
    EXPECT_CALL(*m_meetings, meetingResume(kId)).WillOnce([&](const QString&) {
        calls.push_back(QStringLiteral("resume"));
        return test::readyVoid();
    });
    EXPECT_CALL(*m_meetings, markMeetingAborted(kId)).WillOnce([&](const QString&) {
        calls.push_back(QStringLiteral("abort"));
        return test::readyVoid();
    });

    QCoro::Task<Result<void>> end = controller()->endMeeting(kId);
    QCoro::Task<Result<void>> resume = controller()->resumeMeeting(kId, true);
    // The abort reaches the core with kId because the resume before it made kId current again
    // after the end had cleared it.
    QCoro::Task<Result<void>> abort = controller()->abortCurrentMeeting();
    // Spinning gives the queued tasks a chance to run. If the lock did not hold them back, resume
    // or abort would appear in calls.
    test::spinFor(std::chrono::milliseconds(20));
    EXPECT_THAT(calls, ElementsAre(QStringLiteral("end")));
    EXPECT_TRUE(controller()->isTransitionInProgress());

    firstEnd.release();
    EXPECT_TRUE(runTask(std::move(end)).isSuccess());
    EXPECT_TRUE(runTask(std::move(resume)).isSuccess());
    EXPECT_TRUE(runTask(std::move(abort)).isSuccess());
    EXPECT_THAT(calls, ElementsAre(QStringLiteral("end"), QStringLiteral("resume"), QStringLiteral("abort")));
    EXPECT_FALSE(controller()->isTransitionInProgress());
}

// An endMeeting started inside a locked body queues behind that body and reaches the core only
// once the body finishes.
TEST_F(MeetingControllerTest, ALockingCallInsideABodyWaitsForTheBodyToFinish)
{
    controller()->setCurrentRecording(kId, true);
    bool bodyDone = false;
    bool endedBeforeBodyDone = false;
    EXPECT_CALL(*m_meetings, meetingEndFast(kId)).WillOnce([&](const QString&) {
        endedBeforeBodyDone = !bodyDone;
        return test::readyVoid();
    });
    std::optional<QCoro::Task<Result<void>>> inner;
    Gate gate;
    // withTransitionLock passes on the body's return value, 7 here.
    QCoro::Task<int> outer = controller()->withTransitionLock([&]() -> QCoro::Task<int> {
        inner.emplace(controller()->endMeeting(kId));
        co_await test::GateAwaiter{gate};
        bodyDone = true;
        co_return 7;
    });
    gate.release();
    // The outer task completes even though the inner end waits for the lock it holds, so the
    // nesting does not deadlock.
    EXPECT_EQ(runTask(std::move(outer)), 7);
    ASSERT_TRUE(inner);
    EXPECT_TRUE(runTask(std::move(*inner)).isSuccess());
    EXPECT_FALSE(endedBeforeBodyDone);
}

// The cancel made before the lock is taken is dropped. The cancel made inside the body is seen
// there, and once the body throws, the lock is released, the cancel flag is cleared and the
// exception reaches the caller.
TEST_F(MeetingControllerTest, ABodyThatThrowsReleasesTheLockAndPassesTheErrorOn)
{
    controller()->cancelTransition();
    QCoro::Task<void> failing = controller()->withTransitionLock([&]() -> QCoro::Task<void> {
        controller()->cancelTransition();
        EXPECT_TRUE(controller()->isTransitionCancelled());
        if (true)
            throw std::runtime_error("body");
        co_return;
    });
    EXPECT_THROW(runTask(std::move(failing)), std::runtime_error);
    EXPECT_FALSE(controller()->isTransitionInProgress());
    EXPECT_FALSE(controller()->isTransitionCancelled());
}

// A cancel with no transition running is dropped, so the next resume still reaches the core and
// succeeds.
TEST_F(MeetingControllerTest, ACancelWithoutARunningTransitionDoesNotFailTheNextOne)
{
    controller()->cancelTransition();
    EXPECT_FALSE(controller()->isTransitionCancelled());
    EXPECT_CALL(*m_meetings, meetingResume(kId)).WillOnce([](const QString&) { return test::readyVoid(); });
    EXPECT_TRUE(runTask(controller()->resumeMeeting(kId, true)).isSuccess());
}

// The cancel arrives while the first body holds the lock and is seen by that body. The queued
// resume then runs normally, and the flag is clear afterwards.
TEST_F(MeetingControllerTest, ACancelAppliesToTheRunningTransitionOnly)
{
    Gate gate;
    bool sawCancel = false;
    QCoro::Task<void> running = controller()->withTransitionLock([&]() -> QCoro::Task<void> {
        co_await test::GateAwaiter{gate};
        sawCancel = controller()->isTransitionCancelled();
    });
    EXPECT_CALL(*m_meetings, meetingResume(kId)).WillOnce([](const QString&) { return test::readyVoid(); });
    QCoro::Task<Result<void>> queued = controller()->resumeMeeting(kId, true);

    controller()->cancelTransition();
    gate.release();
    runTask(std::move(running));

    EXPECT_TRUE(sawCancel);
    EXPECT_TRUE(runTask(std::move(queued)).isSuccess());
    EXPECT_FALSE(controller()->isTransitionCancelled());
}

// The cancel lands after the lock has passed to the queued resume but before its body runs. The
// resume fails with a fixed message, the strict mock shows no core call, and the flag is cleared.
TEST_F(MeetingControllerTest, AResumeCancelledBeforeItStartsFailsWithoutTheCore)
{
    Gate gate;
    QCoro::Task<void> running =
        controller()->withTransitionLock([&]() -> QCoro::Task<void> { co_await test::GateAwaiter{gate}; });
    QCoro::Task<Result<void>> queued = controller()->resumeMeeting(kId, true);
    gate.release();
    // The lock has passed to the resume, which has not run yet.
    controller()->cancelTransition();
    runTask(std::move(running));

    const Result<void> result = runTask(std::move(queued));
    ASSERT_FALSE(result.isSuccess());
    EXPECT_EQ(result.failure()->error().message(), QStringLiteral("转换已取消"));
    EXPECT_FALSE(controller()->isTransitionCancelled());
}

TEST_F(MeetingControllerTest, WaitingForTheTransitionEndCompletesOnRelease)
{
    // With no transition running, waiting returns at once; otherwise this runTask would not
    // complete.
    runTask([](MeetingController& c) -> QCoro::Task<void> { co_await c.waitForTransitionEnd(); }(*controller()));

    Gate gate;
    QCoro::Task<void> running =
        controller()->withTransitionLock([&]() -> QCoro::Task<void> { co_await test::GateAwaiter{gate}; });
    bool ended = false;
    QCoro::Task<void> waiting = [](MeetingController& c, bool& done) -> QCoro::Task<void> {
        co_await c.waitForTransitionEnd();
        done = true;
    }(*controller(), ended);
    // While the lock is held, the waiter stays suspended even after the event loop has spun.
    test::spinFor(std::chrono::milliseconds(20));
    EXPECT_FALSE(ended);
    gate.release();
    runTask(std::move(running));
    // The waiter finishes only after the running transition has released the lock.
    runTask(std::move(waiting));
    EXPECT_TRUE(ended);
}

} // namespace
} // namespace cf
