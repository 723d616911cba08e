// The running meeting on the page: pause and end while busy, end failures
// up to the forced end, the speaker reload throttle, leaving on the end of
// the meeting, the reloads of finals and speakers, the live transcript
// reaching its holder also while the page is gone, and the live meeting as
// the page's view draws it and acts on it.

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "core/meetings/meetings_list_controller.h"
#include "features/meeting/logic/meeting_page_fixture.h"
#include "features/meeting/logic/meeting_page_live_model.h"
#include "features/speakers/logic/speakers_controller.h"
#include "platform/async/spawn.h"

namespace cf {
namespace {

using test::Gate;
using test::GateAwaiter;
using test::runTask;
using testing::_;
using testing::ElementsAre;

// kM1 is the meeting that every RunningMeetingTest shows. The expected minutes location
// "/postmeeting/m1" and each port matcher below are built from this id.
const QString kM1 = QStringLiteral("m1");

// Reads a UTF-8 literal into a QString. The Chinese texts compared with host errors, confirmations
// and log lines go through it so their bytes are not read as Latin-1.
QString u(const char* text)
{
    return QString::fromUtf8(text);
}

// Builds a final transcript update for the given segment id and text, with the other fields fixed
// at 0, 0 and 10, so tests vary only id and text. Ids are ASCII, so they are read as Latin-1.
TranscriptUpdate finalLine(const char* id, const char* text = "好")
{
    return {TranscriptKind::final_, QString::fromLatin1(id), 0, u(text), 0, 10};
}

// Same shape as finalLine but of kind draft. A draft followed by a final with the same id is the
// pair the tests use to see a finished draft leave the drafts list.
TranscriptUpdate draftLine(const char* id, const char* text = "草")
{
    return {TranscriptKind::draft, QString::fromLatin1(id), 0, u(text), 0, 10};
}

// A stored segment of meeting m1, as getFinalSegments answers it, with a default SegmentSource.
// The reload tests feed it back through the final-segment read.
TranscriptSegment stored(const char* id, const char* text = "存")
{
    return {QString::fromLatin1(id), kM1, 0, u(text), 0, 10, SegmentSource{}, 0};
}

// A page that shows the running meeting m1.
class RunningMeetingTest : public test::MeetingPageFixture {
protected:
    // Makes m1 the current recording and resumes the page into it, so every test starts with
    // state().meetingId == m1. The ASSERT stops a test whose resume did not land. Clearing the
    // port expectations and the recorded states afterwards keeps the resume's own calls out of
    // each test's counts.
    void SetUp() override
    {
        meeting()->setCurrentRecording(kM1, true);
        page(MeetingEntryResume{kM1}).dispatch();
        settle();
        ASSERT_EQ(logic->state().meetingId, std::optional<QString>(kM1));
        verifyAndClearPorts();
        states.clear();
    }

    // A void task that stays suspended until the test releases the gate. It keeps a port call in
    // flight while the test dispatches further actions against the busy page.
    static QCoro::Task<void> gatedVoid(std::shared_ptr<Gate> gate)
    {
        co_await GateAwaiter{*gate};
    }

    // Uses ON_CALL, not EXPECT_CALL, so any number of ends may fail with NETWORK_ERROR. A test can
    // later swap this default for a success without violating an expectation.
    void failEnds()
    {
        ON_CALL(*meetingsPort, meetingEndFast(_)).WillByDefault([](const QString&) {
            return test::failingVoid(test::apiError("NETWORK_ERROR", "offline"));
        });
    }
};

// The first pause waits at the gate, so busy is true while a second pause and an end are spawned.
// meetingPause may be called only once and meetingEndFast never, so both extra actions are dropped
// without an error. Releasing the gate lets the first pause finish and clear busy.
TEST_F(RunningMeetingTest, ASecondPauseOrEndWhileOneIsInFlightDoesNothing)
{
    auto gate = std::make_shared<Gate>();
    EXPECT_CALL(*meetingsPort, meetingPause(kM1)).WillOnce([gate](const QString&) { return gatedVoid(gate); });
    EXPECT_CALL(*meetingsPort, meetingEndFast(_)).Times(0);

    // spawn instead of runTask: runTask would wait for the gated pause, and the test needs to act
    // while the pause is still in flight.
    spawn(logic->pauseMeeting());
    settle();
    EXPECT_TRUE(logic->state().busy);
    spawn(logic->pauseMeeting());
    spawn(logic->endMeeting());
    settle();

    gate->release();
    settle();
    EXPECT_FALSE(logic->state().busy);
    EXPECT_TRUE(host.errors.empty());
}

TEST_F(RunningMeetingTest, AFailedPauseSaysSoAndClearsBusy)
{
    EXPECT_CALL(*meetingsPort, meetingPause(kM1)).WillOnce([](const QString&) {
        return test::failingVoid(test::apiError("NETWORK_ERROR", "offline"));
    });

    runTask(logic->pauseMeeting());

    // The expected text is derived through the same CfException conversion the page uses. The test
    // therefore checks the "暂停失败：" prefix and not the wording of the network message.
    const QString message = CfException::fromApiError(test::apiError("NETWORK_ERROR", "offline")).userMessage();
    EXPECT_THAT(host.errors, ElementsAre(u("暂停失败：") + message));
    EXPECT_FALSE(logic->state().busy);
}

// Trace: ends one and two show the plain error and ask nothing. End three asks to force the end
// instead of showing the error. The first false answer declines it; end four asks again with the
// same count text, and the second false declines that. A success then resets endFailures from 4 to
// 0, leaves for the minutes and clears the current recording.
TEST_F(RunningMeetingTest, TheThirdFailedEndInARowOffersTheForcedEndUntilAnEndSucceeds)
{
    failEnds();
    const QString message = CfException::fromApiError(test::apiError("NETWORK_ERROR", "offline")).userMessage();
    host.confirmAnswers = {false, false};

    runTask(logic->endMeeting());
    runTask(logic->endMeeting());
    EXPECT_THAT(host.errors, ElementsAre(message, message));
    EXPECT_TRUE(host.confirmations.empty());

    runTask(logic->endMeeting());
    ASSERT_EQ(host.confirmations.size(), 1U);
    EXPECT_EQ(host.confirmations[0].title, u("结束会议失败"));
    EXPECT_EQ(host.confirmations[0].message, u("已失败 3 次，是否强制标记结束？（会议数据可能丢失）"));
    EXPECT_EQ(host.confirmations[0].confirmLabel, u("强制结束"));
    EXPECT_TRUE(host.confirmations[0].destructive);

    runTask(logic->endMeeting());
    EXPECT_EQ(host.confirmations.size(), 2U) << "cancelled, and the next failure offers it again";
    EXPECT_EQ(host.confirmations[1].message, u("已失败 3 次，是否强制标记结束？（会议数据可能丢失）"));
    EXPECT_EQ(logic->state().endFailures, 4);
    // Still two errors: from the third failure on, the forced-end question takes the place of the
    // error message.
    EXPECT_EQ(host.errors.size(), 2U);

    ON_CALL(*meetingsPort, meetingEndFast(_)).WillByDefault([](const QString&) { return test::readyVoid(); });
    runTask(logic->endMeeting());
    EXPECT_EQ(logic->state().endFailures, 0);
    EXPECT_THAT(host.locations(), ElementsAre(u("/postmeeting/m1")));
    EXPECT_FALSE(meeting()->state().currentRecordingId);
}

// One row per answer of markMeetingAborted. marks true makes the call succeed; otherwise it fails
// with failureCode and failureMessage. locations, errors and currentAfter are what the host and
// the meeting controller must hold afterwards.
struct ForcedEndCase {
    const char* name;
    bool marks;
    // What the core answers when it does not mark the meeting.
    const char* failureCode;
    const char* failureMessage;
    std::vector<QString> locations;
    std::vector<QString> errors;
    bool currentAfter;
};

// Gives gtest the row name to print, so a failing row is reported by name instead of as raw bytes.
void PrintTo(const ForcedEndCase& c, std::ostream* out)
{
    *out << c.name;
}

class ForcedEndTest : public RunningMeetingTest, public testing::WithParamInterface<ForcedEndCase> {};

// The confirmation is answered yes while a spawned task holds the transition lock at a gate.
// runTask returning at all shows that the forced end ran without waiting for that lock. The lock
// is released at the end so the spawned task finishes before teardown.
TEST_P(ForcedEndTest, MarksTheMeetingAbortedWithoutTheLock)
{
    const ForcedEndCase& c = GetParam();
    host.confirmAnswers = {true};
    EXPECT_CALL(*meetingsPort, markMeetingAborted(kM1)).WillOnce([&c](const QString&) {
        return c.marks ? test::readyVoid() : test::failingVoid(test::apiError(c.failureCode, c.failureMessage));
    });
    // A transition holding the lock does not hold the forced end up.
    auto lock = std::make_shared<Gate>();
    spawn(meeting()->withTransitionLock([lock]() -> QCoro::Task<void> { co_await GateAwaiter{*lock}; }));

    runTask(logic->showForceEndDialog(kM1));

    EXPECT_EQ(host.locations(), c.locations);
    EXPECT_EQ(host.errors, c.errors);
    EXPECT_EQ(meeting()->state().currentRecordingId.has_value(), c.currentAfter);
    lock->release();
    settle();
}

// A marked meeting leaves for the minutes and is no longer current. Any failure keeps it current.
// The generic "强制结束失败，请重启应用" is shown unless the core's message is the disk-full text, which is
// shown as it stands. The internal row has the same code as disk_full, so the choice goes by the
// message. The last argument names each generated test after its row.
INSTANTIATE_TEST_SUITE_P(
    Cases, ForcedEndTest,
    testing::Values(
        ForcedEndCase{"marked", true, "", "", {u("/postmeeting/m1")}, {}, false},
        ForcedEndCase{"not_marked", false, "NETWORK_ERROR", "offline", {}, {u("强制结束失败，请重启应用")}, true},
        // A restart would lose the lines the full disk keeps waiting.
        ForcedEndCase{"disk_full",
                      false,
                      "INTERNAL_ERROR",
                      "磁盘空间不足，无法保存。请释放磁盘空间后重试",
                      {},
                      {u("磁盘空间不足，无法保存。请释放磁盘空间后重试")},
                      true},
        ForcedEndCase{"internal", false, "INTERNAL_ERROR", "sqlite: busy", {}, {u("强制结束失败，请重启应用")}, true}),
    [](const testing::TestParamInfo<ForcedEndCase>& row) { return std::string(row.param.name); });

// No yes is queued in confirmAnswers, so the dialog counts as dismissed. markMeetingAborted must
// not be called and the page must not navigate.
TEST_F(RunningMeetingTest, ADismissedForcedEndDoesNothing)
{
    EXPECT_CALL(*meetingsPort, markMeetingAborted(_)).Times(0);
    runTask(logic->showForceEndDialog(kM1));
    EXPECT_TRUE(host.navigations.empty());
}

// The end itself leaves for the minutes, and the ended event for the same meeting then arrives.
// The single location shows the second trigger does not navigate again. The end also reloads the
// meetings list at least once.
TEST_F(RunningMeetingTest, AnEndAndItsEndedEventLeaveForTheMinutesOnce)
{
    EXPECT_CALL(*meetingsPort, listMeetings()).Times(testing::AtLeast(1));
    runTask(logic->endMeeting());
    emitState(kM1, MeetingStateStatus::ended);

    EXPECT_THAT(host.locations(), ElementsAre(u("/postmeeting/m1")));
}

// eventMeeting is the id a meeting-state event carries (nullopt for an event without one). status
// is its status, and leaves says whether the page must go to /postmeeting/m1.
struct LeaveCase {
    const char* name;
    std::optional<QString> eventMeeting;
    MeetingStateStatus status;
    bool leaves;
};

void PrintTo(const LeaveCase& c, std::ostream* out)
{
    *out << c.name;
}

class LeaveOnEventTest : public RunningMeetingTest, public testing::WithParamInterface<LeaveCase> {};

// Only ended or aborted events carrying m1 make the page leave. Another meeting's id, a missing
// id, or a paused or generating status keep it in place.
TEST_P(LeaveOnEventTest, LeavesOnlyForTheEndOfItsOwnMeeting)
{
    const LeaveCase& c = GetParam();
    emitState(c.eventMeeting, c.status);
    EXPECT_EQ(host.locations(), c.leaves ? std::vector<QString>{u("/postmeeting/m1")} : std::vector<QString>{});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LeaveOnEventTest,
    testing::Values(LeaveCase{"ended", kM1, MeetingStateStatus::ended, true},
                    LeaveCase{"aborted", kM1, MeetingStateStatus::aborted, true},
                    LeaveCase{"ended_of_another_meeting", QStringLiteral("m2"), MeetingStateStatus::ended, false},
                    LeaveCase{"ended_without_an_id", std::nullopt, MeetingStateStatus::ended, false},
                    LeaveCase{"paused", kM1, MeetingStateStatus::paused, false},
                    LeaveCase{"generating", kM1, MeetingStateStatus::generating, false}),
    [](const testing::TestParamInfo<LeaveCase>& row) { return std::string(row.param.name); });

TEST_F(RunningMeetingTest, AnEndWhileTheStreamReportsAnErrorOnlyWarns)
{
    // An error pushed into the meeting-state stream neither navigates nor reaches the host. It
    // only writes a WARN line with the meetingStateStream prefix to the "meeting" log.
    meetingStates.addError(std::make_exception_ptr(test::apiError("STREAM", "broken")));
    settle();
    EXPECT_TRUE(host.navigations.empty());
    const std::vector<QString> lines = log.lines(QStringLiteral("meeting"));
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const QString& line) {
        return line.startsWith(u("WARN meetingStateStream error: "));
    }));
}

// The core says once why the audio stopped; the page keeps saying it for
// that meeting whatever comes after, and takes no other meeting's word.
TEST_F(RunningMeetingTest, TheWordThatTheAudioStoppedStaysForTheShownMeeting)
{
    const QString diskFull = u("录音未保存：磁盘空间不足，录音已停止，停止前录下的部分仍会保留；转写仍在继续");
    // Pushes one meeting-state event with the given id, status, message and persistFailed flag,
    // then settles, so the page has handled each event before the next one arrives.
    const auto send = [this](std::optional<QString> id, MeetingStateStatus status, std::optional<QString> message,
                             bool persistFailed) {
        meetingStates.add(MeetingState{std::move(id), status, true, std::move(message), persistFailed});
        settle();
    };
    send(kM1, MeetingStateStatus::recording, u("网络连接中断，正在重连"), false);
    send(kM1, MeetingStateStatus::recording, std::nullopt, true);
    send(QStringLiteral("m2"), MeetingStateStatus::recording, diskFull, true);
    send(std::nullopt, MeetingStateStatus::recording, diskFull, true);
    // A message without persistFailed, persistFailed without a message, and both together from m2
    // or from an event with no id all leave the notice unset.
    EXPECT_FALSE(logic->state().recordingNotice) << "no word on this meeting's audio yet";

    send(kM1, MeetingStateStatus::recording, diskFull, true);
    EXPECT_EQ(logic->state().recordingNotice, std::optional<QString>(diskFull));
    // Once set, the notice survives later m1 events that carry neither flag nor message, including
    // the switch to paused.
    send(kM1, MeetingStateStatus::recording, std::nullopt, false);
    send(kM1, MeetingStateStatus::paused, std::nullopt, false);
    EXPECT_EQ(logic->state().recordingNotice, std::optional<QString>(diskFull));
}

// loads counts getSpeakers calls, starting from the time the meeting was shown.
TEST_F(RunningMeetingTest, FinalLinesReloadTheSpeakersAtMostEveryThreeSeconds)
{
    int loads = 0;
    ON_CALL(*transcriptPort, getSpeakers(kM1)).WillByDefault([&loads](const QString&) {
        ++loads;
        return test::ready(QList<Speaker>{});
    });

    // Trace: final a at t=0 reloads (1). Final b at 1000 ms, then draft c, then final c at 2999 ms
    // are all inside the 3000 ms window, and drafts never reload. Final d at exactly 3000 ms
    // reloads (2), so the window is counted from the last reload and 3000 ms itself passes.
    // lastSpeakerRefresh then equals that reload's time.
    transcriptUpdates.add(finalLine("a"));
    settle();
    EXPECT_EQ(loads, 1) << "the first final after the meeting is shown";
    clock.advance(std::chrono::milliseconds(1'000));
    transcriptUpdates.add(finalLine("b"));
    transcriptUpdates.add(draftLine("c"));
    clock.advance(std::chrono::milliseconds(1'999));
    transcriptUpdates.add(finalLine("c"));
    settle();
    EXPECT_EQ(loads, 1);
    clock.advance(std::chrono::milliseconds(1));
    transcriptUpdates.add(finalLine("d"));
    settle();
    EXPECT_EQ(loads, 2) << "three seconds after the last reload";
    EXPECT_EQ(logic->state().lastSpeakerRefresh, std::optional<QDateTime>(clock.now()));
}

// The page gets default services and an edit-draft entry and is never dispatched, so it shows no
// meeting. maybeRefreshSpeakers returns without a reload, and lastSpeakerRefresh stays unset.
TEST(MeetingPageSpeakerThrottle, NoMeetingNoReload)
{
    test::FakeMeetingPageHost host;
    // No meeting is shown: nothing is reached.
    MeetingPageController logic(MeetingPageServices{}, MeetingEntryEditDraft{kM1}, host);
    logic.maybeRefreshSpeakers();
    EXPECT_FALSE(logic.state().lastSpeakerRefresh);
}

// The transcript holder is fed by the update stream, not by the page logic. After logic.reset(),
// final a with "完成" still lands in finals and takes draft a out of drafts, and draft b becomes the
// only draft.
TEST_F(RunningMeetingTest, TheTranscriptReachesItsHolderAlsoWhileThePageIsGone)
{
    transcriptUpdates.add(draftLine("a"));
    settle();
    EXPECT_EQ(transcript()->state().drafts.size(), 1);

    logic.reset();
    transcriptUpdates.add(finalLine("a", "完成"));
    transcriptUpdates.add(draftLine("b"));
    settle();

    const TranscriptViewState& view = transcript()->state();
    ASSERT_EQ(view.finals.size(), 1);
    EXPECT_EQ(view.finals.at(0).text, u("完成"));
    ASSERT_EQ(view.drafts.size(), 1);
    EXPECT_EQ(view.drafts.at(0).segmentId, QStringLiteral("b"));
}

// The final-segment read waits at the gate and then answers a and b. Draft b arrives before the
// reload and final c arrives during it. Afterwards finals are a, b, c in that order: the reload
// merges its lines with the live one instead of replacing them. Draft b is gone because b is now
// final.
TEST_F(RunningMeetingTest, ReloadingFinalsKeepsLinesThatArriveMeanwhileAndDropsFinishedDrafts)
{
    auto gate = std::make_shared<Gate>();
    EXPECT_CALL(*transcriptPort, getFinalSegments(kM1)).WillOnce([gate](const QString&) -> QCoro::Task<QList<TranscriptSegment>> {
        co_await GateAwaiter{*gate};
        co_return QList<TranscriptSegment>{stored("a"), stored("b")};
    });
    transcriptUpdates.add(draftLine("b"));
    settle();

    spawn(logic->loadFinals(kM1));
    settle();
    transcriptUpdates.add(finalLine("c", "请求中"));
    settle();
    gate->release();
    settle();

    const TranscriptViewState& view = transcript()->state();
    QList<QString> ids;
    for (const LiveTranscriptSegment& line : view.finals)
        ids.push_back(line.segmentId);
    EXPECT_EQ(ids, (QList<QString>{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    EXPECT_TRUE(view.drafts.isEmpty());
}

// The three flags pick which of the final, key-segment and speaker reads fail. errors are the host
// errors expected, and warnings the WARN lines expected apart from the generic network-failure
// lines.
struct ReloadFailureCase {
    const char* name;
    bool finalsFail;
    bool keysFail;
    bool speakersFail;
    std::vector<QString> errors;
    std::vector<QString> warnings;
};

void PrintTo(const ReloadFailureCase& c, std::ostream* out)
{
    *out << c.name;
}

class ReloadFailureTest : public RunningMeetingTest, public testing::WithParamInterface<ReloadFailureCase> {};

TEST_P(ReloadFailureTest, SaysWhatCouldNotBeLoaded)
{
    const ReloadFailureCase& c = GetParam();
    ON_CALL(*transcriptPort, getFinalSegments(kM1)).WillByDefault([&c](const QString&) {
        if (c.finalsFail)
            return test::failing<QList<TranscriptSegment>>(test::apiError("NETWORK_ERROR", "offline"));
        return test::ready(QList<TranscriptSegment>{stored("a")});
    });
    ON_CALL(*transcriptPort, getKeySegments(kM1)).WillByDefault([&c](const QString&) {
        if (c.keysFail)
            return test::failing<QList<KeySegment>>(test::apiError("NETWORK_ERROR", "offline"));
        return test::ready(QList<KeySegment>{});
    });
    ON_CALL(*transcriptPort, getSpeakers(kM1)).WillByDefault([&c](const QString&) {
        if (c.speakersFail)
            return test::failing<QList<Speaker>>(test::apiError("NETWORK_ERROR", "offline"));
        return test::ready(QList<Speaker>{Speaker{0, kM1, std::nullopt}});
    });
    // Clearing the log drops the resume's lines, so only the two reloads below are compared.
    log.clear();

    runTask(logic->loadFinals(kM1));
    runTask(logic->loadSpeakers(kM1));

    EXPECT_EQ(host.errors, c.errors);
    std::vector<QString> warnings;
    for (const QString& line : log.lines(QStringLiteral("meeting"))) {
        // Lines holding the full " failed: NETWORK_ERROR offline" text are left out. Each row is
        // then compared only against the warnings its own failure names.
        if (line.startsWith(u("WARN ")) && !line.contains(u(" failed: NETWORK_ERROR offline")))
            warnings.push_back(line);
    }
    EXPECT_EQ(warnings, c.warnings);
    // A failed key-segment read shows no error and still keeps the single stored final, just
    // without key marks. Only a failed final read leaves finals empty.
    EXPECT_EQ(transcript()->state().finals.size(), c.finalsFail ? 0 : 1) << "finals stay without key marks";
}

// The user message for a network error, derived the same way the page derives it. The expected
// error texts in the rows are built from it.
const QString kOffline = CfException::fromApiError(test::apiError("NETWORK_ERROR", "offline")).userMessage();

INSTANTIATE_TEST_SUITE_P(
    Cases, ReloadFailureTest,
    testing::Values(ReloadFailureCase{"finals", true, false, false, {u("历史转写加载失败：") + kOffline},
                                      {u("WARN loadFinals failed: NETWORK_ERROR")}},
                    ReloadFailureCase{"key_segments", false, true, false, {}, {u("WARN loadKeyed failed（降级无标记恢复）")}},
                    ReloadFailureCase{"speakers", false, false, true, {u("说话人加载失败：") + kOffline},
                                      {u("WARN loadSpeakers failed: NETWORK_ERROR")}}),
    [](const testing::TestParamInfo<ReloadFailureCase>& row) { return std::string(row.param.name); });

TEST_F(RunningMeetingTest, ReloadsFinishingAfterThePageWentAwayApplyNothing)
{
    auto gate = std::make_shared<Gate>();
    // The speaker read waits at the gate. The host stops showing the page before the read answers,
    // and the answer, speaker 7, must not reach the speakers controller.
    EXPECT_CALL(*transcriptPort, getSpeakers(kM1)).WillOnce([gate](const QString&) -> QCoro::Task<QList<Speaker>> {
        co_await GateAwaiter{*gate};
        co_return QList<Speaker>{Speaker{7, kM1, std::nullopt}};
    });
    spawn(logic->loadSpeakers(kM1));
    settle();
    host.shown = false;
    gate->release();
    settle();
    EXPECT_TRUE(container.read(speakersControllerProvider).speakers.isEmpty());
}

// The view draws the session's flags and the running time from the start
// the meetings list tells; each change is announced once it differs.
TEST_F(RunningMeetingTest, TheLiveModelDrawsTheSessionAndTheStartOfTheRecording)
{
    // A fixed epoch time in milliseconds. The live model must hand it on unchanged as startedAtMs
    // once the meetings list holds m1.
    constexpr std::int64_t kStartedAtMs = 1'797'321'600'000;
    ON_CALL(*meetingsPort, listMeetings()).WillByDefault([] {
        return test::ready(
            QList<Meeting>{Meeting{kM1, u("周会"), kStartedAtMs, std::nullopt, std::nullopt, MeetingStatus::recording,
                                   QStringLiteral("live"), 0, std::nullopt, std::nullopt, std::nullopt, 0, 0, 0}});
    });
    const std::unique_ptr<MeetingPageLiveModel> live = composeMeetingPageLiveModel(container);
    std::vector<MeetingPageLiveValues> published;
    // published records the state after each stateChanged. The loop at the end checks that no two
    // consecutive states are equal.
    QObject::connect(live.get(), &MeetingPageLiveModel::stateChanged, [&] { published.push_back(live->state()); });
    EXPECT_TRUE(live->state().isRecording);
    // Recording comes from the meeting controller. The start time comes only from the meetings
    // list, which is not loaded until the next step.
    EXPECT_FALSE(live->state().startedAtMs.has_value()) << "the list does not hold the meeting yet";

    runTask(container.controller(meetingsListProvider)->load());
    settle();
    EXPECT_EQ(live->state().startedAtMs, std::optional<qint64>(kStartedAtMs));

    // A paused event with a message sets isMeetingPaused and copies the message into
    // degradedMessage. startedAtMs stays unchanged.
    meetingStates.add(MeetingState{kM1, MeetingStateStatus::paused, false, u("会议已暂停"), false});
    settle();
    EXPECT_TRUE(live->state().isMeetingPaused);
    EXPECT_EQ(live->state().degradedMessage, std::optional<QString>(u("会议已暂停")));
    EXPECT_EQ(live->state().startedAtMs, std::optional<qint64>(kStartedAtMs)) << "the same recording goes on";
    ASSERT_FALSE(published.empty());
    for (size_t i = 1; i < published.size(); ++i)
        EXPECT_NE(published[i], published[i - 1]) << "no announcement without a change";
}

// A logout or login brings a new session: the values follow it and the
// microphone reaches it, not the session that was dropped.
TEST_F(RunningMeetingTest, TheLiveModelFollowsANewSession)
{
    // The old controller is kept through a shared_ptr so its state can still be read after the
    // provider is invalidated.
    const std::unique_ptr<MeetingPageLiveModel> live = composeMeetingPageLiveModel(container);
    ASSERT_TRUE(live->state().isRecording);
    const std::shared_ptr<MeetingController> dropped = meeting();

    // Invalidating the provider replaces the meeting controller. The live model follows the new
    // one, which has no current recording yet, so isRecording turns false until the new controller
    // is given m1.
    container.invalidate(meetingControllerProvider);
    settle();
    EXPECT_FALSE(live->state().isRecording);

    meeting()->setCurrentRecording(kM1, true);
    settle();
    EXPECT_TRUE(live->state().isRecording);
    EXPECT_CALL(*meetingsPort, setMicMuted(true)).WillOnce([](bool) { return test::ready(true); });
    // The mute toggle goes through the new controller. Both the live model and that controller
    // become muted, and the dropped controller stays unmuted.
    runTask(live->toggleMicMute());
    settle();
    EXPECT_TRUE(live->state().isMicMuted);
    EXPECT_TRUE(meeting()->state().isMicMuted);
    EXPECT_NE(meeting(), dropped);
    EXPECT_FALSE(dropped->state().isMicMuted);
}

} // namespace
} // namespace cf
