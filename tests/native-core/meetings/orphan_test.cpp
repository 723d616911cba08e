// Meetings left recording by killed processes: the next run lists them as
// they were, has no engine for them, resumes one where it stopped and
// closes the others; the audio recorded before each kill is kept, after
// a resume as the first part of the meeting's recording, else as the
// recording of the meeting once it is closed.

#include <csignal>
#include <cstdint>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>

#include "cfcore/generated/core_types_wire.h"
#include "common/file_ops.h"
#include "common/uuid.h"
#include "core_areas.h"
#include "runtime/scheduler.h"
#include "settings/settings_store.h"
#include "store/meeting_store.h"
#include "support/backup_fixtures.h"
#include "support/core_calls.h"

namespace cfcore {
namespace {

using test::call;
using test::Reply;

constexpr std::int64_t kClockStartMs = 1'765'000'000'000;

void open(const std::string& dbPath)
{
    const Reply opened = call<HandleReply>([&](Core& core, Call<HandleReply> c) {
        core.lifecycle.init(std::move(c), InitArgs{"https://g.invalid/api/v1", dbPath});
    });
    ASSERT_EQ(opened.action(), 0);
}

Reply start(const std::string& id)
{
    return call<std::string>([&](Core& core, Call<std::string> c) {
        core.meetings.meetingStart(std::move(c), {0, id, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                                  std::nullopt});
    });
}

// A process that opens the core, records `id` for `ms` (then pauses it,
// when asked to) and is killed.
void recordAndDie(const std::string& dbPath, const std::string& id, std::int64_t ms, bool pauseFirst = false)
{
    const pid_t child = ::fork();
    if (child == 0) {
        test::capturePostedMessages();
        Scheduler::instance().useManualClock(kClockStartMs);
        Scheduler::instance().setSpeedFactor(100);
        open(dbPath);
        test::onWorker([] {
            Database& db = Core::instance().context.database();
            writeSetting(db, "recording_enabled", "true");
            writeSwitch(db, kCloudFeaturesKey, true);
        });
        if (start(id).action() == 0)
            Scheduler::instance().advanceManualClock(ms);
        if (pauseFirst) {
            call<void>([&](Core& core, Call<void> c) { core.meetings.meetingPause(std::move(c), {0, id}); });
            // The pause answers before it seals the audio: the kill comes
            // once the meeting is paused, not while it is pausing.
            test::onWorker([] {});
        }
        ::raise(SIGKILL);
        ::_exit(3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child did not get as far as its end";
}

std::vector<Meeting> meetings()
{
    return call<std::vector<Meeting>>([](Core& core, Call<std::vector<Meeting>> c) {
               core.meetings.listMeetings(std::move(c), {});
           })
        .value<std::vector<Meeting>>();
}

MeetingStatus statusOf(const std::string& id)
{
    for (const Meeting& m : meetings()) {
        if (m.id == id)
            return m.status;
    }
    return MeetingStatus::archived;
}

std::vector<TranscriptSegment> finals(const std::string& id)
{
    return call<std::vector<TranscriptSegment>>([&](Core& core, Call<std::vector<TranscriptSegment>> c) {
               core.transcript.getFinalSegments(std::move(c), {0, id});
           })
        .value<std::vector<TranscriptSegment>>();
}

constexpr std::uint64_t kRecordBytes = 64 * 1024;
constexpr std::uint64_t kBytesPerSecond = 32'000;

// The audio bytes of the whole records in the hidden file a killed run left.
std::uint64_t recordedBeforeTheKill(const std::string& recordings, const std::string& id)
{
    for (const std::string& name : test::namesIn(recordings)) {
        struct stat st{};
        if (name.starts_with("." + id + ".wav.") && ::stat((recordings + "/" + name).c_str(), &st) == 0)
            return (static_cast<std::uint64_t>(st.st_size) - 32) / (kRecordBytes + 40) * kRecordBytes;
    }
    return 0;
}

// The size the core lists the meeting's recording with, 0 when it has none;
// an export of it must be a WAV of just that size.
std::uint64_t listedRecording(const std::string& id, const test::TempFolder& root)
{
    const auto listed = call<std::vector<RecordingInfo>, ErrorReply::generic>(
                            [](Core& core, Call<std::vector<RecordingInfo>, ErrorReply::generic> c) {
                                core.recordings.listRecordings(std::move(c), {});
                            })
                            .value<std::vector<RecordingInfo>>();
    for (const RecordingInfo& info : listed) {
        if (info.meetingId != id)
            continue;
        const std::string out = root / (id + "-export.wav");
        EXPECT_EQ(call<void>([&](Core& core, Call<void> c) {
                      core.recordings.exportRecording(std::move(c), {0, id, out});
                  }).action(),
                  0);
        const test::Bytes wav = test::readBytes(out);
        EXPECT_EQ(wav.size(), info.sizeBytes);
        EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
        EXPECT_EQ(wav.at(40) | wav.at(41) << 8 | wav.at(42) << 16 | static_cast<std::uint64_t>(wav.at(43)) << 24,
                  wav.size() - 44)
            << "the WAV header counts every sample";
        return info.sizeBytes;
    }
    return 0;
}

TEST(MeetingOrphans, AKilledRecordingIsFoundResumedWhereItStoppedOrClosed)
{
    test::TempFolder root;
    const std::string dbPath = root / "Confera/data/_unauth/confera.db";
    const std::string recordings = parentFolderOf(dbPath) + "/recordings";
    const std::string kept = newUuidV4();
    const std::string other = newUuidV4();
    const std::string endedFromTheDialog = newUuidV4();
    const std::string closedMeanwhile = newUuidV4();
    const std::string deletedMeanwhile = newUuidV4();
    recordAndDie(dbPath, kept, 40'000);
    recordAndDie(dbPath, other, 10'000);
    recordAndDie(dbPath, endedFromTheDialog, 10'000);
    recordAndDie(dbPath, closedMeanwhile, 10'000);
    recordAndDie(dbPath, deletedMeanwhile, 10'000);
    const std::uint64_t keptBeforeTheKill = recordedBeforeTheKill(recordings, kept);
    const std::uint64_t tenSecondsKept = recordedBeforeTheKill(recordings, other);
    EXPECT_EQ(keptBeforeTheKill, 40 * kBytesPerSecond / kRecordBytes * kRecordBytes);
    EXPECT_EQ(tenSecondsKept, 10 * kBytesPerSecond / kRecordBytes * kRecordBytes);
    {
        // As a run that closed or deleted them and was killed before it
        // finished their audio would have left them.
        Database db(dbPath);
        setMeetingStatus(db, closedMeanwhile, MeetingStatus::ended, kClockStartMs);
        deleteStoredMeeting(db, deletedMeanwhile);
    }

    test::capturePostedMessages();
    Scheduler::instance().useManualClock(kClockStartMs + 3'600'000);
    Scheduler::instance().setSpeedFactor(100);
    open(dbPath);
    EXPECT_EQ(listedRecording(closedMeanwhile, root), 44 + tenSecondsKept) << "settled as the account opens";
    EXPECT_EQ(recordedBeforeTheKill(recordings, deletedMeanwhile), 0u) << "gone with its meeting";
    EXPECT_EQ(listedRecording(kept, root), 0u) << "unfinished: nothing to list yet";
    EXPECT_EQ(statusOf(kept), MeetingStatus::recording);
    EXPECT_EQ(statusOf(other), MeetingStatus::recording);
    EXPECT_FALSE(call<bool>([](Core& core, Call<bool> c) { core.meetings.isDriverAlive(std::move(c), {}); })
                     .value<bool>());
    const std::vector<TranscriptSegment> before = finals(kept);
    ASSERT_FALSE(before.empty());

    const std::int64_t transcriptPort = test::openPort();
    call<void>([&](Core& core, Call<void> c) {
        core.transcript.observeTranscript(std::move(c), {0, test::sinkOn<TranscriptUpdate>(transcriptPort)});
    });
    EXPECT_EQ(call<void>([&](Core& core, Call<void> c) { core.meetings.meetingResume(std::move(c), {0, kept}); })
                  .action(),
              0);
    EXPECT_TRUE(call<bool>([](Core& core, Call<bool> c) { core.meetings.isDriverAlive(std::move(c), {}); })
                    .value<bool>());
    EXPECT_EQ(call<void>([&](Core& core, Call<void> c) { core.meetings.meetingResume(std::move(c), {0, other}); })
                  .error()
                  .first,
              "ASR_SESSION_BUSY");
    // "结束" in the recovery dialog, while another meeting records.
    const Reply endedReply = call<void>([&](Core& core, Call<void> c) {
        core.meetings.meetingEndFast(std::move(c), {0, endedFromTheDialog});
    });
    EXPECT_EQ(endedReply.action(), 0) << endedReply.error().second;
    EXPECT_EQ(listedRecording(endedFromTheDialog, root), 44 + tenSecondsKept);
    EXPECT_EQ(call<void>([&](Core& core, Call<void> c) {
                  core.meetings.cleanupOtherOrphans(std::move(c), {0, other});
              }).action(),
              0);
    EXPECT_EQ(statusOf(kept), MeetingStatus::recording) << "the live meeting is never closed";
    EXPECT_EQ(statusOf(other), MeetingStatus::recording) << "the kept one stays";
    call<void>([&](Core& core, Call<void> c) { core.meetings.cleanupOtherOrphans(std::move(c), {0, kept}); });
    EXPECT_EQ(statusOf(other), MeetingStatus::aborted);
    EXPECT_EQ(listedRecording(other, root), 44 + tenSecondsKept);

    Scheduler::instance().advanceManualClock(30'000);
    const std::vector<TranscriptSegment> after = finals(kept);
    ASSERT_GT(after.size(), before.size());
    EXPECT_GE(after[before.size()].startMs, before.back().endMs) << "goes on from its last position";
    for (std::size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(after[i].segmentId, before[i].segmentId);
    for (std::size_t i = before.size(); i < after.size(); ++i) {
        for (const TranscriptSegment& old : before)
            EXPECT_NE(after[i].segmentId, old.segmentId);
    }
    for (const Meeting& m : meetings()) {
        if (m.id == kept) {
            EXPECT_EQ(m.resumeCount, 1);
        }
    }
    EXPECT_EQ(call<void>([&](Core& core, Call<void> c) { core.meetings.meetingEndFast(std::move(c), {0, kept}); })
                  .action(),
              0);
    EXPECT_EQ(statusOf(kept), MeetingStatus::ended);
    // Its note is generated on a thread of its own: done before this process ends.
    EXPECT_TRUE(test::waitFor([] {
        bool generating = false;
        test::onWorker([&generating] { generating = Core::instance().context.isGeneratingNote(); });
        return !generating;
    }));

    // The resumed meeting's recording holds what was recorded before the
    // kill, then the 30 s after the resume; the closed meetings' recordings
    // go with their meetings, and no hidden file is left.
    EXPECT_EQ(listedRecording(kept, root), 44 + keptBeforeTheKill + 30 * kBytesPerSecond);
    for (const std::string& id : {other, endedFromTheDialog, closedMeanwhile}) {
        EXPECT_EQ(call<void>([&](Core& core, Call<void> c) { core.meetings.deleteMeeting(std::move(c), {0, id}); })
                      .action(),
                  0);
    }
    EXPECT_THAT(test::namesIn(recordings), testing::ElementsAre(kept + ".wav"));
}

// A process killed while its meeting is paused (the pause dialog open)
// leaves all the audio up to the pause, not only its whole records.
TEST(MeetingOrphans, AMeetingKilledWhilePausedKeepsAllOfItsAudio)
{
    test::TempFolder root;
    const std::string dbPath = root / "Confera/data/_unauth/confera.db";
    const std::string id = newUuidV4();
    recordAndDie(dbPath, id, 10'000, true);

    test::capturePostedMessages();
    Scheduler::instance().useManualClock(kClockStartMs + 3'600'000);
    Scheduler::instance().setSpeedFactor(100);
    open(dbPath);
    EXPECT_EQ(statusOf(id), MeetingStatus::paused);
    EXPECT_EQ(call<void>([&](Core& core, Call<void> c) {
                  core.meetings.meetingEndFast(std::move(c), {0, id});
              }).action(),
              0);
    EXPECT_EQ(listedRecording(id, root), 44 + 10 * kBytesPerSecond);
    EXPECT_TRUE(test::waitFor([] {
        bool generating = false;
        test::onWorker([&generating] { generating = Core::instance().context.isGeneratingNote(); });
        return !generating;
    }));
}

// A meeting killed a while after its last stored line goes on where its
// recorded audio ends: the lines after the resume sit at their place in the
// recording, which holds the audio before the kill and after the resume.
TEST(MeetingOrphans, AResumedMeetingGoesOnWhereItsRecordedAudioEnds)
{
    test::TempFolder root;
    const std::string dbPath = root / "Confera/data/_unauth/confera.db";
    const std::string recordings = parentFolderOf(dbPath) + "/recordings";
    const std::string id = newUuidV4();
    recordAndDie(dbPath, id, 22'000);
    const std::uint64_t recordedBytes = recordedBeforeTheKill(recordings, id);
    const auto recordedMs = static_cast<std::int64_t>(recordedBytes * 1000 / kBytesPerSecond);

    test::capturePostedMessages();
    Scheduler::instance().useManualClock(kClockStartMs + 3'600'000);
    Scheduler::instance().setSpeedFactor(100);
    open(dbPath);
    const std::vector<TranscriptSegment> before = finals(id);
    ASSERT_FALSE(before.empty());
    ASSERT_LT(before.back().endMs + 3'000, recordedMs) << "the kill came a while after the last stored line";

    ASSERT_EQ(call<void>([&](Core& core, Call<void> c) {
                  core.meetings.meetingResume(std::move(c), {0, id});
              }).action(),
              0);
    const Reply position = call<std::int64_t>([&](Core& core, Call<std::int64_t> c) {
        core.meetings.meetingPosition(std::move(c), {0, id});
    });
    EXPECT_EQ(position.value<std::int64_t>(), recordedMs) << "what the page's running time counts from";
    Scheduler::instance().advanceManualClock(30'000);
    const std::vector<TranscriptSegment> after = finals(id);
    ASSERT_GT(after.size(), before.size());
    EXPECT_GE(after[before.size()].startMs, recordedMs) << "no line after the resume lies in the audio before it";
    EXPECT_LE(after.back().endMs, recordedMs + 30'000);
    EXPECT_EQ(call<void>([&](Core& core, Call<void> c) {
                  core.meetings.meetingEndFast(std::move(c), {0, id});
              }).action(),
              0);
    EXPECT_EQ(listedRecording(id, root), 44 + recordedBytes + 30 * kBytesPerSecond);
    EXPECT_TRUE(test::waitFor([] {
        bool generating = false;
        test::onWorker([&generating] { generating = Core::instance().context.isGeneratingNote(); });
        return !generating;
    }));
}

} // namespace
} // namespace cfcore
