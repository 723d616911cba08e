// The notes area through the core's handlers, as the bridge drives them: a
// meeting's end with its note generation and the order of its events, the
// cloud-features switch, regeneration and its refusal while one runs,
// saving and export, the share link's secrets, renames, the action items
// and what deleting a meeting takes along.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "cfcore/generated/core_types_wire.h"
#include "cfcore/generated/user_texts.h"
#include "common/disk_fault_seam.h"
#include "common/text_limits.h"
#include "common/uuid.h"
#include "core_areas.h"
#include "notes/note_share.h"
#include "runtime/scheduler.h"
#include "settings/settings_store.h"
#include "store/note_store.h"
#include "store/transcript_store.h"
#include "support/core_calls.h"

namespace cfcore {
namespace {

using test::call;
using test::onWorker;
using test::Posted;
using test::Reply;
using testing::HasSubstr;
using testing::Not;
using Error = std::pair<std::string, std::string>;

// Port that receives every MeetingState the core posts through the sink registered in
// SetUpTestSuite. It is shared by all tests in the suite, so the helpers below pick out one
// meeting's events by id and by place.
std::int64_t s_statePort = 0;

// Decodes the MeetingState messages for one meeting that were posted strictly after `afterPlace`,
// keeping each with its place so tests can order events against replies. Only non-empty messages
// whose first byte is 0 are decoded; any other message on the port is skipped. For example,
// passing the end reply's place leaves out any state from before the end.
std::vector<std::pair<std::size_t, MeetingState>> statesOf(const std::string& id, std::size_t afterPlace)
{
    std::vector<std::pair<std::size_t, MeetingState>> states;
    for (const Posted& posted : test::messagesOf(s_statePort)) {
        if (posted.place <= afterPlace || posted.bytes.empty() || posted.bytes.front() != 0)
            continue;
        const MeetingState state = Reply{posted.bytes, posted.place}.value<MeetingState>();
        if (state.meetingId == id)
            states.emplace_back(posted.place, state);
    }
    return states;
}

// The same events reduced to their statuses, in posting order, for comparing a whole sequence at
// once.
std::vector<MeetingStateStatus> statusesOf(const std::string& id, std::size_t afterPlace)
{
    std::vector<MeetingStateStatus> statuses;
    for (const auto& [place, state] : statesOf(id, afterPlace))
        statuses.push_back(state.status);
    return statuses;
}

// True once any `ended` state for the meeting appears after `place`. Tests poll this with waitFor
// as the sign that the end, and any generation it started, is over.
bool endedAfter(const std::string& id, std::size_t place)
{
    for (const auto& [at, state] : statesOf(id, place)) {
        if (state.status == MeetingStateStatus::ended)
            return true;
    }
    return false;
}

// The switch is written on the worker through the database directly, not through a handler. SetUp
// turns it back on before each test, so a test that turns it off does not affect later ones.
void setCloudFeatures(bool enabled)
{
    onWorker([enabled] { writeSwitch(Core::instance().context.database(), kCloudFeaturesKey, enabled); });
}

// Runs a query that takes one value, with ?1 bound to the meeting id, on the worker. If the
// statement returns no row, the result stays 0.
std::int64_t countRows(const std::string& sql, const std::string& meetingId)
{
    std::int64_t count = 0;
    onWorker([&] {
        Statement st(Core::instance().context.database(), sql.c_str());
        st.bind(1, meetingId);
        if (st.step())
            count = st.integer(0);
    });
    return count;
}

// A nullopt title leaves the meeting untitled, so the note's generated title can be tested. The
// remaining optional request fields stay empty.
Reply startMeeting(const std::string& id, std::optional<std::string> title)
{
    return call<std::string>([&](Core& core, Call<std::string> c) {
        core.meetings.meetingStart(std::move(c), {0, id, title, std::nullopt, std::nullopt, std::nullopt, std::nullopt});
    });
}

// The place of this reply is the mark that the generating and ended states are checked against.
Reply endMeeting(const std::string& id)
{
    return call<void>([&](Core& core, Call<void> c) { core.meetings.meetingEndFast(std::move(c), {0, id}); });
}

Reply hasNote(const std::string& id)
{
    return call<bool>([&](Core& core, Call<bool> c) { core.notes.hasNote(std::move(c), {0, id}); });
}

Reply isGenerating(const std::string& id)
{
    return call<bool>([&](Core& core, Call<bool> c) { core.notes.isNoteGenerating(std::move(c), {0, id}); });
}

Reply exportNote(const std::string& id, const std::string& format = "markdown")
{
    return call<std::string>([&](Core& core, Call<std::string> c) { core.notes.noteExport(std::move(c), {0, id, format}); });
}

Reply saveNote(const std::string& id, const std::string& content)
{
    return call<void>([&](Core& core, Call<void> c) { core.notes.noteSave(std::move(c), {0, id, content}); });
}

// The default style is actionItems. The detailed style shows up in the note's `style` field as the
// string "detailed".
Reply regenerate(const std::string& id, SummaryStyle style = SummaryStyle::actionItems)
{
    return call<MeetingNote>([&](Core& core, Call<MeetingNote> c) { core.notes.regenerateNote(std::move(c), {0, id, style}); });
}

// Every share request sends the title "周会", whatever the meeting is called.
Reply share(const std::string& id)
{
    return call<ShareNoteResponse>(
        [&](Core& core, Call<ShareNoteResponse> c) { core.notes.shareNote(std::move(c), {0, id, "周会"}); });
}

Reply rename(const std::string& id, const std::string& title)
{
    return call<void>([&](Core& core, Call<void> c) { core.meetings.meetingRename(std::move(c), {0, id, title}); });
}

// Open items of every meeting in the core. Because the core is shared across the suite, callers
// filter by meeting id.
std::vector<ActionItemRow> openItems()
{
    using Items = std::vector<ActionItemRow>;
    return call<Items>([](Core& core, Call<Items> c) { core.notes.listOpenActionItems(std::move(c), {}); }).value<Items>();
}

// Reads the final transcript segments straight from the database on the worker, without going
// through a handler.
std::vector<TranscriptSegment> finalsOf(const std::string& id)
{
    std::vector<TranscriptSegment> segments;
    onWorker([&] { segments = finalSegmentsOf(Core::instance().context.database(), id); });
    return segments;
}

// Linear scan of listMeetings; returns nullopt when no meeting has the id.
std::optional<Meeting> meetingOf(const std::string& id)
{
    using Meetings = std::vector<Meeting>;
    for (const Meeting& m :
         call<Meetings>([](Core& core, Call<Meetings> c) { core.meetings.listMeetings(std::move(c), {}); })
             .value<Meetings>()) {
        if (m.id == id)
            return m;
    }
    return std::nullopt;
}

// One core serves the whole suite. Each test uses fresh UUIDs so that its rows and events do not
// mix with those of other tests.
class NotesTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // A manual clock makes stored times such as createdAtMs fixed; they only move when a test
        // calls advanceManualClock.
        Scheduler::instance().useManualClock(1'765'000'000'000);
        // A generation's simulated 3–10 s become 150–500 ms.
        Scheduler::instance().setSpeedFactor(20);
        // The suite cannot run without an opened core, so an empty result stops it here.
        ASSERT_FALSE(test::openFreshCore("notes").empty());
        s_statePort = test::openPort();
        // The meeting-state sink is registered once, so every later state of every meeting arrives
        // on s_statePort.
        call<void>([](Core& core, Call<void> c) {
            core.meetings.observeMeetingState(std::move(c), {0, test::sinkOn<MeetingState>(s_statePort)});
        });
    }

    void SetUp() override { setCloudFeatures(true); }

    // An ended meeting that talked for `talkMs`, transcribed with the cloud
    // features on; its note generated unless they were off at the end
    // (then they stay off).
    static std::string endedMeeting(std::int64_t talkMs, std::optional<std::string> title = std::string("周会"),
                                    bool cloudAtEnd = true)
    {
        // The title defaults to "周会", which the rename tests rely on as the title a refused rename
        // leaves in place.
        const std::string id = newUuidV4();
        EXPECT_EQ(startMeeting(id, std::move(title)).action(), 0);
        // With talkMs 0 the meeting gets no transcript, so no note can be generated from it.
        if (talkMs > 0)
            onWorker([talkMs] { Core::instance().engine.burst(talkMs); });
        // Turning the features off after the talk but before the end leaves a transcript without a
        // note.
        if (!cloudAtEnd)
            setCloudFeatures(false);
        const Reply ended = endMeeting(id);
        EXPECT_EQ(ended.action(), 0);
        // Waiting for `ended` means any generation the end started has finished before the caller
        // looks at notes or items.
        EXPECT_TRUE(test::waitFor([&] { return endedAfter(id, ended.place); }));
        return id;
    }
};

TEST_F(NotesTest, AnEndedMeetingGetsItsNoteBetweenGeneratingAndEnded)
{
    const std::string id = newUuidV4();
    ASSERT_EQ(startMeeting(id, std::nullopt).action(), 0);
    // Twenty minutes of talk gives enough transcript for points and at least three to-dos.
    onWorker([] { Core::instance().engine.burst(20 * 60'000); });

    const Reply ended = endMeeting(id);
    ASSERT_EQ(ended.action(), 0);
    // Right after the end reply, the generation already counts as running.
    EXPECT_EQ(isGenerating(id).value<bool>(), true);
    bool guarded = false;
    // The context's own flag is read on the worker; it is what keeps account switches out while a
    // note is being made.
    onWorker([&guarded] { guarded = Core::instance().context.isGeneratingNote(); });
    EXPECT_TRUE(guarded) << "an account switch is refused meanwhile";
    EXPECT_EQ(regenerate(id).error(), (std::pair<std::string, std::string>{"INTERNAL_ERROR", "纪要正在生成中，请稍候"}))
        << "one generation per meeting at a time, refused in the words the user is shown";

    // Only the events after the end reply are checked, and they must be exactly generating
    // followed by ended.
    ASSERT_TRUE(test::waitFor([&] { return endedAfter(id, ended.place); }));
    EXPECT_EQ(statusesOf(id, ended.place),
              (std::vector<MeetingStateStatus>{MeetingStateStatus::generating, MeetingStateStatus::ended}))
        << "the reply first, then generating, then ended";
    // After ended, both the per-meeting state and the context flag must be cleared.
    EXPECT_EQ(isGenerating(id).value<bool>(), false);
    onWorker([&guarded] { guarded = Core::instance().context.isGeneratingNote(); });
    EXPECT_FALSE(guarded);

    EXPECT_EQ(hasNote(id).value<bool>(), true);
    const std::string note = exportNote(id).value<std::string>();
    EXPECT_TRUE(note.starts_with("# 会议纪要：")) << note;
    EXPECT_THAT(note, HasSubstr("## 要点"));
    EXPECT_THAT(note, HasSubstr("## 待办\n\n1. "));

    const std::optional<Meeting> meeting = meetingOf(id);
    ASSERT_TRUE(meeting);
    EXPECT_FALSE(meeting->title.empty()) << "a meeting without a title gets one";
    EXPECT_EQ(meeting->titleGenerated, 1);
    EXPECT_EQ(meeting->hasNote, 1);

    // The open-items list spans all meetings, so it is narrowed to this one.
    std::vector<ActionItemRow> items;
    for (const ActionItemRow& item : openItems()) {
        if (item.meetingId == id)
            items.push_back(item);
    }
    ASSERT_GE(items.size(), 3u);
    EXPECT_EQ(items.front().owner, "王强");
    EXPECT_THAT(items.front().text, HasSubstr("冷启动"));
    EXPECT_FALSE(items.front().done);
}

// The generation an end starts has nobody to answer: when the disk fills
// meanwhile its ended event says why it made no note, in the words the user
// is told; a generation that makes its note ends without a message.
TEST_F(NotesTest, AGenerationAfterTheEndThatMakesNoNoteSaysWhyInItsEndedEvent)
{
    const std::string id = newUuidV4();
    ASSERT_EQ(startMeeting(id, "周会").action(), 0);
    onWorker([] { Core::instance().engine.burst(5 * 60'000); });
    const Reply ended = endMeeting(id);
    ASSERT_EQ(ended.action(), 0);
    ASSERT_EQ(isGenerating(id).value<bool>(), true);
    // The fault is set after the end reply, while the generation is still running, so saving the
    // note fails.
    ASSERT_TRUE(setSimulatedDiskFault(DiskFault::full));
    const bool over = test::waitFor([&] { return endedAfter(id, ended.place); });
    // The fault is cleared before the assertion, so a timed-out wait does not leave a full disk
    // for the rest of the suite.
    setSimulatedDiskFault(DiskFault::none);
    ASSERT_TRUE(over);
    const auto states = statesOf(id, ended.place);
    // Two states: generating, then an ended state that carries the disk-full message.
    ASSERT_EQ(states.size(), 2u);
    EXPECT_EQ(states.back().second.status, MeetingStateStatus::ended);
    EXPECT_EQ(states.back().second.message, std::optional<std::string>(user_texts::diskFullNotSaved));
    EXPECT_EQ(hasNote(id).value<bool>(), false);

    // This regeneration runs on its own port so the test can watch its reply arrive. With the disk
    // back to normal it makes the note, and its ended event has no message.
    const std::int64_t port = test::openPort();
    onWorker([&] {
        Core::instance().notes.regenerateNote(Call<MeetingNote>(port), {0, id, SummaryStyle::actionItems});
    });
    ASSERT_TRUE(test::waitFor([&] { return !test::messagesOf(port).empty(); }));
    const Posted answer = test::messagesOf(port).front();
    ASSERT_TRUE(test::waitFor([&] { return endedAfter(id, answer.place); }));
    EXPECT_EQ(statesOf(id, answer.place).back().second.message, std::nullopt);
    EXPECT_EQ(hasNote(id).value<bool>(), true);
    test::closePort(port);
}

// A meeting transcribed before the cloud features went off (one left by an
// earlier run and ended since) gets no note and cannot be shared.
TEST_F(NotesTest, WithCloudFeaturesOffNothingIsGeneratedOrShared)
{
    const std::string id = newUuidV4();
    ASSERT_EQ(startMeeting(id, "周会").action(), 0);
    onWorker([] { Core::instance().engine.burst(5 * 60'000); });
    // The features go off after the talk, so the transcript exists but the end starts no
    // generation.
    setCloudFeatures(false);
    const Reply ended = endMeeting(id);
    ASSERT_EQ(ended.action(), 0);
    ASSERT_TRUE(test::waitFor([&] { return endedAfter(id, ended.place); }));
    // With no generation, the only state after the end is `ended`; there is no `generating`.
    EXPECT_EQ(statusesOf(id, ended.place), std::vector<MeetingStateStatus>{MeetingStateStatus::ended});
    EXPECT_EQ(hasNote(id).value<bool>(), false);
    const std::vector<TranscriptSegment> finals = finalsOf(id);
    ASSERT_GE(finals.size(), 2u);
    const std::string exported = exportNote(id).value<std::string>();
    // Without a note, export falls back to the final segments joined by blank lines, from the
    // first segment to the last.
    EXPECT_TRUE(exported.starts_with(finals.front().text + "\n\n" + finals[1].text)) << exported;
    EXPECT_TRUE(exported.ends_with(finals.back().text)) << "without a note the transcript is exported";
    EXPECT_EQ(regenerate(id).error().first, "CLOUD_DISABLED");

    // Saving and exporting are local and still work with the cloud features off; only regeneration
    // and sharing refuse.
    ASSERT_EQ(saveNote(id, "# 手写纪要").action(), 0) << "the local note stays usable";
    EXPECT_EQ(exportNote(id).value<std::string>(), "# 手写纪要");
    EXPECT_EQ(share(id).error().first, "CLOUD_DISABLED");
}

TEST_F(NotesTest, RegeneratingAnswersBetweenGeneratingAndEndedAndRefusesASecondOne)
{
    const std::string id = endedMeeting(10 * 60'000);
    const std::int64_t port = test::openPort();
    // Sent to a separate port so the call does not wait for the generation; the test then polls
    // until it is reported as running.
    onWorker([&] { Core::instance().notes.regenerateNote(Call<MeetingNote>(port), {0, id, SummaryStyle::detailed}); });
    ASSERT_TRUE(test::waitFor([&] { return isGenerating(id).value<bool>(); }));
    // A second regeneration of the same meeting while one runs is refused with INTERNAL_ERROR.
    const Reply refused = regenerate(id);
    EXPECT_EQ(refused.error().first, "INTERNAL_ERROR");

    ASSERT_TRUE(test::waitFor([&] { return !test::messagesOf(port).empty(); }));
    const Posted answer = test::messagesOf(port).front();
    const MeetingNote note = Reply{answer.bytes, answer.place}.value<MeetingNote>();
    EXPECT_EQ(note.meetingId, id);
    // The requested detailed style is reported back in the note's style string.
    EXPECT_EQ(note.style, "detailed");
    EXPECT_TRUE(note.content.starts_with("# 会议纪要：周会\n")) << note.content;
    EXPECT_EQ(exportNote(id).value<std::string>(), note.content);

    ASSERT_TRUE(test::waitFor([&] { return endedAfter(id, answer.place); }));
    // The states are read from after the refused call, and the last one must be ended with a place
    // later than the first regeneration's answer.
    const auto states = statesOf(id, refused.place);
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(states.back().second.status, MeetingStateStatus::ended);
    EXPECT_GT(states.back().first, answer.place) << "the reply comes before ended";
    test::closePort(port);
}

// The note leans on the meeting's reference materials when it picks its
// points: a sentence about what they name makes it in.
TEST_F(NotesTest, TheNoteLeansOnTheMeetingsMaterials)
{
    const std::string wanted = "把过期时间改成一小时";
    const std::string id = endedMeeting(30 * 60'000);
    // Keeps the text before the "## 决定" heading. If that heading is missing, find returns npos and
    // substr keeps the whole note.
    const auto points = [](const std::string& note) { return note.substr(0, note.find("## 决定")); };
    // Before any material exists, the wanted sentence must be absent from the points, so the later
    // check shows the effect of the material.
    ASSERT_THAT(points(exportNote(id).value<std::string>()), Not(HasSubstr(wanted)));
    // The material names the cache's expiry change, which should pull the matching sentence into
    // the regenerated note's points.
    ASSERT_EQ(call<MaterialPersistSummary>([&](Core& core, Call<MaterialPersistSummary> c) {
                  core.materials.insertPreMeetingMaterials(
                      std::move(c), {0, id, {{"m1", "议题.md", FileType::md,
                                             "## 议题\n- 缓存：过期时间改成一小时，键里去掉版本号，热点数据预热"}}});
              }).action(),
              0);
    const Reply note = regenerate(id);
    ASSERT_EQ(note.action(), 0);
    EXPECT_THAT(points(note.value<MeetingNote>().content), HasSubstr(wanted));
}

// With no transcript, regeneration answers with empty content and still stores no note.
TEST_F(NotesTest, AMeetingWithoutTranscriptHasNoNote)
{
    const std::string id = endedMeeting(0);
    EXPECT_EQ(hasNote(id).value<bool>(), false);
    EXPECT_EQ(exportNote(id).value<std::string>(), "");
    const MeetingNote note = regenerate(id).value<MeetingNote>();
    EXPECT_EQ(note.content, "");
    EXPECT_EQ(hasNote(id).value<bool>(), false);
}

TEST_F(NotesTest, SavedTextIsWhatIsExportedAndOnlyMarkdownIsExported)
{
    // An untitled note can be created by saving alone, even for a meeting that never had a
    // transcript.
    const std::string id = endedMeeting(0);
    ASSERT_EQ(saveNote(id, "# 纪要\n\n- 改过的要点").action(), 0);
    EXPECT_EQ(hasNote(id).value<bool>(), true);

    struct Case {
        const char* format;
        const char* code;
    };
    // Format names are matched exactly: "Markdown" is refused like pdf, docx and the empty string.
    for (const Case& c : {Case{"markdown", nullptr}, Case{"pdf", "BAD_REQUEST"}, Case{"docx", "BAD_REQUEST"},
                          Case{"Markdown", "BAD_REQUEST"}, Case{"", "BAD_REQUEST"}}) {
        const Reply exported = exportNote(id, c.format);
        if (c.code)
            EXPECT_EQ(exported.error().first, c.code) << c.format;
        else
            EXPECT_EQ(exported.value<std::string>(), "# 纪要\n\n- 改过的要点");
    }
    // A well-formed id of a meeting that does not exist is refused, as is an id that is not a UUID
    // at all.
    EXPECT_EQ(saveNote(newUuidV4(), "x").error().first, "BAD_REQUEST") << "no such meeting";
    EXPECT_EQ(exportNote("not-an-id").error().first, "BAD_REQUEST");
}

TEST_F(NotesTest, ANoteBeyondItsLimitIsRefusedAndTheStoredNoteStays)
{
    const std::string id = endedMeeting(0);
    std::string atLimit;
    // kMaxNoteCodePoints copies of a single CJK code point, three UTF-8 bytes each. The limit is
    // counted in code points, not bytes.
    for (std::size_t i = 0; i < kMaxNoteCodePoints; ++i)
        atLimit += "纪";
    ASSERT_EQ(saveNote(id, atLimit).action(), 0) << "the limit itself is accepted";

    // One code point past the limit is refused with the user-facing message shown below.
    const auto refused = saveNote(id, atLimit + "要").error();
    EXPECT_EQ(refused.first, "CONTENT_TOO_LONG");
    EXPECT_EQ(refused.second, "纪要不能超过 20 万字，请精简后再保存");
    // 60 << 20 = 62,914,560 single-byte characters, far past the limit, are refused with the same
    // code.
    EXPECT_EQ(saveNote(id, std::string(60u << 20, 'a')).error().first, "CONTENT_TOO_LONG");
    // A refused save leaves the previously stored note untouched.
    EXPECT_EQ(exportNote(id).value<std::string>(), atLimit);
}

TEST_F(NotesTest, AShareKeepsItsSecretsOutOfTheLogAndTheDatabase)
{
    const std::string id = endedMeeting(0);
    // Sharing needs a stored note; before anything is saved the request is refused.
    ASSERT_EQ(share(id).error().first, "BAD_REQUEST") << "nothing to share yet";
    ASSERT_EQ(saveNote(id, "# 纪要").action(), 0);

    // Stderr is captured around both shares to check what the log may and may not contain.
    testing::internal::CaptureStderr();
    const Reply first = share(id);
    const Reply second = share(id);
    const std::string log = testing::internal::GetCapturedStderr();

    const ShareNoteResponse a = first.value<ShareNoteResponse>();
    const ShareNoteResponse b = second.value<ShareNoteResponse>();
    const std::string prefix = std::string("https://") + kShareHost + "/n/";
    ASSERT_TRUE(a.url.starts_with(prefix)) << a.url;
    const std::string token = a.url.substr(prefix.size());
    EXPECT_EQ(token.size(), 32u);
    EXPECT_EQ(a.password.size(), 6u);
    // Each share of the same note creates a new token and a new password.
    EXPECT_NE(a.url, b.url);
    EXPECT_NE(a.password, b.password);

    // The log names the meeting and the host, but no token, password or full URL from either
    // share.
    EXPECT_THAT(log, HasSubstr(id));
    EXPECT_THAT(log, HasSubstr(kShareHost));
    for (const std::string& secret : {token, a.password, b.password, b.url})
        EXPECT_THAT(log, Not(HasSubstr(secret)));

    // Each share adds its own row, so two shares leave two rows.
    EXPECT_EQ(countRows("SELECT COUNT(*) FROM note_shares WHERE meeting_id = ?1;", id), 2);
    std::vector<std::pair<std::string, std::string>> rows;
    onWorker([&] {
        Statement st(Core::instance().context.database(),
                     "SELECT token_hash, password_hash FROM note_shares WHERE meeting_id = ?1 ORDER BY created_at_ms;");
        st.bind(1, id);
        while (st.step())
            rows.emplace_back(st.text(0), st.text(1));
    });
    ASSERT_EQ(rows.size(), 2u);
    bool matched = false;
    for (const auto& [tokenHash, passwordHash] : rows) {
        EXPECT_THAT(tokenHash, Not(HasSubstr(token)));
        EXPECT_THAT(passwordHash, Not(HasSubstr(a.password)));
        // Only hashes are stored. The password hash uses the argon2id prefix.
        EXPECT_TRUE(passwordHash.starts_with("$argon2id$")) << "salted, slow hash";
        // The stored hash of the first token is found through hashShareToken. That row must accept
        // the first password and reject the second.
        if (tokenHash == hashShareToken(token)) {
            matched = true;
            EXPECT_TRUE(sharePasswordMatches(passwordHash, a.password));
            EXPECT_FALSE(sharePasswordMatches(passwordHash, b.password));
        }
    }
    EXPECT_TRUE(matched);
}

struct RenameCase {
    // Title sent to meetingRename, before any trimming.
    std::string title;
    // Empty: refused with `refusal`.
    std::string stored;
    // Error code expected when `stored` is empty; BAD_REQUEST unless a case sets another.
    std::string refusal = "BAD_REQUEST";
};

// Reuses NotesTest's suite setup, so each case renames a fresh ended meeting titled "周会".
class MeetingRenameTest : public NotesTest, public testing::WithParamInterface<RenameCase> {};

TEST_P(MeetingRenameTest, StoresTheTrimmedTitleOfOneToAHundredCodePoints)
{
    const std::string id = endedMeeting(0);
    const RenameCase& c = GetParam();
    const Reply renamed = rename(id, c.title);
    const std::optional<Meeting> meeting = meetingOf(id);
    ASSERT_TRUE(meeting);
    if (c.stored.empty()) {
        EXPECT_EQ(renamed.error().first, c.refusal);
        EXPECT_EQ(meeting->title, "周会") << "left as it was";
    } else {
        EXPECT_EQ(renamed.action(), 0);
        EXPECT_EQ(meeting->title, c.stored);
        // A title the user sets clears the titleGenerated mark.
        EXPECT_EQ(meeting->titleGenerated, 0);
    }
}

std::string repeated(const std::string& piece, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += piece;
    return text;
}

INSTANTIATE_TEST_SUITE_P(
    Titles, MeetingRenameTest,
    testing::Values(RenameCase{"  复盘会  ", "复盘会"}, RenameCase{"\u3000复盘会\t\n", "复盘会"}, RenameCase{"", ""},
                    RenameCase{"   ", ""}, RenameCase{"\u3000\u3000", ""}, RenameCase{repeated("会", 100), repeated("会", 100)},
                    RenameCase{repeated("会", 101), "", "CONTENT_TOO_LONG"},
                    // One code point each, though two UTF-16 units.
                    RenameCase{repeated("\U0001F600", 100), repeated("\U0001F600", 100)},
                    RenameCase{" " + repeated("会", 50) + " ", repeated("会", 50)}, RenameCase{"bad \xFF title", ""}));

// A nullopt label clears the speaker's name, and the note goes back to the numbered caption.
Reply labelSpeaker(const std::string& id, std::uint32_t speakerId, std::optional<std::string> label)
{
    return call<void>([&](Core& core, Call<void> c) {
        core.transcript.speakerLabel(std::move(c), {0, id, speakerId, std::move(label)});
    });
}

TEST_F(NotesTest, AnUntitledMeetingIsNamedByWhatItDiscussedAndItsNoteFollowsRenamesAndLabels)
{
    const std::string id = endedMeeting(20 * 60'000, std::nullopt);
    const std::optional<Meeting> meeting = meetingOf(id);
    ASSERT_TRUE(meeting);
    // The opening small talk must not become the generated title or one of the points.
    EXPECT_THAT(meeting->title, Not(HasSubstr("到齐"))) << "small talk is no title";
    std::string note = exportNote(id).value<std::string>();
    EXPECT_TRUE(note.starts_with("# 会议纪要：" + meeting->title + "\n")) << note;
    // The points section runs from "## 要点" up to "## 决定".
    const std::string points = note.substr(note.find("## 要点"), note.find("## 决定") - note.find("## 要点"));
    EXPECT_THAT(points, Not(HasSubstr("到齐")));

    // The speaker of the first point, by the number the note names.
    const std::string lead = "- **发言人 ";
    const std::size_t at = note.find(lead);
    ASSERT_NE(at, std::string::npos) << note;
    // Reads the number between "- **发言人 " and the closing "**". For example, "- **发言人 2**" gives
    // "2".
    const std::string number = note.substr(at + lead.size(), note.find("**", at + lead.size()) - at - lead.size());
    const std::string caption = "**发言人 " + number + "**";
    // Captions count from 1 while speaker ids count from 0, so caption 2 is speaker id 1.
    const auto speakerId = static_cast<std::uint32_t>(std::stoi(number) - 1);

    ASSERT_EQ(labelSpeaker(id, speakerId, "王磊").action(), 0);
    note = exportNote(id).value<std::string>();
    // After labelling, the note shows the name in place of the caption, and the caption is gone.
    EXPECT_THAT(note, HasSubstr("- **王磊**："));
    EXPECT_THAT(note, Not(HasSubstr(caption)));
    ASSERT_EQ(labelSpeaker(id, speakerId, std::nullopt).action(), 0);
    EXPECT_THAT(exportNote(id).value<std::string>(), HasSubstr("- " + caption + "："));

    // The generated heading follows the rename, trimmed of its spaces.
    ASSERT_EQ(rename(id, " 3.2 版本评审 ").action(), 0);
    note = exportNote(id).value<std::string>();
    EXPECT_TRUE(note.starts_with("# 会议纪要：3.2 版本评审\n")) << note;

    // A heading the user wrote is the user's.
    ASSERT_EQ(saveNote(id, "# 我的纪要\n\n- 要点\n").action(), 0);
    ASSERT_EQ(rename(id, "复盘会").action(), 0);
    EXPECT_EQ(exportNote(id).value<std::string>(), "# 我的纪要\n\n- 要点\n");
}

TEST_F(NotesTest, RenamingAnUnknownMeetingIsRefused)
{
    EXPECT_EQ(rename(newUuidV4(), "周会").error().first, "BAD_REQUEST");
}

// This meeting's open items, in the order the list returns them.
std::vector<ActionItemRow> openItemsOf(const std::string& id)
{
    std::vector<ActionItemRow> mine;
    for (const ActionItemRow& item : openItems()) {
        if (item.meetingId == id)
            mine.push_back(item);
    }
    return mine;
}

// The user edits the generated note's to-dos and saves it: the open items
// follow the note; an item kept as it was keeps its creation time, and a
// note without the section leaves the items alone.
TEST_F(NotesTest, SavingAnEditedNoteMakesItsToDosTheOpenItems)
{
    const std::string id = endedMeeting(10 * 60'000);
    const std::vector<ActionItemRow> generated = openItemsOf(id);
    ASSERT_GE(generated.size(), 1u);
    const std::string note = exportNote(id).value<std::string>();
    const std::size_t section = note.find("## 待办");
    ASSERT_NE(section, std::string::npos) << note;

    // The edited section keeps the first generated item with its own details, adds a new item, and
    // adds a checked task box. The checked box is done, so it is not an open item.
    const std::string edited = note.substr(0, section)
                             + "## 待办\n\n1. " + generated[0].text + "（负责人：" + generated[0].owner + "；截止："
                             + generated[0].deadline + (generated[0].priority.empty() ? "" : "；优先级：" + generated[0].priority)
                             + "）\n2. 补充会议录音的字幕（负责人：周经理；截止：2026-12-30；优先级：高）\n- [x] 已经发出的邀请\n";
    // The clock moves one minute, so an item that was recreated would get a different createdAtMs
    // and fail the next check.
    Scheduler::instance().advanceManualClock(60'000);
    ASSERT_EQ(saveNote(id, edited).action(), 0);
    const std::vector<ActionItemRow> after = openItemsOf(id);
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0].text, generated[0].text);
    EXPECT_EQ(after[0].createdAtMs, generated[0].createdAtMs) << "a kept item keeps its creation time";
    EXPECT_EQ(after[1].text, "补充会议录音的字幕");
    EXPECT_EQ(after[1].owner, "周经理");
    EXPECT_EQ(after[1].deadline, "2026-12-30");
    EXPECT_EQ(after[1].priority, "高");

    // A note without the to-do section leaves the open items as they were; an empty section clears
    // them.
    ASSERT_EQ(saveNote(id, "# 随手记\n\n- 没有待办一节").action(), 0);
    EXPECT_EQ(openItemsOf(id).size(), 2u) << "a note without the section leaves the items";
    ASSERT_EQ(saveNote(id, "# 纪要\n\n## 待办\n\n暂无待办\n").action(), 0);
    EXPECT_TRUE(openItemsOf(id).empty());
}

// Naming a speaker after the note was made: the open items the note gave to
// the speaker's caption follow it, as the note's text does; items of other
// owners stay, and clearing the label gives the items back to the caption.
TEST_F(NotesTest, NamingASpeakerPassesItsOpenToDosToTheName)
{
    const std::string id = endedMeeting(10 * 60'000);
    // Owners are given as speaker captions, plus one plain name, so that labelling can be checked
    // against both.
    ASSERT_EQ(saveNote(id, "# 纪要\n\n## 待办\n\n"
                           "1. 整理需求（负责人：发言人 1；截止：待定）\n"
                           "2. 联系客户（负责人：发言人 2；截止：待定）\n"
                           "3. 补充字幕（负责人：周经理；截止：2026-12-30）\n")
                  .action(),
              0);
    const auto owners = [&] {
        std::vector<std::string> found;
        for (const ActionItemRow& item : openItemsOf(id))
            found.push_back(item.owner);
        return found;
    };
    ASSERT_EQ(owners(), (std::vector<std::string>{"发言人 1", "发言人 2", "周经理"}));

    // Speaker id 0 is caption "发言人 1". Its item passes to the name in both the item list and the
    // note text.
    ASSERT_EQ(labelSpeaker(id, 0, "王磊").action(), 0);
    EXPECT_EQ(owners(), (std::vector<std::string>{"王磊", "发言人 2", "周经理"}));
    EXPECT_THAT(exportNote(id).value<std::string>(), HasSubstr("1. 整理需求（负责人：王磊；截止：待定）"));

    // Labelling the speaker again with the same name changes no owners.
    ASSERT_EQ(labelSpeaker(id, 0, "王磊").action(), 0);
    EXPECT_EQ(owners(), (std::vector<std::string>{"王磊", "发言人 2", "周经理"})) << "the same label changes nothing";
    // Clearing the label gives the item back to the caption.
    ASSERT_EQ(labelSpeaker(id, 0, std::nullopt).action(), 0);
    EXPECT_EQ(owners(), (std::vector<std::string>{"发言人 1", "发言人 2", "周经理"}));
}

// A process killed while a note was being generated leaves its record: the
// next open of the account starts that generation again and the note comes
// as it would have; a finished generation leaves nothing to start again.
TEST_F(NotesTest, AGenerationTheProcessDidNotFinishStartsAgainAtTheNextOpen)
{
    const std::string generated = endedMeeting(10 * 60'000);
    ASSERT_TRUE(hasNote(generated).value<bool>());
    // A finished generation leaves no row in note_generations.
    EXPECT_EQ(countRows("SELECT COUNT(*) FROM note_generations WHERE meeting_id = ?1;", generated), 0);

    // The cloud features are off at the end, so this meeting has a transcript but no note.
    const std::string id = endedMeeting(10 * 60'000, std::string("周会"), false);
    ASSERT_FALSE(hasNote(id).value<bool>());
    setCloudFeatures(true);
    // What the killed process left behind.
    onWorker([&] { markNoteGenerating(Core::instance().context.database(), id, "detailed", 1); });

    // Closing the database and opening it again at the same path stands in for the next open of
    // the account, and that open restarts the generation.
    onWorker([] {
        CoreContext& context = Core::instance().context;
        const std::string path = context.database().path();
        context.setDatabase(nullptr);
        context.setDatabase(std::make_unique<Database>(path));
    });
    // The generation is already running when the reopen returns.
    EXPECT_TRUE(isGenerating(id).value<bool>()) << "started again at the open";
    ASSERT_TRUE(test::waitFor([&] { return hasNote(id).value<bool>(); }));
    EXPECT_THAT(exportNote(id).value<std::string>(), HasSubstr("## 待办"));
    // Once the note is made, the generation record is removed.
    EXPECT_EQ(countRows("SELECT COUNT(*) FROM note_generations WHERE meeting_id = ?1;", id), 0);
}

TEST_F(NotesTest, DeletingAMeetingTakesItsNoteItemsAndSharesAlong)
{
    const std::string id = endedMeeting(10 * 60'000);
    ASSERT_EQ(hasNote(id).value<bool>(), true);
    // A share row is added, so the delete can be checked against notes, items and shares alike.
    ASSERT_EQ(share(id).action(), 0);
    ASSERT_GT(countRows("SELECT COUNT(*) FROM action_items WHERE meeting_id = ?1;", id), 0);

    ASSERT_EQ(call<void>([&](Core& core, Call<void> c) { core.meetings.deleteMeeting(std::move(c), {0, id}); })
                  .action(),
              0);
    // After the delete, no note, action item or share row is left for the meeting, and none of its
    // items are open.
    EXPECT_EQ(countRows("SELECT COUNT(*) FROM meeting_notes WHERE meeting_id = ?1;", id), 0);
    EXPECT_EQ(countRows("SELECT COUNT(*) FROM action_items WHERE meeting_id = ?1;", id), 0);
    EXPECT_EQ(countRows("SELECT COUNT(*) FROM note_shares WHERE meeting_id = ?1;", id), 0);
    for (const ActionItemRow& item : openItems())
        EXPECT_NE(item.meetingId, id);
}

} // namespace
} // namespace cfcore
