// The stand-in core's settings and switches, driven through its handlers
// on the worker thread.

#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "cfcore/generated/core_types_wire.h"
#include "core_areas.h"
#include "settings/settings_store.h"
#include "support/core_calls.h"

namespace cfcore {
namespace {

using test::call;

// All tests in the process share one opened core, so settings one test stores are still there in
// later tests. If the open fails, s_dbPath stays empty and each later SetUp tries again.
class SettingsTest : public testing::Test {
protected:
    // One core per process, opened in SetUp so a failure fails the test.
    void SetUp() override
    {
        if (s_dbPath.empty())
            s_dbPath = test::openFreshCore("settings");
        ASSERT_FALSE(s_dbPath.empty());
    }

    static inline std::string s_dbPath;
};

// A key never written reads as absent, not as an empty string. Keys starting with "core." are
// refused as bad requests for both writing and reading.
TEST_F(SettingsTest, AKeyNeverStoredReadsAsAbsentAndCoreKeysAreOutOfReach)
{
    using Value = std::optional<std::string>;
    EXPECT_EQ(call<Value>([](Core& core, Call<Value> c) { core.settings.configGet(std::move(c), {0, "never"}); })
                  .value<Value>(),
              std::nullopt);

    call<void>([](Core& core, Call<void> c) { core.settings.configSet(std::move(c), {0, "close_behavior", "tray"}); });
    EXPECT_EQ(call<Value>([](Core& core, Call<Value> c) { core.settings.configGet(std::move(c), {0, "close_behavior"}); })
                  .value<Value>(),
              Value("tray"));

    EXPECT_EQ(call<void>([](Core& core, Call<void> c) { core.settings.configSet(std::move(c), {0, "core.stats_enabled", "1"}); })
                  .error().first,
              "BAD_REQUEST");
    EXPECT_EQ(call<Value>([](Core& core, Call<Value> c) { core.settings.configGet(std::move(c), {0, "core.auth_token"}); })
                  .error().first,
              "BAD_REQUEST");
}

// The terms include an empty string, commas and colons, so the stored form must keep items apart
// whatever they contain. An empty list must come back as empty, not absent.
TEST_F(SettingsTest, WorkTermsAreAbsentUntilStoredThenComeBackAsStored)
{
    using Terms = std::optional<std::vector<std::string>>;
    auto read = [] {
        return call<Terms>([](Core& core, Call<Terms> c) { core.settings.getWorkBackground(std::move(c), {}); })
            .value<Terms>();
    };
    EXPECT_EQ(read(), std::nullopt);

    const std::vector<std::string> terms{"需求评审", "a,b:c", "", "9:x,"};
    call<void>([&](Core& core, Call<void> c) { core.settings.setWorkBackground(std::move(c), {0, terms}); });
    EXPECT_EQ(read(), Terms(terms));

    call<void>([](Core& core, Call<void> c) { core.settings.setWorkBackground(std::move(c), {0, {}}); });
    EXPECT_EQ(read(), Terms(std::vector<std::string>{})) << "an empty list is stored, not absent";
}

// Statistics are opt-in; the cloud features are on until switched off.
TEST_F(SettingsTest, StatisticsAreOffAndCloudFeaturesOnUntilSwitched)
{
    // The stats check expects the default, so no earlier test in this process may switch
    // statistics on.
    auto stats = [] { return call<bool>([](Core& core, Call<bool> c) { core.settings.statsEnabled(std::move(c), {}); }).value<bool>(); };
    auto cloud = [] {
        return call<bool>([](Core& core, Call<bool> c) { core.settings.cloudFeaturesEnabled(std::move(c), {}); }).value<bool>();
    };
    EXPECT_FALSE(stats());
    EXPECT_TRUE(cloud());

    // Switching cloud features off leaves statistics off as well.
    call<void>([](Core& core, Call<void> c) { core.settings.setCloudFeaturesEnabled(std::move(c), {0, false}); });
    EXPECT_FALSE(stats());
    EXPECT_FALSE(cloud());
    call<void>([](Core& core, Call<void> c) { core.settings.setCloudFeaturesEnabled(std::move(c), {0, true}); });
    EXPECT_TRUE(cloud());
    call<void>([](Core& core, Call<void> c) { core.settings.setStatsEnabled(std::move(c), {0, true}); });
    EXPECT_TRUE(stats());
}

// Empty input decodes to an empty list, not to absent. Each damaged input has a count longer than
// its text, lacks the closing comma, has a count that is not a number or is empty, or has a count
// too large, and decoding it gives nullopt.
TEST(TextList, RoundTripsAndRefusesDamage)
{
    const std::vector<std::string> items{"", "a", "1:x,", "中文"};
    EXPECT_EQ(decodeTextList(encodeTextList(items)), items);
    EXPECT_EQ(decodeTextList(""), std::vector<std::string>{});
    for (const char* damaged : {"3:ab,", "2:ab", "x:ab,", ":,", "99999999999999:a,"})
        EXPECT_EQ(decodeTextList(damaged), std::nullopt) << damaged;
}

} // namespace
} // namespace cfcore
