// The meeting page's entry dispatch and resume flows: which flow an entry
// takes by the current meeting, the engine's liveness, the controller's
// pause and the last meeting-state event; the offer to cancel a running
// transition; a failed resume; and an entry that must not forget a meeting
// that still records.

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "core/session/recovered_meeting_start.h"
#include "features/meeting/logic/meeting_page_fixture.h"

namespace cf {
namespace {

using test::Gate;
using test::GateAwaiter;
using testing::_;
using testing::ElementsAre;

// The first id plays the meeting already current in most rows below; the second plays another
// meeting the entry asks for.
const QString kM1 = QStringLiteral("m1");
const QString kM2 = QStringLiteral("m2");

// Builds QStrings from the UTF-8 literals used for the texts, so they compare equal to what the
// host and the page state hold.
QString u(const char* text)
{
    return QString::fromUtf8(text);
}

// One row of the dispatch table. The fields up to lastEvent set the scene before dispatch; the
// fields after the marker are what the test expects once everything has settled.
struct EntryCase {
    const char* name;
    MeetingEntry entry;
    // The meeting made current before dispatch; unset means no meeting is current, and then
    // controllerPaused is not applied.
    std::optional<QString> current;
    bool controllerPaused;
    bool driverAlive;
    // Emitted right after the page is built and before any meeting is made current.
    std::optional<MeetingState> lastEvent;
    // What follows.
    int coreResumes;
    // Expected meetingId in the page state; unset for rows that navigate away or end in an entry
    // error.
    std::optional<QString> shownMeeting;
    std::vector<QString> locations;
    // Info texts the host must have shown, in order; only rows resumed because the current
    // meeting's engine is dead expect one.
    std::vector<QString> infos;
    // Compared with the controller's isMeetingPaused after dispatch, so a row can check that an
    // existing pause is kept or lifted.
    bool pausedAfter;
    std::optional<QString> currentAfter;
    std::optional<QString> entryError;
};

// gtest prints the parameter through this overload, so a failing row is reported by its name
// instead of its raw bytes.
void PrintTo(const EntryCase& c, std::ostream* out)
{
    *out << c.name;
}

// Builds the last meeting-state event. The third field is true only for the recording status, so a
// durationLimitApproaching event gets false. The row passing persistFailed true still expects the
// meeting to stay paused.
MeetingState last(const QString& id, MeetingStateStatus status, bool persistFailed = false)
{
    return {id, status, status == MeetingStateStatus::recording, std::nullopt, persistFailed};
}

class EntryDispatchTest : public test::MeetingPageFixture, public testing::WithParamInterface<EntryCase> {};

TEST_P(EntryDispatchTest, TakesTheFlowItsEntryAndTheMeetingsStateCallFor)
{
    const EntryCase& c = GetParam();
    // A strict count per row; rows that must not touch the core expect zero calls.
    EXPECT_CALL(*meetingsPort, meetingResume(_)).Times(c.coreResumes);
    // Liveness is a default answer, not an expectation, because some flows never ask.
    ON_CALL(*meetingsPort, isDriverAlive()).WillByDefault([&c] { return test::ready(c.driverAlive); });

    // Another current meeting is ended when the user agrees; the rows
    // without one are never asked.
    host.confirmAnswers = {true};
    // Only builds the page; nothing is decided until dispatch.
    page(c.entry);
    // The event first, while no meeting is current, so the controller's own
    // flags stay as the row sets them.
    if (c.lastEvent)
        meetingStates.add(*c.lastEvent);
    // Lets the event reach the controller before any current meeting exists, so it cannot change
    // the flags the row sets next.
    settle();
    if (c.current) {
        meeting()->setCurrentRecording(*c.current, true);
        if (c.controllerPaused)
            meeting()->setPausedState(*c.current, true);
    }
    // Dispatch sees the row's full scene: the current meeting, the pause, the event and the
    // liveness.
    logic->dispatch();
    settle();

    EXPECT_EQ(logic->state().meetingId, c.shownMeeting);
    EXPECT_EQ(host.locations(), c.locations);
    EXPECT_EQ(host.infos, c.infos);
    EXPECT_EQ(logic->state().entryError, c.entryError);
    EXPECT_EQ(meeting()->state().isMeetingPaused, c.pausedAfter);
    EXPECT_EQ(meeting()->state().currentRecordingId, c.currentAfter);
    // Whether the core was used is taken from the row, so the status-text check below agrees with
    // the resume count.
    const bool resumedThroughCore = c.coreResumes > 0;
    const std::vector<QString> texts = statusTexts();
    // The last text shown while starting is the resuming text exactly when the core resumed the
    // meeting. The other flows either show no starting text or end on a different one.
    EXPECT_EQ(!texts.empty() && texts.back() == u("正在恢复会议..."), resumedThroughCore);
    // A meeting that is shown must leave the page neither busy nor starting, or the page would
    // stay blocked.
    if (c.shownMeeting) {
        EXPECT_FALSE(logic->state().busy);
        EXPECT_FALSE(logic->state().starting);
    }
}

// The info shown when the current meeting's engine is found dead and it is resumed through the
// core.
const QString kInterrupted = u("检测到录制已中断，正在恢复");

// Row names become test names through the generator below, so they must stay unique and use only
// letters, digits and underscores. For example, "current_dead_but_paused_stays_paused" has a dead
// engine but a paused controller, so it resumes nothing and stays paused.
// "contradicting_states..." adds a recording event and ends in one core resume, unpaused.
INSTANTIATE_TEST_SUITE_P(
    Cases, EntryDispatchTest,
    testing::Values(
        EntryCase{"current_alive_shows_at_once", MeetingEntryResume{kM1}, kM1, false, true, std::nullopt, 0, kM1, {},
                  {}, false, kM1, std::nullopt},
        EntryCase{"current_dead_resumes_through_the_core", MeetingEntryResume{kM1}, kM1, false, false, std::nullopt, 1,
                  kM1, {}, {kInterrupted}, false, kM1, std::nullopt},
        EntryCase{"current_dead_but_paused_stays_paused", MeetingEntryResume{kM1}, kM1, true, false, std::nullopt, 0,
                  kM1, {}, {}, true, kM1, std::nullopt},
        EntryCase{"another_meeting_resumes_through_the_core", MeetingEntryResume{kM2}, kM1, false, true, std::nullopt,
                  1, kM2, {}, {}, false, kM2, std::nullopt},
        EntryCase{"no_current_meeting_resumes_through_the_core", MeetingEntryResume{kM2}, std::nullopt, false, true,
                  std::nullopt, 1, kM2, {}, {}, false, kM2, std::nullopt},
        EntryCase{"paused_before_any_event_shows_paused", MeetingEntryResumePaused{kM1}, kM1, true, true, std::nullopt,
                  0, kM1, {}, {}, true, kM1, std::nullopt},
        EntryCase{"paused_with_a_paused_event", MeetingEntryResumePaused{kM1}, kM1, true, true,
                  last(kM1, MeetingStateStatus::paused), 0, kM1, {}, {}, true, kM1, std::nullopt},
        EntryCase{"paused_without_a_current_meeting", MeetingEntryResumePaused{kM1}, std::nullopt, false, true,
                  std::nullopt, 0, kM1, {}, {}, true, kM1, std::nullopt},
        EntryCase{"paused_but_recording_elsewhere_shows_it_running", MeetingEntryResumePaused{kM1}, kM1, true, true,
                  last(kM1, MeetingStateStatus::recording), 0, kM1, {}, {}, false, kM1, std::nullopt},
        EntryCase{"paused_near_the_limit_shows_it_running", MeetingEntryResumePaused{kM1}, kM1, true, true,
                  last(kM1, MeetingStateStatus::durationLimitApproaching), 0, kM1, {}, {}, false, kM1, std::nullopt},
        EntryCase{"paused_with_a_persistence_placeholder_stays_paused", MeetingEntryResumePaused{kM1}, kM1, true, true,
                  last(kM1, MeetingStateStatus::recording, true), 0, kM1, {}, {}, true, kM1, std::nullopt},
        EntryCase{"paused_importing_opens_the_import_page", MeetingEntryResumePaused{kM1}, std::nullopt, false, true,
                  last(kM1, MeetingStateStatus::importing), 0, std::nullopt, {u("/importing")}, {}, false,
                  std::nullopt, std::nullopt},
        EntryCase{"paused_generating_opens_the_minutes", MeetingEntryResumePaused{kM1}, std::nullopt, false, true,
                  last(kM1, MeetingStateStatus::generating), 0, std::nullopt, {u("/postmeeting/m1")}, {}, false,
                  std::nullopt, std::nullopt},
        EntryCase{"paused_at_the_limit_opens_the_minutes", MeetingEntryResumePaused{kM1}, std::nullopt, false, true,
                  last(kM1, MeetingStateStatus::durationLimitReached), 0, std::nullopt, {u("/postmeeting/m1")}, {},
                  false, std::nullopt, std::nullopt},
        EntryCase{"paused_ended_opens_the_minutes", MeetingEntryResumePaused{kM1}, std::nullopt, false, true,
                  last(kM1, MeetingStateStatus::ended), 0, std::nullopt, {u("/postmeeting/m1")}, {}, false,
                  std::nullopt, std::nullopt},
        EntryCase{"paused_event_of_another_meeting_does_not_decide", MeetingEntryResumePaused{kM1}, std::nullopt, false,
                  true, last(kM2, MeetingStateStatus::ended), 0, kM1, {}, {}, true, kM1, std::nullopt},
        EntryCase{"paused_while_another_is_current_resumes_through_the_core", MeetingEntryResumePaused{kM2}, kM1, true,
                  true, std::nullopt, 1, kM2, {}, {}, false, kM2, std::nullopt},
        // The engine is gone and the controller says paused, while the last
        // event says recording: one hand-over each way at most, then the core.
        EntryCase{"contradicting_states_end_in_one_core_resume", MeetingEntryResume{kM1}, kM1, true, false,
                  last(kM1, MeetingStateStatus::recording), 1, kM1, {}, {kInterrupted}, false, kM1, std::nullopt},
        EntryCase{"edit_draft_is_an_entry_error_and_keeps_a_live_meeting", MeetingEntryEditDraft{kM2}, kM1, true, true,
                  std::nullopt, 0, std::nullopt, {}, {}, true, kM1, u("会议入口参数错误")},
        EntryCase{"edit_draft_without_a_live_meeting", MeetingEntryEditDraft{kM2}, std::nullopt, false, true,
                  std::nullopt, 0, std::nullopt, {}, {}, false, std::nullopt, u("会议入口参数错误")}),
    [](const testing::TestParamInfo<EntryCase>& row) { return std::string(row.param.name); });

// Whether the meeting shown transcribes is the live-meeting holder's word:
// a resume that makes a meeting current asks the switch once; the current
// meeting keeps what its start decided, whatever the switch says, and the
// page never reads the switch itself.
struct TranscriptionCase {
    const char* name;
    MeetingEntry entry;
    // Whether the meeting current before the entry transcribes; none is
    // current when unset.
    std::optional<bool> currentTranscribes;
    // Applied only when currentTranscribes is set.
    bool currentPaused;
    bool driverAlive;
    // The switch as the core reports it; unset when it cannot be read.
    std::optional<bool> switchOn;
    // The exact number of times the page flow may read the switch: once when a resume makes the
    // meeting current, never when it already was.
    int switchReads;
    // Expected state: the controller not transcribing and the page showing live transcription as
    // off.
    bool offAfter;
};

void PrintTo(const TranscriptionCase& c, std::ostream* out)
{
    *out << c.name;
}

class ResumeTranscriptionTest : public test::MeetingPageFixture,
                                public testing::WithParamInterface<TranscriptionCase> {};

TEST_P(ResumeTranscriptionTest, ThePageShowsTheHoldersWordOnTheMeeting)
{
    const TranscriptionCase& c = GetParam();
    ON_CALL(*meetingsPort, isDriverAlive()).WillByDefault([&c] { return test::ready(c.driverAlive); });
    // An unset switchOn makes the read fail. The "unreadable" row then expects transcription left
    // on.
    EXPECT_CALL(*settingsPort, cloudFeaturesEnabled()).Times(c.switchReads).WillRepeatedly([&c] {
        return c.switchOn ? test::ready(*c.switchOn) : test::failing<bool>(test::apiError("INTERNAL_ERROR"));
    });
    if (c.currentTranscribes) {
        // The second argument is the current meeting's own transcription decision, which later
        // rows expect to outlive the switch.
        meeting()->setCurrentRecording(kM1, *c.currentTranscribes);
        if (c.currentPaused)
            meeting()->setPausedState(kM1, *c.currentTranscribes);
    }

    // page returns the built controller, so the entry can be dispatched at once.
    page(c.entry).dispatch();
    settle();

    // Every row shows the first meeting, whether it was recovered or already current.
    ASSERT_EQ(logic->state().meetingId, std::optional<QString>(kM1));
    EXPECT_EQ(meeting()->state().currentRecordingId, std::optional<QString>(kM1));
    EXPECT_EQ(meeting()->state().transcribing, !c.offAfter);
    EXPECT_EQ(logic->state().liveTranscriptionOff, c.offAfter);
}

// For example, "current_local_meeting_resumed_through_the_core" has a dead engine and the switch
// on, yet reads it zero times and stays off, because the meeting was current with transcription
// off.
INSTANTIATE_TEST_SUITE_P(
    Cases, ResumeTranscriptionTest,
    testing::Values(TranscriptionCase{"recovered_with_the_switch_off", MeetingEntryResume{kM1}, std::nullopt, false,
                                      true, false, 1, true},
                    TranscriptionCase{"recovered_with_the_switch_on", MeetingEntryResume{kM1}, std::nullopt, false,
                                      true, true, 1, false},
                    TranscriptionCase{"recovered_with_an_unreadable_switch", MeetingEntryResume{kM1}, std::nullopt,
                                      false, true, std::nullopt, 1, false},
                    TranscriptionCase{"recovered_paused_with_the_switch_off", MeetingEntryResumePaused{kM1},
                                      std::nullopt, false, true, false, 1, true},
                    TranscriptionCase{"current_local_meeting_whatever_the_switch", MeetingEntryResume{kM1}, false,
                                      false, true, true, 0, true},
                    TranscriptionCase{"current_local_meeting_paused", MeetingEntryResumePaused{kM1}, false, true, true,
                                      true, 0, true},
                    TranscriptionCase{"current_local_meeting_resumed_through_the_core", MeetingEntryResume{kM1}, false,
                                      false, false, true, 0, true},
                    TranscriptionCase{"current_transcribed_meeting_whatever_the_switch", MeetingEntryResume{kM1}, true,
                                      false, true, false, 0, false}),
    [](const testing::TestParamInfo<TranscriptionCase>& row) { return std::string(row.param.name); });

class MeetingPageResumeTest : public test::MeetingPageFixture {
protected:
    // Holds the transition lock until the returned gate is released.
    std::shared_ptr<Gate> holdTheLock()
    {
        // Shared because the coroutine and the test both hold the gate. The lambda copies the
        // pointer, so the gate outlives the test's handle.
        auto gate = std::make_shared<Gate>();
        // The spawned task owns the transition lock until it gets past the awaiter, so any entry
        // dispatched meanwhile finds a transition running.
        spawn(meeting()->withTransitionLock([gate]() -> QCoro::Task<void> { co_await GateAwaiter{*gate}; }));
        return gate;
    }
};

TEST_F(MeetingPageResumeTest, TheImportPageGetsTheMeetingIdAsItsArgument)
{
    // No meeting is current, so only the event below decides the flow.
    page(MeetingEntryResumePaused{kM1});
    // An importing event for the same meeting sends the paused entry to the import page, not into
    // the meeting.
    emitState(kM1, MeetingStateStatus::importing);
    logic->dispatch();
    settle();

    // Exactly one navigation, and its argument carries the meeting id.
    ASSERT_EQ(host.navigations.size(), 1U);
    EXPECT_EQ(host.navigations.front().argument.as<QString>(), std::optional<QString>(kM1));
}

TEST_F(MeetingPageResumeTest, DecliningTheCancelOfferChangesNothing)
{
    // With the lock held, the entry for the other meeting must ask before cancelling the running
    // transition.
    const std::shared_ptr<Gate> lock = holdTheLock();
    // The user declines the single confirmation asked.
    host.confirmAnswers = {false};
    EXPECT_CALL(*meetingsPort, meetingResume(_)).Times(0);

    page(MeetingEntryResume{kM2}).dispatch();
    settle();

    // The offer is asked once, with its own title, message and label, and it is not styled as
    // destructive.
    ASSERT_EQ(host.confirmations.size(), 1U);
    EXPECT_EQ(host.confirmations[0].title, u("当前会议正在准备中"));
    EXPECT_EQ(host.confirmations[0].message, u("是否取消当前准备并恢复此场会议？"));
    EXPECT_EQ(host.confirmations[0].confirmLabel, u("恢复"));
    EXPECT_FALSE(host.confirmations[0].destructive);
    // Declining leaves the page with no recorded states at all.
    EXPECT_TRUE(states.empty());
    EXPECT_FALSE(meeting()->isTransitionCancelled());
    // Releases the held task so it finishes before the fixture tears down.
    lock->release();
    settle();
}

TEST_F(MeetingPageResumeTest, AcceptingTheCancelOfferWaitsForTheRunningTransitionThenResumes)
{
    // Held again, this time to check that an accepted cancel still waits for the holder to finish.
    const std::shared_ptr<Gate> lock = holdTheLock();
    host.confirmAnswers = {true};
    EXPECT_CALL(*meetingsPort, meetingResume(kM2));

    page(MeetingEntryResume{kM2}).dispatch();
    settle();
    // Accepting only marks the running transition cancelled; the resume cannot start until the
    // lock is free.
    EXPECT_TRUE(meeting()->isTransitionCancelled());
    EXPECT_FALSE(logic->state().starting) << "still waiting for the transition";

    // Once the lock holder finishes, the pending resume runs and makes the second meeting current.
    lock->release();
    settle();
    EXPECT_EQ(logic->state().meetingId, std::optional<QString>(kM2));
    EXPECT_EQ(meeting()->state().currentRecordingId, std::optional<QString>(kM2));
}

TEST_F(MeetingPageResumeTest, AFailedResumeShowsItsMessageReloadsTheListAndGoesToTheMeetings)
{
    // The first meeting is current, so resuming the second one first asks to end it.
    meeting()->setCurrentRecording(kM1, true);
    // The core rejects the resume with a user-facing message, which the page must show as given.
    EXPECT_CALL(*meetingsPort, meetingResume(kM2)).WillOnce([](const QString&) {
        return test::failingVoid(test::apiError("MEETING_NOT_FOUND", "会议不存在"));
    });
    host.confirmAnswers = {true};
    // The current meeting is ended fast once the user agrees, before the resume is tried.
    EXPECT_CALL(*meetingsPort, meetingEndFast(kM1));
    // A failed resume must not mark any meeting aborted.
    EXPECT_CALL(*meetingsPort, markMeetingAborted(_)).Times(0);
    // The list is reloaded, so the meetings page reflects the failure.
    EXPECT_CALL(*meetingsPort, listMeetings()).Times(testing::AtLeast(1));

    page(MeetingEntryResume{kM2}).dispatch();
    settle();

    // The core's text becomes the entry error, the single host error and the reason for going back
    // to the meetings list.
    EXPECT_EQ(logic->state().entryError, std::optional<QString>(u("会议不存在")));
    EXPECT_FALSE(logic->state().busy);
    EXPECT_FALSE(logic->state().starting);
    EXPECT_THAT(host.errors, ElementsAre(u("会议不存在")));
    EXPECT_THAT(host.locations(), ElementsAre(u("/meetings")));
    // After the failure no meeting is current, since the earlier one was already ended.
    EXPECT_FALSE(meeting()->state().currentRecordingId) << "the meeting current before was ended";
}

// code and coreText form the core's error; shown is what the user must see.
struct ResumeFailureCase {
    const char* name;
    const char* code;
    const char* coreText;
    const char* shown;
};

void PrintTo(const ResumeFailureCase& c, std::ostream* out)
{
    *out << c.name;
}

class ResumeFailureTest : public test::MeetingPageFixture, public testing::WithParamInterface<ResumeFailureCase> {};

// The user is told what the start would tell: a sentence written for the
// user as it stands, whatever code carries it, while the core's technical
// text stays in the log.
TEST_P(ResumeFailureTest, ShowsTheUserMessageOfTheFailure)
{
    // Captured by reference in the mock's action; the row outlives the call because GetParam
    // returns a reference to the stored row.
    const ResumeFailureCase& c = GetParam();
    EXPECT_CALL(*meetingsPort, meetingResume(kM2)).WillOnce([&c](const QString&) {
        return test::failingVoid(test::apiError(c.code, c.coreText));
    });
    page(MeetingEntryResume{kM2}).dispatch();
    settle();
    // The same text goes to both the page state and the host's error list.
    EXPECT_EQ(logic->state().entryError, std::optional<QString>(u(c.shown)));
    EXPECT_THAT(host.errors, ElementsAre(u(c.shown)));
}

// A sentence written for the user passes through whatever its code. A technical text, an empty
// text or a fixed-meaning code gets a prepared message instead: the sqlite row gets the generic
// one, the empty NETWORK_ERROR gets the network one, and the UUID row gets the bad-request one.
INSTANTIATE_TEST_SUITE_P(
    Cases, ResumeFailureTest,
    testing::Values(ResumeFailureCase{"technical", "INTERNAL_ERROR",
                                      "meeting_resume: sqlite3_step failed (database is locked)",
                                      "出现未知错误，请重试"},
                    ResumeFailureCase{"full_disk", "INTERNAL_ERROR", "磁盘空间不足，无法保存。请释放磁盘空间后重试",
                                      "磁盘空间不足，无法保存。请释放磁盘空间后重试"},
                    ResumeFailureCase{"session_busy", "ASR_SESSION_BUSY", "asr session busy",
                                      "已有会议正在进行转写，请先结束当前会议"},
                    ResumeFailureCase{"empty_text", "NETWORK_ERROR", "", "网络连接失败，请检查网络后重试"},
                    ResumeFailureCase{"ended", "BAD_REQUEST", "该会议已结束，无法继续", "该会议已结束，无法继续"},
                    ResumeFailureCase{"running", "BAD_REQUEST", "会议正在进行中，无需继续", "会议正在进行中，无需继续"},
                    ResumeFailureCase{"gone", "BAD_REQUEST", "会议不存在", "会议不存在"},
                    ResumeFailureCase{"bad_id", "BAD_REQUEST", "meetingId must be a UUID v4", "请求参数有误"},
                    ResumeFailureCase{"cancelled", "INTERNAL_ERROR", "转换已取消", "转换已取消"}),
    [](const testing::TestParamInfo<ResumeFailureCase>& row) { return std::string(row.param.name); });

TEST_F(MeetingPageResumeTest, AResumeOfAnotherMeetingClearsTheReleasedMeetingsFlagsAndLines)
{
    // Makes the first meeting current before the page exists, so switching to the second must
    // release it.
    meeting()->setCurrentRecording(kM1, true);
    // A degraded message and a recording state that the resume of the other meeting must clear.
    meeting()->applyMeetingState({kM1, MeetingStateStatus::recording, false, u("转写已暂停，正在重连"), false});
    // One old final line of the first meeting, which the resume must drop.
    transcript()->applyFinal({TranscriptKind::final_, QStringLiteral("old"), 0, u("旧"), 0, 1});
    host.confirmAnswers = {true};

    // Building the page alone changes nothing; the asserts below check that.
    page(MeetingEntryResume{kM2});
    EXPECT_TRUE(meeting()->state().degradedMessage) << "kept until the old meeting is released";
    EXPECT_EQ(transcript()->state().finals.size(), 1);
    logic->dispatch();
    settle();

    // After the switch the second meeting is current and recording, with no pause and no degraded
    // message left over.
    EXPECT_EQ(meeting()->state().currentRecordingId, std::optional<QString>(kM2));
    EXPECT_FALSE(meeting()->state().degradedMessage);
    EXPECT_FALSE(meeting()->state().isPaused);
    EXPECT_TRUE(meeting()->state().isRecording);
    // The released meeting's lines are gone; the second meeting's own lines would come from the
    // core.
    EXPECT_TRUE(transcript()->state().finals.isEmpty());
}

TEST_F(MeetingPageResumeTest, AnUnexpectedFailureOfAResumeFlowEndsInTheEntryError)
{
    meeting()->setCurrentRecording(kM1, true);
    // The core cannot be had: reading its meeting service throws.
    container.overrideWith(meetingServiceProvider, [](Ref) -> std::shared_ptr<const MeetingService> {
        throw ProviderStateError("no core");
    });

    page(MeetingEntryResume{kM1}).dispatch();
    settle();

    // The throw is turned into the generic initialisation error instead of escaping the page.
    EXPECT_EQ(logic->state().entryError, std::optional<QString>(u("初始化失败，请重试")));
    const std::vector<QString> lines = log.lines(QStringLiteral("meeting"));
    ASSERT_FALSE(lines.empty());
    // The last line in the meeting log names the failing flow, followed by the error.
    EXPECT_TRUE(lines.back().startsWith(u("WARN resumeActiveMeeting failed: "))) << lines.back().toStdString();
}

TEST_F(MeetingPageResumeTest, AFailingLivenessCheckCountsAsAlive)
{
    meeting()->setCurrentRecording(kM1, true);
    // A single failing liveness answer; the page must treat it as a live engine.
    EXPECT_CALL(*meetingsPort, isDriverAlive()).WillOnce([] { return test::failing<bool>(test::apiError()); });
    // Because the engine counts as alive, the current meeting is shown without going through the
    // core.
    EXPECT_CALL(*meetingsPort, meetingResume(_)).Times(0);

    page(MeetingEntryResume{kM1}).dispatch();
    settle();

    EXPECT_EQ(logic->state().meetingId, std::optional<QString>(kM1));
    const std::vector<QString> lines = log.lines(QStringLiteral("meeting"));
    // The warning may come among other lines, so any matching line is enough.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const QString& line) {
        return line.startsWith(u("WARN isDriverAlive failed, assume alive (fail-safe): "));
    }));
}

TEST_F(MeetingPageResumeTest, AResumedMeetingReloadsItsFinalsAndSpeakers)
{
    // One stored final, s1, for the resumed meeting.
    EXPECT_CALL(*transcriptPort, getFinalSegments(kM2)).WillOnce([](const QString&) {
        return test::ready(QList<TranscriptSegment>{{QStringLiteral("s1"), kM2, 0, u("一"), 0, 10, SegmentSource{}, 0}});
    });
    // A key segment for s1, so the loaded final must come back flagged as key.
    EXPECT_CALL(*transcriptPort, getKeySegments(kM2)).WillOnce([](const QString&) {
        return test::ready(QList<KeySegment>{{kM2, QStringLiteral("s1"), 0, 0, u("一")}});
    });
    // Speakers are fetched once during the same reload.
    EXPECT_CALL(*transcriptPort, getSpeakers(kM2));

    page(MeetingEntryResume{kM2}).dispatch();
    settle();

    ASSERT_EQ(transcript()->state().finals.size(), 1);
    // isKey comes from matching the key segment to the final by its segment id.
    EXPECT_TRUE(transcript()->state().finals.at(0).isKey);
}

struct RecoveredClockCase {
    const char* name;
    // The core's answer for how far the meeting's clock has run; none: the
    // call fails.
    std::optional<std::int64_t> position;
    // How far before the fake clock's now the recovered start must lie.
    qint64 countedBackMs;
};

void PrintTo(const RecoveredClockCase& c, std::ostream* out)
{
    *out << c.name;
}

class RecoveredClockTest : public test::MeetingPageFixture, public testing::WithParamInterface<RecoveredClockCase> {};

// A meeting resumed after its engine stopped runs on from where the core's
// clock stands, the end of its recorded audio, which may lie well past its
// last stored line; without the core's answer, from that line.
TEST_P(RecoveredClockTest, TheRunningTimeOfAResumedMeetingCountsFromTheCoresClock)
{
    const RecoveredClockCase& c = GetParam();
    // A dead engine sends the current-meeting entry through the core, which is where the clock is
    // recovered.
    ON_CALL(*meetingsPort, isDriverAlive()).WillByDefault([] { return test::ready(false); });
    // The last stored line ends at 11'000 ms, the fallback when the core gives no position.
    ON_CALL(*transcriptPort, getFinalSegments(kM2)).WillByDefault([](const QString&) {
        return test::ready(
            QList<TranscriptSegment>{{QStringLiteral("s1"), kM2, 0, u("一"), 2'000, 11'000, SegmentSource{}, 0}});
    });
    // The position is asked exactly once per resume.
    EXPECT_CALL(*meetingsPort, meetingPosition(kM2)).WillOnce([&c](const QString&) {
        return c.position ? test::ready(*c.position) : test::failing<std::int64_t>(test::apiError());
    });

    page(MeetingEntryResume{kM2}).dispatch();
    settle();

    // The recovered start is the meeting id with now minus the time run so far, so the running
    // time shown equals that time.
    EXPECT_EQ(container.read(recoveredMeetingStartProvider),
              std::optional<RecoveredMeetingStart>(
                  RecoveredMeetingStart{kM2, clock.now().toMSecsSinceEpoch() - c.countedBackMs}));
}

// With an answer of 20'480 ms, past the line's 11'000 ms end, the start is now − 20'480. When the
// call fails, the start is now − 11'000, counted from the last line's end.
INSTANTIATE_TEST_SUITE_P(Cases, RecoveredClockTest,
                         testing::Values(RecoveredClockCase{"PastTheLastLine", 20'480, 20'480},
                                         RecoveredClockCase{"WithoutTheCoresAnswer", std::nullopt, 11'000}),
                         [](const testing::TestParamInfo<RecoveredClockCase>& c) { return std::string(c.param.name); });

} // namespace
} // namespace cf
