// The recording handlers of the stand-in core, driven on its worker as the
// bridge drives them.

#include <cstdint>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "cfcore/generated/core_types_wire.h"
#include "core_areas.h"
#include "recordings/recording_store.h"
#include "runtime/scheduler.h"
#include "support/backup_fixtures.h"
#include "support/core_calls.h"

namespace cfcore {
namespace {

using test::call;
using test::onWorker;
using test::readBytes;
using test::Reply;
using test::TempFolder;
using testing::ElementsAre;
using testing::Field;

// Fixed user id; the account folder below is named by it.
constexpr char kUserA[] = "5f0c2a8e-3b1d-4c6e-9a7f-1e2d3c4b5a69";
// 24 * 60 * 60 * 1000 milliseconds.
constexpr std::int64_t kDayMs = 86'400'000;

class RecordingHandlersTest : public testing::Test {
protected:
    void SetUp() override { test::capturePostedMessages(); }

    static void open(const std::string& dbPath)
    {
        // Opens the database at dbPath through the lifecycle init handler; any reply action other
        // than 0 fails the test.
        const Reply opened = call<HandleReply>([&](Core& core, Call<HandleReply> c) {
            core.lifecycle.init(std::move(c), InitArgs{"https://g.invalid/api/v1", dbPath});
        });
        ASSERT_EQ(opened.action(), 0) << "init failed";
    }

    static void record(const std::string& meetingId, std::int64_t ms) { test::createRecording(meetingId, ms); }
    static std::vector<RecordingInfo> recordings() { return test::listedRecordings(); }

    // How many recordings deleteRecordingsBefore removed.
    static std::uint32_t deleteBefore(std::uint32_t days)
    {
        using Count = std::uint32_t;
        // The reply's value is the number of recordings the handler removed for the given age in
        // days.
        return call<Count, ErrorReply::generic>([days](Core& core, Call<Count, ErrorReply::generic> c) {
                   core.recordings.deleteRecordingsBefore(std::move(c), {0, days});
               })
            .value<Count>();
    }

    TempFolder m_root;
};

TEST_F(RecordingHandlersTest, ListExportAndDelete)
{
    // recordingPathOf is given this folder, so the recordings of these tests live under it.
    const std::string account = m_root / (std::string("one/Confera/data/") + kUserA);
    open(account + "/confera.db");
    record("a", 100);
    record("b", 100);
    // Makes a ten days old on the scheduler's clock; b stays new.
    test::setModifiedMs(recordingPathOf(account, "a"), Scheduler::instance().nowMs() - 10 * kDayMs);
    // Expected newest first: b, then the older a.
    EXPECT_THAT(recordings(), ElementsAre(Field(&RecordingInfo::meetingId, "b"), Field(&RecordingInfo::meetingId, "a")));

    const std::string out = m_root / "out.wav";
    EXPECT_EQ(call<void>([&](Core& core, Call<void> c) { core.recordings.exportRecording(std::move(c), {0, "b", out}); }).action(), 0);
    EXPECT_EQ(readBytes(out), test::recordingWav(account, "b"));
    // A meeting id that climbs out of the folder is refused as a bad request.
    EXPECT_EQ(call<void>([&](Core& core, Call<void> c) { core.recordings.exportRecording(std::move(c), {0, "../b", out}); })
                  .error()
                  .first,
              "BAD_REQUEST");
    // An unknown meeting gets the same code and this exact message.
    EXPECT_EQ(call<void>([&](Core& core, Call<void> c) { core.recordings.exportRecording(std::move(c), {0, "zz", out}); })
                  .error(),
              (std::pair<std::string, std::string>{"BAD_REQUEST", "录音文件不存在"}));

    // At 30 days nothing qualifies; at 7, only a, ten days old, is removed.
    EXPECT_EQ(deleteBefore(30), 0u);
    EXPECT_EQ(deleteBefore(7), 1u);
    // Removes b by its id, so nothing is listed afterwards.
    EXPECT_EQ(call<void>([](Core& core, Call<void> c) { core.recordings.deleteRecording(std::move(c), {0, "b"}); }).action(), 0);
    EXPECT_TRUE(recordings().empty());
}

// A recording's age is counted on the core's clock, not the computer's: on
// a clock standing in 2025, a recording from ten days before is ten days old.
TEST_F(RecordingHandlersTest, DeletingOldRecordingsCountsTheirAgeOnTheCoreClock)
{
    constexpr std::int64_t kClockMs = 1'765'000'000'000;
    // The manual clock stands still at kClockMs until it is advanced, so ages are measured against
    // it and not the computer's time.
    Scheduler::instance().useManualClock(kClockMs);
    const std::string account = m_root / (std::string("one/Confera/data/") + kUserA);
    open(account + "/confera.db");
    record("a", 100);
    // a is ten days old by the manual clock.
    test::setModifiedMs(recordingPathOf(account, "a"), kClockMs - 10 * kDayMs);

    EXPECT_EQ(deleteBefore(30), 0u);
    EXPECT_THAT(recordings(), ElementsAre(Field(&RecordingInfo::meetingId, "a")));
    // After 25 more days, a is 35 days old and past the 30-day limit.
    Scheduler::instance().advanceManualClock(25 * kDayMs);
    EXPECT_EQ(deleteBefore(30), 1u);
    EXPECT_TRUE(recordings().empty());
}

} // namespace
} // namespace cfcore
