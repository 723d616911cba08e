// The stand-in core's settings, switches, telemetry, version check and
// login state, driven through its handlers on the worker thread.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <unistd.h>
#include <vector>

#include <gmock/gmock.h>

#include "cfcore/generated/core_types_wire.h"
#include "core_calls.h"
#include "core_service.h"
#include "runtime.h"
#include "storage/database.h"
#include "storage/flat_json.h"
#include "storage/settings_store.h"
#include "wire/core_codec.h"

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

// One core and one database serve every test in this process, so each test sees the settings the
// tests before it left behind. Tests that turn a switch on therefore turn it off again before they
// end. Counts are compared with a count taken earlier in the same test, never with a fixed number.
class CoreShareTest : public testing::Test {
protected:
    // One core per process, opened in SetUp so a failure fails the test.
    void SetUp() override
    {
        // A non-empty path means an earlier test already opened the core, so init runs at most
        // once per process. If an assertion below fails, the path stays empty and the next test
        // tries again.
        if (!s_dbPath.empty())
            return;
        test::capturePostedMessages();
        // mkdtemp overwrites the trailing X's in place, so the template has to be a writable array
        // rather than a literal. A null return means no folder was made, and the assertion then
        // stops SetUp before s_dbPath is set.
        char folder[] = "/tmp/cf-core-share-XXXXXX";
        ASSERT_NE(::mkdtemp(folder), nullptr);
        // Nothing here creates the Confera/data/_unauth folders under the temporary folder, so a
        // successful init below means init made them itself.
        s_dbPath = std::string(folder) + "/Confera/data/_unauth/confera.db";
        // call runs the handler on the worker thread and hands back the encoded reply. An action
        // of 0 is a value reply, as opposed to an error or the end of a stream.
        const Reply opened = call<HandleReply>(
            [](CoreService& core, Call<HandleReply> c) { core.init(std::move(c), InitArgs{"https://g.invalid/api/v1", s_dbPath}); });
        ASSERT_EQ(opened.action(), 0);
    }

    // Opens a second connection to the same database file from the test thread. The telemetry
    // table keeps rows from earlier tests, so callers compare against a count they took before.
    static std::int64_t countEvents()
    {
        const Database db(s_dbPath);
        Statement st(db, "SELECT count(*) FROM telemetry_events;");
        st.step();
        return st.integer(0);
    }

    static inline std::string s_dbPath;
};

// Reading an unknown key returns an absent value, not an error. Keys beginning with "core." are
// refused with BAD_REQUEST on both the write path and the read path.
TEST_F(CoreShareTest, AKeyNeverStoredReadsAsAbsentAndCoreKeysAreOutOfReach)
{
    using Value = std::optional<std::string>;
    EXPECT_EQ(call<Value>([](CoreService& core, Call<Value> c) { core.configGet(std::move(c), {0, "never"}); })
                  .value<Value>(),
              std::nullopt);

    call<void>([](CoreService& core, Call<void> c) { core.configSet(std::move(c), {0, "close_behavior", "tray"}); });
    EXPECT_EQ(call<Value>([](CoreService& core, Call<Value> c) { core.configGet(std::move(c), {0, "close_behavior"}); })
                  .value<Value>(),
              Value("tray"));

    // This configSet is refused, so the stored statistics switch is left as it was. The next test
    // relies on that when it expects statistics to read false.
    EXPECT_EQ(call<void>([](CoreService& core, Call<void> c) { core.configSet(std::move(c), {0, "core.stats_enabled", "1"}); })
                  .error().first,
              "BAD_REQUEST");
    EXPECT_EQ(call<Value>([](CoreService& core, Call<Value> c) { core.configGet(std::move(c), {0, "core.auth_token"}); })
                  .error().first,
              "BAD_REQUEST");
}

TEST_F(CoreShareTest, WorkTermsAreAbsentUntilStoredThenComeBackAsStored)
{
    using Terms = std::optional<std::vector<std::string>>;
    auto read = [] {
        return call<Terms>([](CoreService& core, Call<Terms> c) { core.getWorkBackground(std::move(c), {}); })
            .value<Terms>();
    };
    EXPECT_EQ(read(), std::nullopt);

    // The terms hold the ':' and ',' characters that the length-prefixed text list uses, plus an
    // empty term and one that looks like an encoded item ("9:x,"). The read-back has to return
    // them unsplit and in order.
    const std::vector<std::string> terms{"需求评审", "a,b:c", "", "9:x,"};
    call<void>([&](CoreService& core, Call<void> c) { core.setWorkBackground(std::move(c), {0, terms}); });
    EXPECT_EQ(read(), Terms(terms));

    // Storing an empty list is a different state from never storing one: the read gives an empty
    // vector, not nullopt.
    call<void>([](CoreService& core, Call<void> c) { core.setWorkBackground(std::move(c), {0, {}}); });
    EXPECT_EQ(read(), Terms(std::vector<std::string>{})) << "an empty list is stored, not absent";
}

// Both switches read false on a fresh core. Turning cloud features on leaves statistics unchanged.
// Cloud is switched off again at the end so later tests start from the default.
TEST_F(CoreShareTest, SwitchesAreOffUntilTurnedOn)
{
    auto stats = [] { return call<bool>([](CoreService& core, Call<bool> c) { core.statsEnabled(std::move(c), {}); }).value<bool>(); };
    auto cloud = [] {
        return call<bool>([](CoreService& core, Call<bool> c) { core.cloudFeaturesEnabled(std::move(c), {}); }).value<bool>();
    };
    EXPECT_FALSE(stats());
    EXPECT_FALSE(cloud());

    call<void>([](CoreService& core, Call<void> c) { core.setCloudFeaturesEnabled(std::move(c), {0, true}); });
    EXPECT_FALSE(stats());
    EXPECT_TRUE(cloud());
    call<void>([](CoreService& core, Call<void> c) { core.setCloudFeaturesEnabled(std::move(c), {0, false}); });
    EXPECT_FALSE(cloud());
}

TEST_F(CoreShareTest, TelemetryIsKeptOnlyWhileStatisticsAreOn)
{
    // The event carries two dimensions and a count of 1. These are checked below in the row they
    // produce.
    auto record = [] {
        return call<void>([](CoreService& core, Call<void> c) {
            core.telemetryRecord(std::move(c), {0, "exported", {{"target", "notes"}, {"format", "md"}}, 1});
        });
    };
    // While statistics are off, recording still returns a value reply, but no row is written.
    const std::int64_t before = countEvents();
    EXPECT_EQ(record().action(), 0);
    EXPECT_EQ(countEvents(), before);

    // The app version is set before recording so that the stored row carries it. Only the event
    // recorded after both calls is expected to land.
    call<void>([](CoreService& core, Call<void> c) { core.setStatsEnabled(std::move(c), {0, true}); });
    call<void>([](CoreService& core, Call<void> c) { core.telemetrySetAppVersion(std::move(c), {0, "1.0.3"}); });
    EXPECT_EQ(record().action(), 0);
    // The count is checked only after the flush. A successful record on its own does not show that
    // a row is already in the table.
    EXPECT_EQ(call<void>([](CoreService& core, Call<void> c) { core.telemetryFlush(std::move(c), {0, true}); }).action(), 0);
    EXPECT_EQ(countEvents(), before + 1);

    const Database db(s_dbPath);
    std::string firstId;
    {
        Statement st(db, "SELECT event, dims, app_version, anon_id FROM telemetry_events ORDER BY id DESC LIMIT 1;");
        ASSERT_TRUE(st.step());
        EXPECT_EQ(st.text(0), "exported");
        // The dimension pairs are stored as one text list, flattened key then value in the order
        // they were given.
        EXPECT_EQ(decodeTextList(st.text(1)), (std::vector<std::string>{"target", "notes", "format", "md"}));
        EXPECT_EQ(st.text(2), "1.0.3");
        firstId = st.text(3);
        // 36 characters is the length of a UUID written in its hyphenated form.
        EXPECT_EQ(firstId.size(), 36u);
    }

    // After the reset, the stored anonymous id no longer equals the one the earlier event was
    // written with.
    call<void>([](CoreService& core, Call<void> c) { core.telemetryResetAnonId(std::move(c), {}); });
    EXPECT_NE(readSetting(db, "core.telemetry_anon_id"), std::optional<std::string>(firstId));
    // Statistics go back to off so that later tests on this shared core see the default.
    call<void>([](CoreService& core, Call<void> c) { core.setStatsEnabled(std::move(c), {0, false}); });
}

TEST_F(CoreShareTest, VersionCheckReportsTheRunningVersionUnlessAManifestSaysOtherwise)
{
    auto check = [] {
        return call<AppVersionInfo>([](CoreService& core, Call<AppVersionInfo> c) { core.checkAppVersion(std::move(c), {}); });
    };
    ::unsetenv("CF_CORE_VERSION_MANIFEST");
    EXPECT_EQ(check().value<AppVersionInfo>(), (AppVersionInfo{"1.0.3", "1.0.3", "", ""}));

    const std::string manifest = std::filesystem::path(s_dbPath).parent_path().string() + "/manifest.json";
    std::ofstream(manifest) << R"({"latestVersion":"1.1.0","minSupportedVersion":"1.0.4","notes":"修复\n改进 \u00e9",)"
                            << R"( "downloadUrl":"https://example.invalid/d"})";
    ::setenv("CF_CORE_VERSION_MANIFEST", manifest.c_str(), 1);
    EXPECT_EQ(check().value<AppVersionInfo>(),
              (AppVersionInfo{"1.1.0", "1.0.4", "修复\n改进 \xc3\xa9", "https://example.invalid/d"}));

    // A manifest that lacks the other fields is reported as NETWORK_ERROR rather than filled with
    // defaults. The variable is removed afterwards so later tests see no manifest.
    std::ofstream(manifest) << R"({"latestVersion":"1.1.0"})";
    EXPECT_EQ(check().error().first, "NETWORK_ERROR");
    ::unsetenv("CF_CORE_VERSION_MANIFEST");
}

TEST_F(CoreShareTest, LoginStateIsBroadcastOnChangesOnly)
{
    using Auth = std::optional<AuthResult>;
    auto load = [] {
        return call<Auth>([](CoreService& core, Call<Auth> c) { core.loadPersistedAuth(std::move(c), {}); }).value<Auth>();
    };
    EXPECT_EQ(load(), std::nullopt);

    // Two sinks let the test show that a closed port receives nothing further while the open one
    // keeps receiving.
    const std::int64_t first = openPort();
    const std::int64_t second = openPort();
    for (std::int64_t sink : {first, second}) {
        const Reply subscribed = call<void>([sink](CoreService& core, Call<void> c) {
            core.observeAuthState(std::move(c), {0, sinkOn<AuthState>(sink)});
        });
        EXPECT_EQ(subscribed.action(), 0);
    }
    // Subscribing posts nothing by itself. A state is posted only when the login changes.
    EXPECT_TRUE(messagesOf(first).empty()) << "no opening item: it would log out a stored login";

    const AuthResult auth{"token", "3f2504e0-4f89-41d3-9a0c-0305e82c3301", 1900000000};
    // The same login is stored twice. Only the first store is a change, so each sink gets a single
    // true.
    onWorker([&] { CoreService::instance().storePersistedAuth(auth); });
    onWorker([&] { CoreService::instance().storePersistedAuth(auth); });
    EXPECT_EQ(load(), Auth(auth));
    // The second port is closed after the login and before the clearing. Its single message is
    // therefore the true.
    closePort(second);
    // Clearing twice likewise yields one false, because the second clear changes nothing.
    onWorker([] { CoreService::instance().clearPersistedAuth(); });
    onWorker([] { CoreService::instance().clearPersistedAuth(); });

    const std::vector<Posted> items = messagesOf(first);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(Reply{items[0].bytes}.value<AuthState>(), AuthState{true});
    EXPECT_EQ(Reply{items[1].bytes}.value<AuthState>(), AuthState{false});
    // A first byte of 0 marks a value item. An error or an end of stream would carry another byte.
    for (const Posted& item : items)
        EXPECT_EQ(item.bytes.at(0), 0) << "never an error or an end";
    EXPECT_EQ(messagesOf(second).size(), 1u);
    EXPECT_EQ(load(), std::nullopt);
}

struct JsonCase {
    const char* text;
    bool valid;
};

// gtest prints the JSON text with this, so a failing case shows which input it was.
void PrintTo(const JsonCase& c, std::ostream* os)
{
    *os << c.text;
}

class FlatJson : public testing::TestWithParam<JsonCase> {};

TEST_P(FlatJson, ReadsOnlyObjectsOfTexts)
{
    // Accepted: an empty object, and whitespace around tokens with a surrogate-pair escape.
    // Refused: a number value, a trailing comma, a lone high surrogate, text after the object, a
    // raw newline inside a string, and an array.
    EXPECT_EQ(parseFlatJsonObject(GetParam().text).has_value(), GetParam().valid);
}

INSTANTIATE_TEST_SUITE_P(Cases, FlatJson,
                         testing::Values(JsonCase{"{}", true}, JsonCase{R"( {"a" : "b" , "c":"\ud83d\ude00"} )", true},
                                         JsonCase{R"({"a":1})", false}, JsonCase{R"({"a":"b",})", false},
                                         JsonCase{R"({"a":"\ud83d"})", false}, JsonCase{R"({"a":"b"} x)", false},
                                         JsonCase{"{\"a\":\"\n\"}", false}, JsonCase{R"(["a"])", false}));

// Each damaged input breaks the "length:text," form in a different way: the length is larger than
// the text, the comma is missing, the length is not a number, the length is empty, or the length
// is far past the input. Empty input decodes to an empty list, not to an error.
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
