// Meetings left recording by killed processes: the next run lists them as
// they were, has no engine for them, resumes one where it stopped and
// closes the others.

#include <csignal>
#include <cstdint>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>

#include "cfcore/generated/core_types_wire.h"
#include "common/file_ops.h"
#include "common/uuid.h"
#include "core_areas.h"
#include "runtime/scheduler.h"
#include "settings/settings_store.h"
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

// A process that opens the core, records `id` for `ms` and is killed.
void recordAndDie(const std::string& dbPath, const std::string& id, std::int64_t ms)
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

TEST(MeetingOrphans, AKilledRecordingIsFoundResumedWhereItStoppedOrClosed)
{
    test::TempFolder root;
    const std::string dbPath = root / "Confera/data/_unauth/confera.db";
    const std::string kept = newUuidV4();
    const std::string other = newUuidV4();
    recordAndDie(dbPath, kept, 40'000);
    recordAndDie(dbPath, other, 10'000);

    test::capturePostedMessages();
    Scheduler::instance().useManualClock(kClockStartMs + 3'600'000);
    Scheduler::instance().setSpeedFactor(100);
    open(dbPath);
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
    EXPECT_EQ(call<void>([&](Core& core, Call<void> c) {
                  core.meetings.cleanupOtherOrphans(std::move(c), {0, other});
              }).action(),
              0);
    EXPECT_EQ(statusOf(kept), MeetingStatus::recording) << "the live meeting is never closed";
    EXPECT_EQ(statusOf(other), MeetingStatus::recording) << "the kept one stays";
    call<void>([&](Core& core, Call<void> c) { core.meetings.cleanupOtherOrphans(std::move(c), {0, kept}); });
    EXPECT_EQ(statusOf(other), MeetingStatus::aborted);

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

    // The resumed meeting's audio is its own again; the killed runs' hidden
    // files are gone with their meeting or with the resume.
    const std::string recordings = parentFolderOf(dbPath) + "/recordings";
    EXPECT_TRUE(pathExists(recordings + "/" + kept + ".wav"));
    EXPECT_EQ(call<void>([&](Core& core, Call<void> c) { core.meetings.deleteMeeting(std::move(c), {0, other}); })
                  .action(),
              0);
    EXPECT_THAT(test::namesIn(recordings), testing::ElementsAre(kept + ".wav"));
}

} // namespace
} // namespace cfcore
