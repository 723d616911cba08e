// The live meeting engine driven on the core's worker as the bridge drives
// it, on a manual clock: the order of replies and events, the transcript's
// rules, the transitions' errors, the speech link, the automatic pause and
// end, the duration limit, the stored transcript and its deletion.

#include <cerrno>
#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "cfcore/generated/core_types_wire.h"
#include "cfcore/generated/user_texts.h"
#include "common/disk_fault_seam.h"
#include "common/file_ops.h"
#include "common/uuid.h"
#include "core_areas.h"
#include "recordings/recording_store.h"
#include "runtime/scheduler.h"
#include "settings/settings_store.h"
#include "support/backup_fixtures.h"
#include "support/core_calls.h"

namespace cfcore {

// Lets googletest print a MeetingState in failure messages, so a failed EXPECT_EQ on states shows
// every field. An absent meeting id prints as "-", an absent message as an empty quoted string,
// and the status as its integer value.
void PrintTo(const MeetingState& state, std::ostream* out)
{
    *out << "{" << state.meetingId.value_or("-") << ", status " << static_cast<int>(state.status) << ", asr "
         << state.asrConnected << ", \"" << state.message.value_or("") << "\", persistFailed " << state.persistFailed
         << "}";
}

namespace {

using test::call;
using test::onWorker;
using test::Posted;
using test::Reply;

// Set once in SetUpTestSuite from openFreshCore. Its parent folder is the account folder that the
// recording tests search for WAV files and the recordings directory.
std::string s_dbPath;
// Port that receives every MeetingState the engine broadcasts. It is opened once for the whole
// suite, so each test reads only the messages placed after a mark it took first.
std::int64_t s_statePort = 0;
// Port that receives every TranscriptUpdate, shared by all tests in the same way as the state
// port.
std::int64_t s_transcriptPort = 0;

// A reply is posted before the rest of its task runs on the worker (the
// state event, the last finals), so reading waits for the worker first.
template <typename T>
std::vector<std::pair<std::size_t, T>> itemsOf(std::int64_t port, std::size_t afterPlace = 0)
{
    // Running an empty task waits until the worker has drained the work queued before it. The
    // state event and last finals posted after a reply are then in the message list before it is
    // read.
    onWorker([] {});
    std::vector<std::pair<std::size_t, T>> items;
    // Keeps only messages placed strictly after afterPlace whose first byte is zero, and decodes
    // each one as T. Any other message on the port is skipped rather than decoded.
    for (const Posted& posted : test::messagesOf(port)) {
        if (posted.place > afterPlace && !posted.bytes.empty() && posted.bytes.front() == 0)
            items.emplace_back(posted.place, Reply{posted.bytes, posted.place}.value<T>());
    }
    // Pairs stay in posting order, each with its place, so callers can compare places across the
    // two ports.
    return items;
}

std::vector<std::pair<std::size_t, MeetingState>> statesAfter(std::size_t place)
{
    // Strictly after place. Passing a reply's place minus one therefore also takes in a state
    // posted at that very place.
    return itemsOf<MeetingState>(s_statePort, place);
}

// A final sent again for a segment settled before carries the speaker the
// segment's voice was told apart as since.
bool isRevision(const TranscriptUpdate& update, std::set<std::string>& settled)
{
    // Drafts are never revisions, and they do not enter the settled set.
    if (update.kind != TranscriptKind::final_)
        return false;
    // set::insert reports false in .second when the id is already present. For finals of segments
    // "a", "b", "a" the results are false, false, true, so only the second final of "a" counts as
    // a revision.
    return !settled.insert(update.segmentId).second;
}

// The drafts and the settling finals, without the revisions.
std::vector<TranscriptUpdate> transcriptAfter(std::size_t place)
{
    std::vector<TranscriptUpdate> updates;
    std::set<std::string> settled;
    // isRevision runs on every message from the port's start, before the place test. Finals placed
    // before the mark therefore still enter the settled set. With the operands swapped,
    // short-circuiting would skip them, and a revision after the mark would be taken for a first
    // final.
    for (auto& [at, update] : itemsOf<TranscriptUpdate>(s_transcriptPort)) {
        if (!isRevision(update, settled) && at > place)
            updates.push_back(update);
    }
    return updates;
}

std::vector<TranscriptUpdate> revisionsAfter(std::size_t place)
{
    std::vector<TranscriptUpdate> revisions;
    std::set<std::string> settled;
    for (auto& [at, update] : itemsOf<TranscriptUpdate>(s_transcriptPort)) {
        // Same order of checks as in transcriptAfter, so the settled set sees finals from before
        // the mark as well.
        if (isRevision(update, settled) && at > place)
            revisions.push_back(update);
    }
    return revisions;
}

// The place of the latest state or transcript message.
std::size_t lastPlace()
{
    // Drains the worker first, so the mark also covers events posted by work that is still queued.
    // Taking it too early would let those older events count as new.
    onWorker([] {});
    std::size_t last = 0;
    // Takes the highest place over both ports. Places are compared across ports, which assumes
    // they share one ordering, as the tests' mixed comparisons also do.
    for (std::int64_t p : {s_statePort, s_transcriptPort}) {
        for (const Posted& posted : test::messagesOf(p))
            last = std::max(last, posted.place);
    }
    return last;
}

void advance(std::int64_t ms)
{
    // Moves the scheduler's manual clock, which drives the engine's timers and simulated speech.
    // Nothing happens between calls unless the clock is advanced.
    Scheduler::instance().advanceManualClock(ms);
}

void setSetting(const std::string& key, const std::string& value)
{
    // Settings are written through the core's database on the worker, so the engine reads the new
    // value on its next check.
    onWorker([&] { writeSetting(Core::instance().context.database(), key, value); });
}

void setCloudFeatures(bool enabled)
{
    // Switches the cloud features on or off. The suite turns them on in setup, and the tests that
    // turn them off turn them back on at their end.
    onWorker([enabled] { writeSwitch(Core::instance().context.database(), kCloudFeaturesKey, enabled); });
}

Reply start(const std::string& id)
{
    return call<std::string>([&](Core& core, Call<std::string> c) {
        // The last field of the start request is the hotword list, as startWith shows. The title
        // given here is compared against the stored meeting in the first test.
        core.meetings.meetingStart(std::move(c), {0, id, "周会", std::nullopt, std::nullopt, std::nullopt, std::nullopt});
    });
}

Reply startWith(const std::string& id, std::optional<std::vector<Hotword>> hotwords)
{
    return call<std::string>([&](Core& core, Call<std::string> c) {
        // Same request as start, with the given hotword list, or nullopt, in its last field.
        core.meetings.meetingStart(std::move(c), {0, id, "周会", std::nullopt, std::nullopt, std::nullopt, hotwords});
    });
}

Reply setMuted(bool muted)
{
    // The reply's bool is false when no meeting is live, as the muted test checks before starting
    // one. Otherwise it is true, including when the microphone is already in the requested state.
    return call<bool>([muted](Core& core, Call<bool> c) { core.meetings.setMicMuted(std::move(c), {0, muted}); });
}

// One of the meeting operations that take only an id.
enum class Op { pause, resume, end, abort, reconnect };

// Sends one id-only operation and returns its reply. End maps to meetingEndFast and abort to
// markMeetingAborted, so "abort" in these tests is the forced end.
Reply run(Op op, const std::string& id)
{
    return call<void>([&](Core& core, Call<void> c) {
        switch (op) {
        case Op::pause: return core.meetings.meetingPause(std::move(c), {0, id});
        case Op::resume: return core.meetings.meetingResume(std::move(c), {0, id});
        case Op::end: return core.meetings.meetingEndFast(std::move(c), {0, id});
        case Op::abort: return core.meetings.markMeetingAborted(std::move(c), {0, id});
        case Op::reconnect: return core.meetings.reconnectNow(std::move(c), {0, id});
        }
    });
}

// Reads the finals stored in the database for a meeting. This is distinct from the finals sent on
// the transcript port, and tests compare the two.
std::vector<TranscriptSegment> finals(const std::string& id)
{
    return call<std::vector<TranscriptSegment>>([&](Core& core, Call<std::vector<TranscriptSegment>> c) {
               core.transcript.getFinalSegments(std::move(c), {0, id});
           })
        .value<std::vector<TranscriptSegment>>();
}

std::vector<Meeting> meetings()
{
    return call<std::vector<Meeting>>([](Core& core, Call<std::vector<Meeting>> c) {
               core.meetings.listMeetings(std::move(c), {});
           })
        .value<std::vector<Meeting>>();
}

// Linear scan of listMeetings. It returns nullopt when the meeting has no row, for example after a
// failed start or a deletion.
std::optional<Meeting> meetingOf(const std::string& id)
{
    for (const Meeting& m : meetings()) {
        if (m.id == id)
            return m;
    }
    return std::nullopt;
}

// Builds the MeetingState expected from the engine. The defaults (no message, persistFailed false)
// match a plain status change.
MeetingState state(const std::string& id, MeetingStateStatus status, bool asr,
                   std::optional<std::string> message = std::nullopt, bool persistFailed = false)
{
    return {id, status, asr, std::move(message), persistFailed};
}

// The transcript's rules: drafts of a segment grow and come before its one
// final; segment ids do not repeat.
void expectWellFormed(const std::vector<TranscriptUpdate>& updates)
{
    // operator[] default-constructs its entries. A segment's first draft is checked against an
    // empty string, so any text passes, and finished starts false.
    std::map<std::string, std::string> lastDraft;
    std::map<std::string, bool> finished;
    for (const TranscriptUpdate& u : updates) {
        // Any update after a segment's final fails, including a second final. Callers must
        // therefore pass transcriptAfter's output, which has the revisions removed.
        EXPECT_FALSE(finished[u.segmentId]) << "after its final: " << u.segmentId;
        if (u.kind == TranscriptKind::draft) {
            // Each draft must extend the previous one. For drafts "ab" then "abc" the check
            // passes, and "ab" then "ax" fails.
            EXPECT_TRUE(u.text.starts_with(lastDraft[u.segmentId])) << u.text;
            lastDraft[u.segmentId] = u.text;
        } else {
            finished[u.segmentId] = true;
        }
    }
}

int finalCount(const std::vector<TranscriptUpdate>& updates)
{
    // Counts finals only. Drafts and finals together give the total size, which tests compare
    // against twice this count.
    return static_cast<int>(std::count_if(updates.begin(), updates.end(),
                                          [](const TranscriptUpdate& u) { return u.kind == TranscriptKind::final_; }));
}

class MeetingEngineTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // A fixed starting time makes the clock's values repeatable from run to run. The speed
        // factor is set once for the whole suite.
        Scheduler::instance().useManualClock(1'765'000'000'000);
        Scheduler::instance().setSpeedFactor(100);
        // An empty path means the core did not open, and the assertion stops the suite's setup.
        s_dbPath = test::openFreshCore("meetings");
        ASSERT_FALSE(s_dbPath.empty());
        // Live transcription runs with the cloud features on.
        setCloudFeatures(true);
        // Both ports and their sinks are set up once here. Every test then reads events from marks
        // rather than from an empty port.
        s_statePort = test::openPort();
        s_transcriptPort = test::openPort();
        call<void>([](Core& core, Call<void> c) {
            core.meetings.observeMeetingState(std::move(c), {0, test::sinkOn<MeetingState>(s_statePort)});
        });
        call<void>([](Core& core, Call<void> c) {
            core.transcript.observeTranscript(std::move(c), {0, test::sinkOn<TranscriptUpdate>(s_transcriptPort)});
        });
    }

    void TearDown() override
    {
        // Clears the engine's test hooks: a zero duration limit, no planned link drop and no
        // planned persist failure. A test that failed midway cannot leave them set for the next
        // test.
        onWorker([] {
            MeetingEngine& engine = Core::instance().engine;
            engine.setDurationLimitMs(0);
            engine.disconnectAt(std::nullopt);
            engine.persistFailedAt(std::nullopt);
        });
        // The (-1, 0) pair is the value every test uses to clear the write fault. The simulated
        // disk fault is cleared here as well.
        setWriteFaultForTesting(-1, 0);
        setSimulatedDiskFault(DiskFault::none);
        // Reads the live meeting id on the worker. It is empty when no meeting is live.
        const std::string live = [] {
            std::string id;
            onWorker([&id] { id = Core::instance().engine.liveMeetingId(); });
            return id;
        }();
        // A meeting left live would make the next test's start fail with ASR_SESSION_BUSY, as the
        // transitions test shows.
        if (!live.empty())
            run(Op::end, live);
        // The note of an ended meeting tells its end later: not into the
        // next test's states.
        EXPECT_TRUE(test::waitFor([] {
            bool generating = false;
            onWorker([&generating] { generating = Core::instance().context.isGeneratingNote(); });
            return !generating;
        }));
    }
};

TEST_F(MeetingEngineTest, ARecordedMeetingAnswersBeforeItsEventsAndKeepsItsClockAcrossAPause)
{
    const std::string id = newUuidV4();
    const Reply started = start(id);
    EXPECT_EQ(started.value<std::string>(), id);
    // The state is read from one place before the reply onward. Its place must then be greater
    // than the reply's, which proves the reply was posted before the event.
    auto states = statesAfter(started.place - 1);
    ASSERT_EQ(states.size(), 1u);
    EXPECT_GT(states[0].first, started.place);
    EXPECT_EQ(states[0].second, state(id, MeetingStateStatus::recording, true));

    // After 30 s of simulated speech at least two segments have settled.
    advance(30'000);
    const std::vector<TranscriptUpdate> before = transcriptAfter(started.place);
    expectWellFormed(before);
    EXPECT_GE(finalCount(before), 2);
    // Size above twice the finals means drafts outnumber finals. For 3 finals, at least 7 updates
    // are needed, which is at least 4 drafts.
    EXPECT_GT(before.size(), static_cast<std::size_t>(finalCount(before)) * 2) << "drafts come before the finals";

    const Reply paused = run(Op::pause, id);
    EXPECT_EQ(paused.action(), 0);
    states = statesAfter(paused.place);
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0].second, state(id, MeetingStateStatus::paused, false));
    // Snapshot of the transcript at the pause, used to show that nothing arrives while paused.
    const std::vector<TranscriptUpdate> atPause = transcriptAfter(started.place);
    // Every transcript message sent after the pause reply must be placed before the paused state.
    // The finals flushed by the pause therefore come before the event that announces it.
    for (const auto& [place, update] : itemsOf<TranscriptUpdate>(s_transcriptPort, paused.place))
        EXPECT_LT(place, states[0].first) << "the last final precedes the paused state";

    advance(60'000);
    EXPECT_EQ(transcriptAfter(started.place).size(), atPause.size()) << "nothing while paused";
    // A second pause of a meeting that is already paused is refused.
    EXPECT_EQ(run(Op::pause, id).error().first, "BAD_REQUEST");

    const Reply resumed = run(Op::resume, id);
    EXPECT_EQ(resumed.action(), 0);
    EXPECT_EQ(statesAfter(resumed.place).at(0).second, state(id, MeetingStateStatus::recording, true));
    advance(30'000);
    const std::vector<TranscriptUpdate> after = transcriptAfter(resumed.place);
    ASSERT_FALSE(after.empty());
    // The latest end time sent before the pause is where the resumed transcript should pick up.
    std::int64_t lastEnd = 0;
    for (const TranscriptUpdate& u : atPause)
        lastEnd = std::max(lastEnd, u.endMs);
    // With the 60 s pause counted, the first resumed segment would start near lastEnd + 60000. The
    // bound of lastEnd + 10000 shows the meeting's clock stood still while paused. The minus one
    // allows a start at the boundary.
    EXPECT_GE(after.front().startMs, lastEnd - 1);
    EXPECT_LT(after.front().startMs, lastEnd + 10'000) << "paused time is left out";
    std::vector<TranscriptUpdate> all = atPause;
    all.insert(all.end(), after.begin(), after.end());
    expectWellFormed(all);

    const Reply ended = run(Op::end, id);
    EXPECT_EQ(ended.action(), 0);
    // The ended meeting's note takes it over, and says when it has ended.
    EXPECT_EQ(statesAfter(ended.place).front().second, state(id, MeetingStateStatus::generating, false));
    all = transcriptAfter(started.place);
    // Collects the ids of the first finals sent, in order. The finals stored for the meeting must
    // match them one for one.
    std::vector<std::string> finalIds;
    for (const TranscriptUpdate& u : all) {
        if (u.kind == TranscriptKind::final_)
            finalIds.push_back(u.segmentId);
    }
    std::vector<std::string> storedIds;
    for (const TranscriptSegment& s : finals(id))
        storedIds.push_back(s.segmentId);
    EXPECT_EQ(storedIds, finalIds);
    const std::optional<Meeting> stored = meetingOf(id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->status, MeetingStatus::ended);
    EXPECT_EQ(stored->title, "周会");
    EXPECT_TRUE(stored->endedAtMs.has_value());
    // listMeetings returns the newest meeting first, and this test's meeting is the latest
    // started.
    EXPECT_EQ(meetings().front().id, id) << "newest first";
}

TEST_F(MeetingEngineTest, TransitionsFromTheWrongStateOrWithABadIdAreRefused)
{
    const std::string ended = newUuidV4();
    // Makes a meeting that has already ended, which the cases below use as the wrong-state id.
    start(ended);
    run(Op::end, ended);
    const std::string unknown = newUuidV4();
    const std::string live = newUuidV4();
    // A meeting live through the cases. Its presence turns some refusals into ASR_SESSION_BUSY.
    ASSERT_EQ(start(live).action(), 0);

    struct Case {
        Op op;
        std::string id;
        const char* code;
    };
    // Resume of an ended or unknown id answers ASR_SESSION_BUSY while another meeting is live.
    // Once that meeting ends, the same calls give BAD_REQUEST. Pause, end, abort and reconnect
    // answer BAD_REQUEST either way. Malformed ids, and an id that has the UUID shape but is still
    // refused, are BAD_REQUEST too.
    const Case cases[] = {
        {Op::pause, ended, "BAD_REQUEST"},      {Op::resume, ended, "ASR_SESSION_BUSY"},
        {Op::end, ended, "BAD_REQUEST"},        {Op::abort, ended, "BAD_REQUEST"},
        {Op::resume, live, "BAD_REQUEST"},      {Op::pause, unknown, "BAD_REQUEST"},
        {Op::end, unknown, "BAD_REQUEST"},      {Op::reconnect, unknown, "BAD_REQUEST"},
        {Op::resume, unknown, "ASR_SESSION_BUSY"}, {Op::pause, "not-a-uuid", "BAD_REQUEST"},
        {Op::resume, "../x", "BAD_REQUEST"},    {Op::abort, "6f1c2a8e-3b1d-1c6e-9a7f-1e2d3c4b5a69", "BAD_REQUEST"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(run(c.op, c.id).error().first, c.code) << static_cast<int>(c.op) << " " << c.id;

    // A second start while a meeting is live is busy. A malformed id is refused before that.
    EXPECT_EQ(start(newUuidV4()).error().first, "ASR_SESSION_BUSY");
    EXPECT_EQ(start("123").error().first, "BAD_REQUEST");
    run(Op::end, live);
    EXPECT_EQ(run(Op::resume, ended).error().first, "BAD_REQUEST");
    EXPECT_EQ(run(Op::resume, unknown).error().first, "BAD_REQUEST");
    // Starting again with the id of an ended meeting is a conflict, with the user-facing text
    // shown, since the stored row is not a draft.
    EXPECT_EQ(start(ended).error(), (std::pair<std::string, std::string>{"MEETING_ID_CONFLICT",
                                                                          "会议记录已存在且非草稿，无法覆盖"}));

    for (const char* code : {"NETWORK_ERROR", "ASR_UPSTREAM_FAIL"}) {
        // Injects one failure with the given code into the next meetingStart, so the following
        // start fails with exactly that code.
        onWorker([code] { Core::instance().context.injectedFaults().failNext("meetingStart", 1, code); });
        const std::string id = newUuidV4();
        EXPECT_EQ(start(id).error().first, code);
        // A failed start must leave no meeting row behind.
        EXPECT_FALSE(meetingOf(id)) << "a failed start leaves nothing";
    }
    const std::string id = newUuidV4();
    // Fails if the injected fault outlived its one call.
    EXPECT_EQ(start(id).action(), 0) << "the fault was for one call";
    run(Op::end, id);
}

TEST_F(MeetingEngineTest, ADroppedSpeechLinkReconnectsAndLeavesItsGap)
{
    const std::string id = newUuidV4();
    start(id);
    // Plans the speech link to drop 5 s into the meeting.
    onWorker([] { Core::instance().engine.disconnectAt(5'000); });
    const std::size_t mark = lastPlace();
    // By 6 s the drop has happened. It is told as recording without the speech link, with a
    // reconnecting message.
    advance(6'000);
    auto states = statesAfter(mark);
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0].second, state(id, MeetingStateStatus::recording, false, "网络连接中断，正在重连"));
    advance(3'000);
    // Nothing is transcribed during the 3 s the link stays down.
    EXPECT_TRUE(transcriptAfter(states[0].first).empty()) << "nothing while the link is down";
    // A manual reconnect brings the link back, told as recording with the link up and no message.
    const Reply reconnected = run(Op::reconnect, id);
    EXPECT_EQ(reconnected.action(), 0);
    EXPECT_EQ(statesAfter(reconnected.place).at(0).second, state(id, MeetingStateStatus::recording, true));

    // An automatic retry after a second drop.
    onWorker([] { Core::instance().engine.disconnectAt(0); });
    const std::size_t second = lastPlace();
    advance(12'000);
    states = statesAfter(second);
    // Exactly two states: the drop, with the link down, and the automatic reconnection.
    ASSERT_EQ(states.size(), 2u);
    EXPECT_FALSE(states[0].second.asrConnected);
    EXPECT_EQ(states[1].second, state(id, MeetingStateStatus::recording, true));

    // A persist failure planned at 0 is told on the next step. The link stays up and there is no
    // message, only the persistFailed flag.
    onWorker([] { Core::instance().engine.persistFailedAt(0); });
    const std::size_t third = lastPlace();
    advance(200);
    EXPECT_EQ(statesAfter(third).at(0).second, state(id, MeetingStateStatus::recording, true, std::nullopt, true));

    run(Op::end, id);
    const auto gaps = call<std::vector<NetworkGap>>([&](Core& core, Call<std::vector<NetworkGap>> c) {
                          core.transcript.getNetworkGaps(std::move(c), {0, id});
                      }).value<std::vector<NetworkGap>>();
    // One gap for each drop. The first starts no earlier than the planned 5 s and lasts through
    // the 3 s before the manual reconnect. The second lasts at least 9 s of the 12 s before the
    // automatic retry succeeded.
    ASSERT_EQ(gaps.size(), 2u);
    EXPECT_GE(gaps[0].startMs, 5'000);
    EXPECT_GE(gaps[0].endMs - gaps[0].startMs, 3'000);
    EXPECT_GE(gaps[1].endMs - gaps[1].startMs, 9'000);
}

TEST_F(MeetingEngineTest, SilencePausesAndALongPauseEnds)
{
    // A one-minute silence pauses the meeting, and a pause longer than two minutes ends it.
    setSetting("auto_pause_minutes", "1");
    setSetting("pause_timeout_minutes", "2");
    const std::string id = newUuidV4();
    start(id);
    // Muting makes the meeting silent, which starts the auto-pause countdown.
    EXPECT_TRUE(setMuted(true).value<bool>());
    const std::size_t mark = lastPlace();
    // At 59 s of silence the one-minute limit has not been reached, so there is no state.
    advance(59'000);
    EXPECT_TRUE(statesAfter(mark).empty());
    EXPECT_TRUE(transcriptAfter(mark).empty()) << "nothing while muted";
    // At 61 s the limit has passed, and the meeting pauses itself with the auto-pause message.
    advance(2'000);
    auto states = statesAfter(mark);
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0].second, state(id, MeetingStateStatus::paused, false, "长时间未检测到发言，会议已自动暂停"));
    // The pause began near 60 s, and the two-minute timeout runs out near 180 s. Advancing to
    // about 182 s ends the meeting, told as ended with its message.
    advance(121'000);
    states = statesAfter(mark);
    ASSERT_EQ(states.size(), 2u);
    EXPECT_EQ(states[1].second, state(id, MeetingStateStatus::ended, false, "会议暂停时间过长，已自动结束"));
    EXPECT_EQ(meetingOf(id)->status, MeetingStatus::ended);
    // Sets both settings back for the tests that follow.
    setSetting("auto_pause_minutes", "30");
    setSetting("pause_timeout_minutes", "150");
}

TEST_F(MeetingEngineTest, AMutedMeetingSendsNoTranscriptUntilItIsUnmuted)
{
    // With no live meeting, muting has nothing to act on and answers false.
    EXPECT_FALSE(setMuted(true).value<bool>()) << "no meeting is live";
    const std::string id = newUuidV4();
    start(id);
    advance(10'000);
    const Reply muted = setMuted(true);
    EXPECT_TRUE(muted.value<bool>());
    // The meeting is muted from 10 s to 50 s, and nothing is sent during that time.
    advance(40'000);
    EXPECT_TRUE(transcriptAfter(muted.place).empty());
    // Finals stored so far. Nothing may be added while the meeting stays muted.
    const std::size_t storedWhileMuted = finals(id).size();

    const Reply unmuted = setMuted(false);
    EXPECT_TRUE(unmuted.value<bool>());
    advance(40'000);
    const std::vector<TranscriptUpdate> after = transcriptAfter(unmuted.place);
    EXPECT_GE(finalCount(after), 1);
    for (const TranscriptUpdate& u : after)
        EXPECT_GE(u.startMs, 50'000 - 1) << "nothing of the muted time";
    // Every final sent after unmuting is stored, and none was stored while muted.
    EXPECT_EQ(finals(id).size(), storedWhileMuted + static_cast<std::size_t>(finalCount(after)));
    run(Op::end, id);
}

// The client shows the microphone open after a resume; the core must hear
// again too, whether the user paused the muted meeting or its silence did.
TEST_F(MeetingEngineTest, AResumeOpensTheMicrophoneOfAMutedMeeting)
{
    // With the one-minute silence limit, the second run pauses by itself.
    setSetting("auto_pause_minutes", "1");
    for (const bool userPause : {true, false}) {
        SCOPED_TRACE(userPause ? "paused by the user" : "paused by its silence");
        const std::string id = newUuidV4();
        start(id);
        advance(5'000);
        // Muting at 5 s makes the following silence.
        EXPECT_TRUE(setMuted(true).value<bool>());
        const std::size_t mark = lastPlace();
        if (userPause) {
            advance(2'000);
            EXPECT_EQ(run(Op::pause, id).action(), 0);
        } else {
            // 61 s of silence passes the one-minute auto-pause limit.
            advance(61'000);
        }
        const auto states = statesAfter(mark);
        ASSERT_FALSE(states.empty());
        // Either way the meeting ends up paused before the resume.
        ASSERT_EQ(states.back().second.status, MeetingStateStatus::paused);

        const Reply resumed = run(Op::resume, id);
        ASSERT_EQ(resumed.action(), 0);
        advance(30'000);
        const std::vector<TranscriptUpdate> after = transcriptAfter(resumed.place);
        EXPECT_GE(finalCount(after), 1);
        // Drafts as well as finals after the resume show that the core hears again, although the
        // meeting was muted when it paused.
        EXPECT_GT(after.size(), static_cast<std::size_t>(finalCount(after))) << "drafts too";
        // The resume already opened the microphone, so unmuting changes nothing and still answers
        // true.
        EXPECT_TRUE(setMuted(false).value<bool>()) << "already open: nothing to change";
        run(Op::end, id);
    }
    setSetting("auto_pause_minutes", "30");
}

TEST_F(MeetingEngineTest, HotwordsGivenAtStartCorrectTheTermsTheyName)
{
    // Auto-pause is off, so the simulated hour of the burst is not cut short by a silence.
    setSetting("auto_pause_enabled", "false");
    const struct {
        const char* name;
        std::optional<std::vector<Hotword>> hotwords;
        bool right;
    } cases[] = {
        {"none", std::nullopt, false},
        {"another word", std::vector<Hotword>{{"灰度发布", 4}}, false},
        {"the term", std::vector<Hotword>{{"KPI", 4}, {"灰度发布", 4}}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string id = newUuidV4();
        ASSERT_EQ(startWith(id, c.hotwords).action(), 0);
        // Runs an hour of meeting at once, so the hotword term is sure to be spoken.
        onWorker([] { Core::instance().engine.burst(3'600'000); });
        run(Op::end, id);
        std::string transcript;
        for (const TranscriptSegment& s : finals(id))
            transcript += s.text;
        // The term appears only when it is among the hotwords. With no hotwords, or with a
        // different hotword, the transcript holds the other spelling the test looks for instead.
        EXPECT_EQ(transcript.find("KPI") != std::string::npos, c.right);
        EXPECT_EQ(transcript.find("开皮爱") != std::string::npos, !c.right);
        // The hotwords given at start are stored with the meeting unchanged, including nullopt.
        EXPECT_EQ(meetingOf(id)->hotwords, c.hotwords);
    }
    setSetting("auto_pause_enabled", "true");
}

TEST_F(MeetingEngineTest, TheDurationLimitWarnsThenEndsTheMeeting)
{
    // An 11-minute limit, which is 660000 ms.
    onWorker([] { Core::instance().engine.setDurationLimitMs(11 * 60'000); });
    setSetting("auto_pause_enabled", "false");
    const std::string id = newUuidV4();
    start(id);
    const std::size_t mark = lastPlace();
    // By 61 s the meeting is told that the limit is approaching, with ten minutes left.
    advance(61'000);
    auto states = statesAfter(mark);
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0].second, state(id, MeetingStateStatus::durationLimitApproaching, true));
    // Ten more minutes bring the clock to 661000 ms, past the 660000 ms limit. The meeting is told
    // the limit is reached, then ended and taken up by its note.
    advance(10 * 60'000);
    states = statesAfter(mark);
    ASSERT_GE(states.size(), 3u);
    EXPECT_EQ(states[1].second, state(id, MeetingStateStatus::durationLimitReached, true));
    EXPECT_EQ(states[2].second.status, MeetingStateStatus::generating) << "ended, and its note taken up";
    EXPECT_EQ(meetingOf(id)->status, MeetingStatus::ended);
    setSetting("auto_pause_enabled", "true");
}

TEST_F(MeetingEngineTest, SpeakersStarsRecordingAndDeletion)
{
    // Recording is on, so a WAV file is written for this meeting.
    setSetting("recording_enabled", "true");
    const std::string id = newUuidV4();
    start(id);
    // After 90 s the link is dropped and reconnected a second later. The meeting then holds 91 s
    // of audio, and one network gap.
    advance(90'000);
    onWorker([] { Core::instance().engine.disconnectAt(0); });
    advance(1'000);
    run(Op::reconnect, id);
    run(Op::end, id);
    setSetting("recording_enabled", "false");

    const std::vector<TranscriptSegment> segments = finals(id);
    ASSERT_GE(segments.size(), 3u);
    const auto speakers = [&] {
        return call<std::vector<Speaker>>([&](Core& core, Call<std::vector<Speaker>> c) {
                   core.transcript.getSpeakers(std::move(c), {0, id});
               }).value<std::vector<Speaker>>();
    };
    std::vector<std::int32_t> firstSeen;
    for (const TranscriptSegment& s : segments) {
        // Speakers in the order their first line appears. Negative ids mark lines with no speaker
        // yet and are left out.
        if (s.speakerId >= 0 && std::find(firstSeen.begin(), firstSeen.end(), s.speakerId) == firstSeen.end())
            firstSeen.push_back(s.speakerId);
    }
    std::vector<std::int32_t> listed;
    for (const Speaker& s : speakers())
        listed.push_back(s.speakerId);
    EXPECT_EQ(listed, firstSeen);
    // Speakers are numbered from 0 in order of first appearance.
    for (std::size_t i = 0; i < listed.size(); ++i)
        EXPECT_EQ(listed[i], static_cast<std::int32_t>(i));

    const auto label = [&](std::optional<std::string> text) {
        // Labels speaker 0 with the given text. nullopt clears the label.
        return call<void>([&](Core& core, Call<void> c) { core.transcript.speakerLabel(std::move(c), {0, id, 0, text}); });
    };
    EXPECT_EQ(label("张三").action(), 0);
    EXPECT_EQ(speakers().front().label, "张三");
    label(std::nullopt);
    EXPECT_EQ(speakers().front().label, std::nullopt);

    const auto key = [&](const std::string& segmentId, bool keyed) {
        return call<void>([&](Core& core, Call<void> c) {
            core.transcript.setSegmentKeyed(std::move(c), {0, id, segmentId, keyed});
        });
    };
    const auto keys = [&] {
        return call<std::vector<KeySegment>>([&](Core& core, Call<std::vector<KeySegment>> c) {
                   core.transcript.getKeySegments(std::move(c), {0, id});
               }).value<std::vector<KeySegment>>();
    };
    // Marking the same segment twice keeps a single key segment.
    key(segments[1].segmentId, true);
    key(segments[1].segmentId, true);
    ASSERT_EQ(keys().size(), 1u);
    EXPECT_EQ(keys()[0].text, segments[1].text);
    key(segments[1].segmentId, false);
    EXPECT_TRUE(keys().empty());
    // An id of a segment the meeting does not have is refused.
    EXPECT_EQ(key("seg-none", true).error().first, "BAD_REQUEST");

    const std::string account = parentFolderOf(s_dbPath);
    const test::Bytes wav = test::recordingWav(account, id);
    // A 44-byte WAV header plus 91 s of audio, at the 32 bytes per millisecond the later test also
    // uses. The second the link was down is included, since the audio is kept during a drop.
    EXPECT_EQ(wav.size(), 44u + 91u * 16'000u * 2u);
    EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");

    // Deletion removes the meeting row, its stored finals, its speakers, its recording file and
    // its network gaps.
    EXPECT_EQ(call<void>([&](Core& core, Call<void> c) { core.meetings.deleteMeeting(std::move(c), {0, id}); }).action(), 0);
    EXPECT_FALSE(meetingOf(id));
    EXPECT_TRUE(finals(id).empty());
    EXPECT_TRUE(speakers().empty());
    EXPECT_FALSE(pathExists(recordingPathOf(account, id)));
    onWorker([&] {
        // Network gaps are not exposed for a deleted meeting, so the table is counted directly.
        Statement gaps(Core::instance().context.database(), "SELECT count(*) FROM network_gaps WHERE meeting_id = ?1;");
        gaps.bind(1, id).step();
        EXPECT_EQ(gaps.integer(0), 0);
    });
}

// The disk fills up while a meeting records: the audio stops where the disk
// was full and what was written becomes the recording, with no room needed
// for a copy; the client hears why once; the meeting and its transcript go on.
TEST_F(MeetingEngineTest, AFullDiskStopsTheAudioButNotTheMeeting)
{
    // Size of one record as the writes see it. The fault offset below is counted in these records.
    constexpr std::size_t kRecordSize = 64 * 1024 + 40;
    setSetting("recording_enabled", "true");
    setSetting("auto_pause_enabled", "false");
    const std::string id = newUuidV4();
    start(id);
    advance(10'000);  // 4 records written, the fifth being filled
    const std::size_t full = lastPlace();
    // Writes fail with ENOSPC from a byte offset partway into the fourth record onward.
    setWriteFaultForTesting(3 * kRecordSize + 1'000, ENOSPC);
    advance(30'000);
    const auto states = statesAfter(full);
    // The disk-full audio failure is told once over the 30 s, not on every failed write.
    ASSERT_EQ(states.size(), 1u) << "told once";
    EXPECT_EQ(states[0].second,
              state(id, MeetingStateStatus::recording, true,
                    "录音未保存：磁盘空间不足，录音已停止，停止前录下的部分仍会保留；转写仍在继续", true));
    // Transcription goes on after the audio has stopped, with at least two more finals.
    EXPECT_GE(finalCount(transcriptAfter(states[0].first)), 2) << "the transcript goes on";
    // The stored meeting is still recording, so the failed audio did not end it.
    EXPECT_EQ(meetingOf(id)->status, MeetingStatus::recording);

    const Reply ended = run(Op::end, id);
    EXPECT_EQ(ended.action(), 0);
    EXPECT_EQ(statesAfter(ended.place).front().second, state(id, MeetingStateStatus::generating, false))
        << "ended, and its note taken up";
    setWriteFaultForTesting(-1, 0);
    setSetting("recording_enabled", "false");
    setSetting("auto_pause_enabled", "true");

    const std::string account = parentFolderOf(s_dbPath);
    const test::Bytes wav = test::recordingWav(account, id);
    // The recording is made of whole 64 KiB records after the 44-byte header. Its listed size
    // matches the file read back.
    EXPECT_EQ(wav.size(), 44u + 7u * 64u * 1024u) << "every record that reached the disk";
    const auto listed = call<std::vector<RecordingInfo>, ErrorReply::generic>(
                            [](Core& core, Call<std::vector<RecordingInfo>, ErrorReply::generic> c) {
                                core.recordings.listRecordings(std::move(c), {});
                            })
                            .value<std::vector<RecordingInfo>>();
    ASSERT_FALSE(listed.empty());
    EXPECT_EQ(listed.front().meetingId, id);
    EXPECT_EQ(listed.front().sizeBytes, wav.size());
    // Files whose names start with a dot must not be left in the recordings folder once the
    // meeting ends.
    for (const std::string& name : test::namesIn(account + "/recordings"))
        EXPECT_FALSE(name.starts_with(".")) << "nothing hidden is left: " << name;
}

// The disk fills up and has room again while the meeting records: the audio
// goes on once it can be written, with silence in place of what it missed,
// so the recording is as long as the meeting and every later line keeps
// its place in it; the page is told that the audio goes on.
TEST_F(MeetingEngineTest, TheAudioGoesOnOnceTheDiskHasRoomAgainWithEveryLineInItsPlace)
{
    setSetting("recording_enabled", "true");
    setSetting("auto_pause_enabled", "false");
    const std::string id = newUuidV4();
    start(id);
    advance(30'000);
    const std::size_t full = lastPlace();
    // From 30 s to 100 s every write fails. From 100 s on, writes succeed again.
    setWriteFaultForTesting(0, ENOSPC);
    advance(70'000);
    setWriteFaultForTesting(-1, 0);
    advance(33'000);
    // Exactly two states follow: the audio stopped with the transcript going on, which sets
    // persistFailed, and the audio going on, which clears it.
    EXPECT_THAT(statesAfter(full),
                testing::ElementsAre(
                    testing::Pair(testing::_, state(id, MeetingStateStatus::recording, true,
                                                    user_texts::recordingStoppedDiskFullTranscriptGoesOn, true)),
                    testing::Pair(testing::_,
                                  state(id, MeetingStateStatus::recording, true, user_texts::recordingGoesOn, false))));
    std::int64_t position = 0;
    // The meeting's position in milliseconds, read before the end. The recording must cover it
    // exactly.
    onWorker([&] { position = Core::instance().engine.positionOf(id); });
    EXPECT_EQ(run(Op::end, id).action(), 0);
    setSetting("recording_enabled", "false");
    setSetting("auto_pause_enabled", "true");

    const test::Bytes wav = test::recordingWav(parentFolderOf(s_dbPath), id);
    // At 32 bytes per millisecond after the 44-byte header, the WAV spans the whole meeting. The
    // 70 s the disk was full are filled with silence.
    EXPECT_EQ(wav.size(), 44u + static_cast<std::size_t>(position) * 32u) << "as long as the meeting";
    const std::vector<TranscriptSegment> lines = finals(id);
    ASSERT_FALSE(lines.empty());
    // The last line starts after 100 s, which is after the gap, and ends within the recording.
    // Lines keep their times against the audio.
    EXPECT_GT(lines.back().startMs, 100'000) << "lines after the gap";
    EXPECT_LE(lines.back().endMs, position) << "within the recording";
}

// A meeting recorded without live transcription is told why its audio
// stopped, and not that a transcript goes on.
TEST_F(MeetingEngineTest, AFullDiskInAMeetingWithoutTranscriptionSaysOnlyThatTheAudioStopped)
{
    // With the cloud features off, there is no live transcript to mention in the notice.
    setCloudFeatures(false);
    setSetting("recording_enabled", "true");
    const std::string id = newUuidV4();
    start(id);
    advance(10'000);
    const std::size_t full = lastPlace();
    setWriteFaultForTesting(0, ENOSPC);
    advance(10'000);
    const auto states = statesAfter(full);
    ASSERT_EQ(states.size(), 1u) << "told once";
    // The message is the audio-stopped text alone, without the transcript clause used when
    // transcription is on.
    EXPECT_EQ(states[0].second.message,
              std::optional<std::string>("录音未保存：磁盘空间不足，录音已停止，停止前录下的部分仍会保留"));
    EXPECT_TRUE(states[0].second.persistFailed);
    run(Op::end, id);
    setWriteFaultForTesting(-1, 0);
    setSetting("recording_enabled", "false");
    setCloudFeatures(true);
}

// Id of the live meeting, read on the worker. It is empty when none is live.
std::string liveMeetingId()
{
    std::string id;
    onWorker([&id] { id = Core::instance().engine.liveMeetingId(); });
    return id;
}

// The finals shown, each with the speaker it was last sent with.
std::vector<std::pair<std::string, std::int32_t>> shownFinals(std::size_t afterPlace)
{
    // One entry for each segment, in the order of its first final. A revision updates the speaker
    // in place. For finals a(-1), b(-1), a(0) the result is [(a, 0), (b, -1)].
    std::vector<std::pair<std::string, std::int32_t>> shown;
    for (const auto& [place, update] : itemsOf<TranscriptUpdate>(s_transcriptPort, afterPlace)) {
        if (update.kind != TranscriptKind::final_)
            continue;
        const auto it =
            std::find_if(shown.begin(), shown.end(), [&](const auto& s) { return s.first == update.segmentId; });
        if (it == shown.end())
            shown.emplace_back(update.segmentId, update.speakerId);
        else
            it->second = update.speakerId;
    }
    return shown;
}

// Stored finals in stored order, paired with their speakers, for comparison with shownFinals.
std::vector<std::pair<std::string, std::int32_t>> storedFinals(const std::string& id)
{
    std::vector<std::pair<std::string, std::int32_t>> stored;
    for (const TranscriptSegment& segment : finals(id))
        stored.emplace_back(segment.segmentId, segment.speakerId);
    return stored;
}

// Parameters of one run of UnsavedFinalsTest. name also gives the instance its name in test
// output.
struct WaitingFinals {
    const char* name;
    // Space comes back a while before the end (the core tries again by
    // itself), or just before it.
    bool retryStoresThem;
    // The meeting's audio is recorded, and stops on the full disk too.
    bool recorded;
    // What the client is told while lines wait, and once they are stored.
    const char* waiting;
    const char* stored;
    // The audio's writes still fail when the database has room again.
    bool audioStaysStopped = false;
};

// Runs the MeetingEngineTest fixture, with its suite setup and teardown, once for each
// WaitingFinals value.
class UnsavedFinalsTest : public MeetingEngineTest, public testing::WithParamInterface<WaitingFinals> {};

// The disk fills up while the meeting is transcribed: every line shown is
// kept, in order and with its speaker, until the database takes it; the
// client hears that lines wait and, once they are stored, that they are; an
// end meanwhile fails as a full disk does and leaves the meeting live.
TEST_P(UnsavedFinalsTest, LinesTheDiskCannotTakeWaitAndTheMeetingEndsWithAllOfThem)
{
    // Settings are forced for this run. Recording is on only for the instances whose audio also
    // stops.
    const WaitingFinals& c = GetParam();
    setSetting("auto_pause_enabled", "false");
    setSetting("recording_enabled", c.recorded ? "true" : "false");
    const std::string id = newUuidV4();
    const Reply started = start(id);
    advance(20'000);
    ASSERT_FALSE(finals(id).empty());
    const std::size_t full = lastPlace();
    // Finals shown before the disk fills, counted from one place before the start reply.
    const std::size_t shownBefore = shownFinals(started.place - 1).size();
    // The simulated full disk makes the database refuse writes. It is cleared in TearDown if the
    // test stops early.
    ASSERT_TRUE(setSimulatedDiskFault(DiskFault::full));
    advance(4 * 60'000);
    ASSERT_GE(shownFinals(started.place - 1).size(), shownBefore + 3) << "lines shown while the disk is full";
    std::size_t sentAgain = 0;
    // Counts every final sent since the disk filled, revisions included.
    for (const auto& [place, update] : itemsOf<TranscriptUpdate>(s_transcriptPort, full))
        sentAgain += update.kind == TranscriptKind::final_ ? 1 : 0;
    // More finals were sent than segments were shown. Some were therefore resent with a speaker
    // found later, although those lines were still waiting to be stored.
    EXPECT_GT(sentAgain, shownFinals(full).size()) << "voices told apart meanwhile take their waiting lines along";
    const auto told = statesAfter(full);
    ASSERT_FALSE(told.empty());
    // At most two notices: one for the waiting lines, and one for the audio when it is recorded.
    EXPECT_LE(told.size(), 2u) << "told once of the lines, and once of the audio";
    // Only the recording's own failure is told as one.
    EXPECT_EQ(told.back().second, state(id, MeetingStateStatus::recording, true, c.waiting, c.recorded));

    const Reply refused = run(Op::end, id);
    // The end is refused with the full-disk text while lines wait. The meeting stays live and
    // recording.
    EXPECT_EQ(refused.error(), (std::pair<std::string, std::string>{"INTERNAL_ERROR", user_texts::diskFullNotSaved}));
    EXPECT_EQ(liveMeetingId(), id) << "the meeting stays live";
    EXPECT_EQ(meetingOf(id)->status, MeetingStatus::recording);
    advance(5'000);
    // Nothing new is told while the disk stays full, so the notice is not repeated.
    EXPECT_TRUE(statesAfter(refused.place).empty()) << "nothing new to tell";

    const std::size_t freed = lastPlace();
    setSimulatedDiskFault(DiskFault::none);
    // For the last instance, the audio's writes keep failing after the database has room again.
    if (c.audioStaysStopped)
        setWriteFaultForTesting(0, ENOSPC);
    if (c.retryStoresThem) {
        // Within 3 s the core retries by itself and stores every waiting line. It then tells once
        // that they are stored, with persistFailed set only if the audio is still stopped.
        advance(3'000);
        EXPECT_THAT(statesAfter(freed),
                    testing::ElementsAre(testing::Pair(
                        testing::_, state(id, MeetingStateStatus::recording, true, c.stored, c.audioStaysStopped))));
        EXPECT_EQ(storedFinals(id), shownFinals(started.place - 1)) << "stored while the meeting goes on";
    }
    // For AtTheEnd the end runs right after the space returns, and it stores the waiting lines
    // itself.
    const Reply ended = run(Op::end, id);
    EXPECT_EQ(ended.action(), 0);
    // Every final shown is stored, in the order shown and with the speaker it was last sent with.
    EXPECT_EQ(storedFinals(id), shownFinals(started.place - 1)) << "every line shown, in order, with its speaker";
    setSetting("auto_pause_enabled", "true");
    setSetting("recording_enabled", "false");
}

INSTANTIATE_TEST_SUITE_P(
    SpaceAgain, UnsavedFinalsTest,
    testing::Values(
        WaitingFinals{"BeforeTheEnd", true, false, "磁盘空间不足，新的转写内容暂未保存，释放磁盘空间后会自动补存",
                      "之前未保存的转写内容已全部保存"},
        WaitingFinals{"AtTheEnd", false, false, "磁盘空间不足，新的转写内容暂未保存，释放磁盘空间后会自动补存", ""},
        // Both go on once there is room.
        WaitingFinals{"WithItsAudio", true, true,
                      "录音未保存：磁盘空间不足，录音已停止，停止前录下的部分仍会保留；"
                      "新的转写内容也暂未保存，释放磁盘空间后会自动补存",
                      "录音已继续，停止期间未录下的部分为静音；之前未保存的转写内容已全部保存"},
        WaitingFinals{"WithItsAudioStillStopped", true, true,
                      "录音未保存：磁盘空间不足，录音已停止，停止前录下的部分仍会保留；"
                      "新的转写内容也暂未保存，释放磁盘空间后会自动补存",
                      "录音未保存：磁盘空间不足，录音已停止，停止前录下的部分仍会保留；"
                      "之前未保存的转写内容已全部保存",
                      true}),
    [](const testing::TestParamInfo<WaitingFinals>& c) { return std::string(c.param.name); });

// Runs the meeting on until a sentence is being spoken: the segment of the
// latest draft, and that draft's text; empty when none came.
std::pair<std::string, std::string> intoASentence(std::size_t afterPlace)
{
    // Steps the clock 100 ms at a time, for up to 300 steps (30 s). It stops as soon as the latest
    // update is a draft, which means a sentence is under way.
    for (int i = 0; i < 300; ++i) {
        advance(100);
        const std::vector<TranscriptUpdate> updates = transcriptAfter(afterPlace);
        if (!updates.empty() && updates.back().kind == TranscriptKind::draft)
            return {updates.back().segmentId, updates.back().text};
    }
    // An empty pair when no draft came in those 30 s.
    return {};
}

std::optional<TranscriptUpdate> finalOf(const std::string& segmentId, std::size_t afterPlace)
{
    // Looks among first finals only, since transcriptAfter drops revisions.
    for (const TranscriptUpdate& update : transcriptAfter(afterPlace)) {
        if (update.kind == TranscriptKind::final_ && update.segmentId == segmentId)
            return update;
    }
    return std::nullopt;
}

// The duration limit's end fails on a full disk: the limit and the failure
// are told once, the meeting goes on, and it ends by itself once there is
// space.
TEST_F(MeetingEngineTest, TheDurationLimitsEndFailsOnAFullDiskIsToldOnceAndEndsOnceThereIsSpace)
{
    // An 11-minute limit, which is 660000 ms.
    onWorker([] { Core::instance().engine.setDurationLimitMs(11 * 60'000); });
    setSetting("auto_pause_enabled", "false");
    const std::string id = newUuidV4();
    start(id);
    // Advances to 650000 ms, 10 s before the limit, and then fills the disk.
    advance(10 * 60'000 + 50'000);
    const std::size_t full = lastPlace();
    ASSERT_TRUE(setSimulatedDiskFault(DiskFault::full));
    // Crossing 660000 ms during these 20 s reaches the limit, and the automatic end fails on the
    // full disk.
    advance(20'000);
    int reached = 0;
    int failed = 0;
    // Counts the limit-reached states and the failure notices. Each must appear exactly once, not
    // once per retry.
    for (const auto& [place, told] : statesAfter(full)) {
        reached += told.status == MeetingStateStatus::durationLimitReached ? 1 : 0;
        failed += told.message == std::optional<std::string>(user_texts::autoEndFailedAtLimit) ? 1 : 0;
    }
    EXPECT_EQ(reached, 1);
    EXPECT_EQ(failed, 1);
    EXPECT_EQ(liveMeetingId(), id) << "the meeting goes on";

    const std::size_t freed = lastPlace();
    setSimulatedDiskFault(DiskFault::none);
    // Within a second of the space returning, the meeting ends by itself and its note is taken up.
    advance(1'000);
    EXPECT_TRUE(liveMeetingId().empty());
    EXPECT_EQ(meetingOf(id)->status, MeetingStatus::ended);
    EXPECT_EQ(statesAfter(freed).back().second.status, MeetingStateStatus::generating) << "and its note taken up";
    setSetting("auto_pause_enabled", "true");
}

// Three ends and a forced end refused on a full disk while someone speaks:
// the sentence being spoken is not cut, goes on, and is stored whole once it
// settles.
TEST_F(MeetingEngineTest, EndsRefusedOnAFullDiskLeaveTheSentenceBeingSpokenWhole)
{
    setSetting("auto_pause_enabled", "false");
    const std::string id = newUuidV4();
    const Reply started = start(id);
    advance(10'000);
    // Runs on until a draft is being spoken, keeping its segment id and its text so far.
    const auto [segment, spoken] = intoASentence(lastPlace());
    ASSERT_FALSE(segment.empty());
    ASSERT_TRUE(setSimulatedDiskFault(DiskFault::full));
    // Three ends and a forced end, each refused on the full disk.
    for (const Op op : {Op::end, Op::end, Op::end, Op::abort})
        EXPECT_EQ(run(op, id).error().first, "INTERNAL_ERROR");
    EXPECT_EQ(liveMeetingId(), id) << "the meeting stays live";
    // A refused end must not close the segment being spoken.
    EXPECT_FALSE(finalOf(segment, started.place)) << "the sentence is not cut";
    const std::size_t refused = lastPlace();
    advance(1'000);
    setSimulatedDiskFault(DiskFault::none);
    advance(20'000);

    const std::optional<TranscriptUpdate> whole = finalOf(segment, started.place);
    ASSERT_TRUE(whole);
    // The final extends the draft seen before the refusals and is longer than it, so the sentence
    // went on rather than being cut at the refusal.
    EXPECT_TRUE(whole->text.starts_with(spoken)) << whole->text;
    EXPECT_GT(whole->text.size(), spoken.size()) << "the sentence went on";
    bool drafted = false;
    for (const TranscriptUpdate& update : transcriptAfter(refused))
        drafted = drafted || (update.kind == TranscriptKind::draft && update.segmentId == segment);
    EXPECT_TRUE(drafted) << "its drafts went on after the refused ends";
    EXPECT_EQ(run(Op::end, id).action(), 0);
    EXPECT_EQ(storedFinals(id), shownFinals(started.place - 1));
    // The stored text of that segment is the whole final as sent.
    for (const TranscriptSegment& stored : finals(id)) {
        if (stored.segmentId == segment) {
            EXPECT_EQ(stored.text, whole->text) << "stored whole";
        }
    }
    setSetting("auto_pause_enabled", "true");
}

// The forced end cuts the sentence being spoken short: its final is stored,
// and sent, so that the page shows every final the meeting holds.
TEST_F(MeetingEngineTest, AForcedEndSendsTheFinalOfTheSentenceItCuts)
{
    setSetting("auto_pause_enabled", "false");
    const std::string id = newUuidV4();
    const Reply started = start(id);
    advance(10'000);
    // Runs on until a sentence is being spoken, keeping its segment and its draft text.
    const auto [segment, spoken] = intoASentence(lastPlace());
    ASSERT_FALSE(segment.empty());
    // The forced end succeeds and cuts the sentence short.
    const Reply aborted = run(Op::abort, id);
    EXPECT_EQ(aborted.action(), 0);
    const std::optional<TranscriptUpdate> cut = finalOf(segment, started.place);
    ASSERT_TRUE(cut) << "the cut sentence's final is sent";
    // The cut final carries the text of the last draft. It is both sent and stored, so the page
    // and the database agree.
    EXPECT_EQ(cut->text, spoken);
    EXPECT_EQ(storedFinals(id), shownFinals(started.place - 1));
    EXPECT_EQ(meetingOf(id)->status, MeetingStatus::aborted);
    setSetting("auto_pause_enabled", "true");
}

// A too long pause ends the meeting by itself; on a full disk that end
// fails: it is told, the meeting stays paused, and it ends by itself once
// there is space. A notice while paused says nothing of a transcript going
// on.
TEST_F(MeetingEngineTest, ATooLongPausesEndFailsOnAFullDiskIsToldAndEndsOnceThereIsSpace)
{
    setSetting("recording_enabled", "true");
    // A one-minute pause timeout, with recording on so the audio can fail.
    setSetting("pause_timeout_minutes", "1");
    const std::string id = newUuidV4();
    start(id);
    advance(10'000);
    // Audio writes fail from 10 s on, so the audio failure shows up around the pause.
    setWriteFaultForTesting(0, ENOSPC);
    advance(5'000);
    const Reply paused = run(Op::pause, id);
    EXPECT_EQ(paused.action(), 0);
    // The pause is told first. The audio failure follows as a paused state with persistFailed set
    // and the audio-only text, with no mention of a transcript.
    EXPECT_THAT(statesAfter(paused.place),
                testing::ElementsAre(testing::Pair(testing::_, state(id, MeetingStateStatus::paused, false)),
                                     testing::Pair(testing::_, state(id, MeetingStateStatus::paused, false,
                                                                     user_texts::recordingStoppedDiskFull, true))))
        << "the stopped audio is told without the transcript";

    // The database now refuses writes too, so the automatic end after the timeout fails.
    ASSERT_TRUE(setSimulatedDiskFault(DiskFault::full));
    // After 61 s the pause has passed its one-minute timeout. The failed end is told as a third
    // paused state.
    advance(61'000);
    auto states = statesAfter(paused.place);
    ASSERT_EQ(states.size(), 3u);
    EXPECT_EQ(states[2].second,
              state(id, MeetingStateStatus::paused, false, user_texts::autoEndFailedAfterPauseDiskFull));
    // A further minute adds nothing, so the failure is told once. The meeting stays paused and
    // live.
    advance(60'000);
    EXPECT_EQ(statesAfter(paused.place).size(), 3u) << "told once";
    EXPECT_EQ(meetingOf(id)->status, MeetingStatus::paused);
    EXPECT_EQ(liveMeetingId(), id);

    setSimulatedDiskFault(DiskFault::none);
    setWriteFaultForTesting(-1, 0);
    // Once both faults are cleared, the meeting ends by itself within 3 s and its note is taken
    // up.
    advance(3'000);
    states = statesAfter(paused.place);
    ASSERT_GE(states.size(), 4u);
    EXPECT_EQ(states[3].second.status, MeetingStateStatus::generating) << "ended, and its note taken up";
    EXPECT_EQ(meetingOf(id)->status, MeetingStatus::ended);
    // No notice in this test contains the transcript clause that the full-disk-with-transcript
    // message ends with.
    for (const auto& [place, told] : states)
        EXPECT_EQ(told.message.value_or("").find("转写仍在继续"), std::string::npos) << *told.message;
    setSetting("pause_timeout_minutes", "150");
    setSetting("recording_enabled", "false");
}

// The recogniser tells a new voice apart only after a few of its lines;
// those lines then become that speaker's too, stored and sent again, so
// the speaker can be named for all of them.
TEST_F(MeetingEngineTest, ALaterToldApartVoiceTakesItsEarlierLinesAlong)
{
    setSetting("auto_pause_enabled", "false");
    const std::string id = newUuidV4();
    const Reply started = start(id);
    // Four minutes of speech give the recogniser time to tell a voice apart after some of its
    // lines.
    advance(4 * 60'000);
    const std::vector<TranscriptUpdate> settled = transcriptAfter(started.place);
    const std::vector<TranscriptUpdate> revisions = revisionsAfter(started.place);
    ASSERT_FALSE(revisions.empty());

    // The first final of each segment, which a later revision is compared with.
    std::map<std::string, TranscriptUpdate> firstFinal;
    for (const TranscriptUpdate& u : settled) {
        if (u.kind == TranscriptKind::final_)
            firstFinal.emplace(u.segmentId, u);
    }
    std::map<std::string, std::int32_t> stored;
    for (const TranscriptSegment& segment : finals(id))
        stored[segment.segmentId] = segment.speakerId;
    const auto speakers = call<std::vector<Speaker>>([&](Core& core, Call<std::vector<Speaker>> c) {
                              core.transcript.getSpeakers(std::move(c), {0, id});
                          }).value<std::vector<Speaker>>();
    std::set<std::int32_t> listed;
    for (const Speaker& speaker : speakers)
        listed.insert(speaker.speakerId);
    // A revision keeps the segment's text and times and only fills in the speaker. The segment was
    // sent first with -1 and again with a speaker id of 0 or more, which is stored with it and
    // listed among the speakers.
    for (const TranscriptUpdate& revision : revisions) {
        SCOPED_TRACE(revision.segmentId);
        ASSERT_TRUE(firstFinal.count(revision.segmentId));
        const TranscriptUpdate& original = firstFinal.at(revision.segmentId);
        EXPECT_EQ(original.speakerId, -1);
        EXPECT_GE(revision.speakerId, 0);
        EXPECT_EQ(revision.text, original.text);
        EXPECT_EQ(revision.startMs, original.startMs);
        EXPECT_EQ(revision.endMs, original.endMs);
        EXPECT_EQ(stored[revision.segmentId], revision.speakerId) << "stored with the speaker";
        EXPECT_TRUE(listed.count(revision.speakerId)) << "and the speaker is listed";
    }
    run(Op::end, id);
    setSetting("auto_pause_enabled", "true");
}

TEST_F(MeetingEngineTest, ABurstRunsAnHourOfMeetingAtOnce)
{
    setSetting("auto_pause_enabled", "false");
    const std::string id = newUuidV4();
    start(id);
    std::int64_t count = 0;
    // burst returns the number of finals it produced over the hour.
    onWorker([&count] { count = Core::instance().engine.burst(3'600'000); });
    EXPECT_GT(count, 100);
    run(Op::end, id);
    // The end adds the final of the segment it cut short.
    EXPECT_GE(static_cast<std::int64_t>(finals(id).size()), count);
    EXPECT_LE(static_cast<std::int64_t>(finals(id).size()), count + 1);
    setSetting("auto_pause_enabled", "true");
}

// With the cloud features off the core sends nothing to transcribe, whatever
// the client does: no drafts, no finals, no pause for a silence it cannot
// hear, and no note at the end.
TEST_F(MeetingEngineTest, WithTheCloudFeaturesOffAMeetingIsRecordedWithoutATranscriptOrANote)
{
    // With the cloud features off, even a one-minute silence limit must not pause the meeting.
    setCloudFeatures(false);
    setSetting("auto_pause_minutes", "1");
    const std::string id = newUuidV4();
    const Reply started = start(id);
    EXPECT_EQ(started.value<std::string>(), id);
    // Five minutes would pass the one-minute auto-pause many times over if silence were heard.
    advance(5 * 60'000);
    EXPECT_TRUE(transcriptAfter(started.place).empty());
    std::int64_t burst = 0;
    onWorker([&burst] { burst = Core::instance().engine.burst(600'000); });
    // A burst produces no finals when nothing is sent for transcription.
    EXPECT_EQ(burst, 0);
    for (const auto& [place, told] : statesAfter(started.place))
        EXPECT_EQ(told.status, MeetingStateStatus::recording) << "no automatic pause";
    // A manual pause and resume still work without transcription.
    const Reply paused = run(Op::pause, id);
    EXPECT_EQ(paused.action(), 0);
    EXPECT_EQ(run(Op::resume, id).action(), 0);
    advance(60'000);

    const Reply ended = run(Op::end, id);
    EXPECT_EQ(ended.action(), 0);
    EXPECT_TRUE(transcriptAfter(started.place).empty());
    EXPECT_TRUE(finals(id).empty());
    const auto states = statesAfter(ended.place);
    ASSERT_FALSE(states.empty());
    // The last state is ended, not generating, since no note is made.
    EXPECT_EQ(states.back().second, state(id, MeetingStateStatus::ended, false)) << "ended, not generating a note";
    const std::optional<Meeting> stored = meetingOf(id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->status, MeetingStatus::ended);
    EXPECT_EQ(stored->hasNote, 0);
    setSetting("auto_pause_minutes", "30");
    setCloudFeatures(true);
}

// A state told before anyone listens (what the core finds as it opens) goes
// to the first listener, once; a state told while someone listens is not kept.
TEST(MeetingEngineStates, AStateToldToNobodyIsKeptForTheFirstListener)
{
    // Captures posted messages for the ports opened below. This test builds its own context and
    // engine, apart from the suite's core.
    test::capturePostedMessages();
    CoreContext context{Scheduler::instance()};
    MeetingEngine engine(context);
    // Decodes every message on the port as a MeetingState, without the first-byte filter used by
    // itemsOf.
    const auto states = [](std::int64_t port) {
        std::vector<MeetingState> told;
        for (const Posted& posted : test::messagesOf(port))
            told.push_back(Reply{posted.bytes, posted.place}.value<MeetingState>());
        return told;
    };
    // Told with no listener, this state is kept. The ended state broadcast next with no listener
    // is not kept.
    engine.broadcastStateOrKeep("import-1", MeetingStateStatus::aborted, std::string("导入在应用退出时中断，请重新导入"));
    engine.broadcastState("live-1", MeetingStateStatus::ended);

    const std::int64_t first = test::openPort();
    // Subscribing hands the kept state to this first listener, and only that one state.
    engine.subscribeState(test::sinkOn<MeetingState>(first));
    ASSERT_EQ(states(first).size(), 1u);
    EXPECT_EQ(states(first)[0].meetingId, std::optional<std::string>("import-1"));
    EXPECT_EQ(states(first)[0].status, MeetingStateStatus::aborted);
    EXPECT_EQ(states(first)[0].message, std::optional<std::string>("导入在应用退出时中断，请重新导入"));

    // With a listener present, this state goes to that listener and is not kept. The second
    // subscriber receives nothing, and the first now holds two states.
    engine.broadcastStateOrKeep("import-2", MeetingStateStatus::aborted);
    const std::int64_t second = test::openPort();
    engine.subscribeState(test::sinkOn<MeetingState>(second));
    EXPECT_TRUE(states(second).empty());
    EXPECT_EQ(states(first).size(), 2u);
}

} // namespace
} // namespace cfcore
