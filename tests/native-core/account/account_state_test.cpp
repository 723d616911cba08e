// The stand-in core's version check, login-state broadcast and
// sensitive-data consent, driven through its handlers on the worker thread.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "account/version_manifest.h"
#include "cfcore/generated/core_types_wire.h"
#include "common/database.h"
#include "core_areas.h"
#include "runtime/scheduler.h"
#include "settings/settings_store.h"
#include "support/core_calls.h"

namespace cfcore {
namespace {

using test::call;
using test::closePort;
using test::messagesOf;
using test::onWorker;
using test::openPort;
using test::Posted;
using test::Reply;
using test::sinkOn;

// Fixture whose tests all share one core for the whole process. The database path is static, so
// every test after the first reuses the core that the first SetUp opened.
class AccountStateTest : public testing::Test {
protected:
    // One core per process, opened in SetUp so a failure fails the test.
    void SetUp() override
    {
        // Only the first test of the process opens the core. An empty path afterwards is taken as
        // a failed open, and the assertion below turns it into a failed test.
        if (s_dbPath.empty())
            s_dbPath = test::openFreshCore("account");
        ASSERT_FALSE(s_dbPath.empty());
    }

    // Path of the shared core's database. Its parent folder also receives the manifest written by
    // the version test.
    static inline std::string s_dbPath;
};

TEST_F(AccountStateTest, VersionCheckReportsTheRunningVersionUnlessAManifestSaysOtherwise)
{
    // Each check is a new checkAppVersion call on the worker, so its answer follows the
    // environment variable and the manifest file as they stand at that moment.
    auto check = [] {
        return call<AppVersionInfo>([](Core& core, Call<AppVersionInfo> c) { core.account.checkAppVersion(std::move(c), {}); });
    };
    ::unsetenv("CF_CORE_VERSION_MANIFEST");
    // With no manifest named, the latest and the minimum supported version both equal the running
    // 1.0.3, and the notes and download fields are empty.
    EXPECT_EQ(check().value<AppVersionInfo>(), (AppVersionInfo{"1.0.3", "1.0.3", "", ""}));

    // The manifest sits beside the database, so it stays inside the test's own folder.
    const std::string manifest = std::filesystem::path(s_dbPath).parent_path().string() + "/manifest.json";
    std::ofstream(manifest) << R"({"latestVersion":"1.1.0","minSupportedVersion":"1.0.4","notes":"修复\n改进 \u00e9",)"
                            << R"( "downloadUrl":"https://example.invalid/d"})";
    ::setenv("CF_CORE_VERSION_MANIFEST", manifest.c_str(), 1);
    EXPECT_EQ(check().value<AppVersionInfo>(),
              (AppVersionInfo{"1.1.0", "1.0.4", "修复\n改进 \xc3\xa9", "https://example.invalid/d"}));

    // Rewriting the file with only latestVersion leaves a manifest without its other fields; the
    // check answers with NETWORK_ERROR instead of a partial result.
    std::ofstream(manifest) << R"({"latestVersion":"1.1.0"})";
    EXPECT_EQ(check().error().first, "NETWORK_ERROR");
    ::unsetenv("CF_CORE_VERSION_MANIFEST");
}

// The consent's time is the core's, so it follows a test's clock.
TEST_F(AccountStateTest, AConsentIsKeptWithItsVersionAndTheCoreClocksTime)
{
    // A fixed clock reading. The stored consent time must equal it exactly, which shows the time
    // is taken from the scheduler.
    constexpr std::int64_t kClockMs = 1'765'000'000'000;
    // Switches the process-wide scheduler to a manual clock starting at kClockMs for the calls
    // that follow.
    Scheduler::instance().useManualClock(kClockMs);
    // An action of 0 is a plain success with no value.
    EXPECT_EQ(call<void>([](Core& core, Call<void> c) {
                  core.account.giveSensitiveConsent(std::move(c), {0, "1.3"});
              }).action(),
              0);
    using Version = std::optional<std::string>;
    // Reading the consent back returns the version string it was given.
    EXPECT_EQ(call<Version>([](Core& core, Call<Version> c) {
                  core.account.sensitiveConsentVersion(std::move(c), {});
              }).value<Version>(),
              Version("1.3"));
    // The stored time is read straight from the settings table, because no handler returns it.
    const Database db(s_dbPath);
    // The time is kept as decimal milliseconds in text form.
    EXPECT_EQ(readSetting(db, "core.sensitive_consent_at_ms"), std::optional<std::string>(std::to_string(kClockMs)));
}

TEST_F(AccountStateTest, LoginStateIsBroadcastOnChangesOnly)
{
    using Auth = std::optional<AuthResult>;
    // Reads the persisted login through its handler; nullopt means nobody is logged in.
    auto load = [] {
        return call<Auth>([](Core& core, Call<Auth> c) { core.account.loadPersistedAuth(std::move(c), {}); }).value<Auth>();
    };
    // The test starts logged out, so the first load finds nothing.
    EXPECT_EQ(load(), std::nullopt);

    // Two ports subscribe, so the test can show that a closed port stops receiving while the open
    // one keeps getting items.
    const std::int64_t first = openPort();
    const std::int64_t second = openPort();
    for (std::int64_t sink : {first, second}) {
        const Reply subscribed = call<void>([sink](Core& core, Call<void> c) {
            core.account.observeAuthState(std::move(c), {0, sinkOn<AuthState>(sink)});
        });
        EXPECT_EQ(subscribed.action(), 0);
    }
    // Subscribing posts nothing at once. A logged-out item sent on subscription would make a
    // listener log out a login that is already stored.
    EXPECT_TRUE(messagesOf(first).empty()) << "no opening item: it would log out a stored login";

    const AuthResult auth{"token", "3f2504e0-4f89-41d3-9a0c-0305e82c3301", 1900000000};
    // The same login is stored twice. Only the first store is a change, so only one logged-in item
    // is expected.
    onWorker([&] { Core::instance().account.storePersistedAuth(auth); });
    onWorker([&] { Core::instance().account.storePersistedAuth(auth); });
    EXPECT_EQ(load(), Auth(auth));
    // The second port is closed before the logout, so it should hold only the logged-in item.
    closePort(second);
    // Clearing twice: the second clear changes nothing and must not broadcast.
    onWorker([] { Core::instance().account.clearPersistedAuth(); });
    onWorker([] { Core::instance().account.clearPersistedAuth(); });

    const std::vector<Posted> items = messagesOf(first);
    // Exactly two items reach the first port: true from the first store and false from the first
    // clear.
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(Reply{items[0].bytes}.value<AuthState>(), AuthState{true});
    EXPECT_EQ(Reply{items[1].bytes}.value<AuthState>(), AuthState{false});
    for (const Posted& item : items)
        EXPECT_EQ(item.bytes.at(0), 0) << "never an error or an end";
    // The closed port kept only the item posted before it closed.
    EXPECT_EQ(messagesOf(second).size(), 1u);
    // The clear really removed the stored login.
    EXPECT_EQ(load(), std::nullopt);
}

// One input for parseTextObject, together with whether it should parse.
struct JsonCase {
    const char* text;
    bool valid;
};

// Lets test names and failure messages show the JSON text itself.
void PrintTo(const JsonCase& c, std::ostream* os)
{
    *os << c.text;
}

class TextObject : public testing::TestWithParam<JsonCase> {};

TEST_P(TextObject, ReadsOnlyObjectsOfTexts)
{
    // Only whether a result is present is checked, not what it contains.
    EXPECT_EQ(parseTextObject(GetParam().text).has_value(), GetParam().valid);
}

// Accepted: an empty object, and spacing around tokens with a valid surrogate-pair escape.
// Refused: a number as a value, a trailing comma, a lone high surrogate, text after the object, a
// raw newline inside a string, and a top-level array.
INSTANTIATE_TEST_SUITE_P(Cases, TextObject,
                         testing::Values(JsonCase{"{}", true}, JsonCase{R"( {"a" : "b" , "c":"\ud83d\ude00"} )", true},
                                         JsonCase{R"({"a":1})", false}, JsonCase{R"({"a":"b",})", false},
                                         JsonCase{R"({"a":"\ud83d"})", false}, JsonCase{R"({"a":"b"} x)", false},
                                         JsonCase{"{\"a\":\"\n\"}", false}, JsonCase{R"(["a"])", false}));

} // namespace
} // namespace cfcore
