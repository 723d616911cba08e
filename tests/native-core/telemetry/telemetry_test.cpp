// The stand-in core's usage statistics, driven through its handlers on the
// worker thread.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "cfcore/generated/core_types_wire.h"
#include "common/database.h"
#include "core_areas.h"
#include "runtime/scheduler.h"
#include "settings/settings_store.h"
#include "support/core_calls.h"

namespace cfcore {
namespace {

using test::call;

// The tests share one core and database file. Each drives the core through call<> and then reads
// the database directly.
class TelemetryTest : public testing::Test {
protected:
    // One core per process, opened in SetUp so a failure fails the test.
    void SetUp() override
    {
        // s_dbPath is static, so only the first test opens the core and later ones reuse it.
        if (s_dbPath.empty())
            s_dbPath = test::openFreshCore("telemetry");
        ASSERT_FALSE(s_dbPath.empty());
    }

    static std::int64_t countEvents()
    {
        // A separate connection to the same file, so the count reflects what the core wrote.
        const Database db(s_dbPath);
        Statement st(db, "SELECT count(*) FROM telemetry_events;");
        st.step();
        return st.integer(0);
    }

    static inline std::string s_dbPath;
};

TEST_F(TelemetryTest, EventsAreKeptOnlyWhileStatisticsAreOn)
{
    auto record = [] {
        return call<void>([](Core& core, Call<void> c) {
            core.telemetry.telemetryRecord(std::move(c), {0, "exported", {{"target", "notes"}, {"format", "md"}}, 1});
        });
    };
    // Counts are taken relative to the start, because the shared database keeps events from other
    // tests.
    const std::int64_t before = countEvents();
    // With statistics off, the call still yields action 0 but stores nothing.
    EXPECT_EQ(record().action(), 0);
    EXPECT_EQ(countEvents(), before);

    call<void>([](Core& core, Call<void> c) { core.settings.setStatsEnabled(std::move(c), {0, true}); });
    call<void>([](Core& core, Call<void> c) { core.telemetry.telemetrySetAppVersion(std::move(c), {0, "1.0.3"}); });
    EXPECT_EQ(record().action(), 0);
    // The flush comes before counting, so the event is checked after it.
    EXPECT_EQ(call<void>([](Core& core, Call<void> c) { core.telemetry.telemetryFlush(std::move(c), {0, true}); }).action(), 0);
    EXPECT_EQ(countEvents(), before + 1);

    const Database db(s_dbPath);
    std::string firstId;
    {
        Statement st(db, "SELECT event, dims, app_version, anon_id FROM telemetry_events ORDER BY id DESC LIMIT 1;");
        ASSERT_TRUE(st.step());
        EXPECT_EQ(st.text(0), "exported");
        // Dimensions are stored as one flat text list of key, value, key, value, in the order
        // given.
        EXPECT_EQ(decodeTextList(st.text(1)), (std::vector<std::string>{"target", "notes", "format", "md"}));
        EXPECT_EQ(st.text(2), "1.0.3");
        firstId = st.text(3);
        // 36 characters is the length of a hyphenated UUID.
        EXPECT_EQ(firstId.size(), 36u);
    }

    call<void>([](Core& core, Call<void> c) { core.telemetry.telemetryResetAnonId(std::move(c), {}); });
    // The reset stores a new id under core.telemetry_anon_id, different from the one on the event.
    EXPECT_NE(readSetting(db, "core.telemetry_anon_id"), std::optional<std::string>(firstId));
    // Statistics are turned off again, so the next test on the shared core starts with them off.
    call<void>([](Core& core, Call<void> c) { core.settings.setStatsEnabled(std::move(c), {0, false}); });
}

// An event is stamped with the core's time, so it follows a test's clock.
TEST_F(TelemetryTest, AnEventIsStampedWithTheCoreClock)
{
    constexpr std::int64_t kClockMs = 1'765'000'000'000;
    // Under the manual clock, time moves only when it is advanced.
    Scheduler::instance().useManualClock(kClockMs);
    call<void>([](Core& core, Call<void> c) { core.settings.setStatsEnabled(std::move(c), {0, true}); });
    const auto record = [] {
        return call<void>([](Core& core, Call<void> c) {
            core.telemetry.telemetryRecord(std::move(c), {0, "opened", {}, 1});
        });
    };
    EXPECT_EQ(record().action(), 0);
    Scheduler::instance().advanceManualClock(60'000);
    EXPECT_EQ(record().action(), 0);

    const Database db(s_dbPath);
    // Newest first, so the event recorded after the 60 s advance is read first.
    Statement st(db, "SELECT recorded_at_ms FROM telemetry_events ORDER BY id DESC LIMIT 2;");
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.integer(0), kClockMs + 60'000);
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.integer(0), kClockMs);
    call<void>([](Core& core, Call<void> c) { core.settings.setStatsEnabled(std::move(c), {0, false}); });
}

} // namespace
} // namespace cfcore
