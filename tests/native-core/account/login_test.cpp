// SMS login, logout and account deletion of the stand-in core, driven
// through its handlers on the worker with the core's clock, which the
// login rules go by, in the test's hand.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include <sys/stat.h>
#include <unistd.h>

#include "account/dev_sms_outbox.h"
#include "account/phone_number.h"
#include "cfcore/generated/core_types_wire.h"
#include "cfcore/generated/user_texts.h"
#include "common/disk_fault_seam.h"
#include "common/file_ops.h"
#include "common/uuid.h"
#include "core_areas.h"
#include "runtime/scheduler.h"
#include "support/core_calls.h"

// Core test hook that marks a note generation as running or finished. The tests assert that it
// returns true.
extern "C" bool cfcore_test_note_generation(bool running);

namespace cfcore {
namespace {

using test::call;
using test::Reply;
using testing::HasSubstr;
using Error = std::pair<std::string, std::string>;
using Value = std::optional<std::string>;

// Milliseconds per second, used when advancing the manual clock.
constexpr std::int64_t kSecondMs = 1000;
// A lowercase version 4 UUID: the third group starts with 4, and the fourth group starts with 8,
// 9, a or b.
constexpr char kUuidV4Pattern[] = "^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$";

// Starting reading of the manual clock. Rate limits, expiries and lockouts below are measured only
// by advance calls, never by real time.
constexpr std::int64_t kClockStartMs = 1'800'000'000'000;

std::int64_t testNow()
{
    // Reads the scheduler's clock, which is manual from SetUp on.
    return Scheduler::instance().nowMs();
}

void advance(std::int64_t ms)
{
    // Moves the manual clock forward; nothing waits in real time.
    Scheduler::instance().advanceManualClock(ms);
}

// Returns only the permission bits, so a result compares directly with 0600 or 0700.
int modeOf(const std::string& path)
{
    struct stat st{};
    // A failed stat fails the test and leaves st zeroed, which yields mode 0.
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return static_cast<int>(st.st_mode & 0777);
}

// Fixture for one core per process, rooted in a fresh temporary folder. The static root is shared
// by all tests, so each test must end logged out, which TearDown checks.
class CoreAuthTest : public testing::Test {
protected:
    // One core per process, opened in SetUp so a failure fails the test.
    void SetUp() override
    {
        // Only the first test sets up. Later tests reuse the root and the running core.
        if (!s_dataRoot.empty())
            return;
        // Posted messages are captured before the core starts, so the login-state items it posts
        // can be read back.
        test::capturePostedMessages();
        // The clock is made manual before init, so the core never reads real time.
        Scheduler::instance().useManualClock(kClockStartMs);
        // mkdtemp replaces the XXXXXX in place and returns null on failure.
        char folder[] = "/tmp/cf-core-auth-XXXXXX";
        ASSERT_NE(::mkdtemp(folder), nullptr);
        // Account folders and the code outbox live under this root; the logged-out database sits
        // in its _unauth folder.
        s_dataRoot = std::string(folder) + "/Confera/data";
        const std::string unauth = s_dataRoot + "/_unauth/confera.db";
        // init opens the logged-out database. Logins later switch to per-user folders beside it.
        const Reply opened = call<HandleReply>(
            [&](Core& core, Call<HandleReply> c) { core.lifecycle.init(std::move(c), InitArgs{"", unauth}); });
        ASSERT_EQ(opened.action(), 0);
    }

    // Every test starts logged out.
    void TearDown() override { EXPECT_EQ(clearAuth().action(), 0); }

    // Each helper runs one handler on the worker and returns the reply as it is, so a test can
    // check either a value or an error code.
    static Reply sendSms(const std::string& phone)
    {
        return call<SmsResponse>(
            [&](Core& core, Call<SmsResponse> c) { core.account.authSendSms(std::move(c), {0, phone}); });
    }

    static Reply login(const std::string& phone, const std::string& code)
    {
        return call<AuthResult>([&](Core& core, Call<AuthResult> c) {
            // The device name and platform are the same for every login in these tests.
            core.account.authLogin(std::move(c), {0, phone, code, "device-1", "windows"});
        });
    }

    static Reply clearAuth()
    {
        return call<void>([](Core& core, Call<void> c) { core.account.clearAuth(std::move(c), {}); });
    }

    static Reply deleteAccount()
    {
        return call<void>([](Core& core, Call<void> c) { core.account.deleteAccount(std::move(c), {}); });
    }

    // Returns nullopt for a key that the currently open profile does not hold.
    static Value configGet(const std::string& key)
    {
        return call<Value>([&](Core& core, Call<Value> c) { core.settings.configGet(std::move(c), {0, key}); })
            .value<Value>();
    }

    static void configSet(const std::string& key, const std::string& value)
    {
        EXPECT_EQ(call<void>([&](Core& core, Call<void> c) { core.settings.configSet(std::move(c), {0, key, value}); })
                      .action(),
                  0);
    }

    static std::optional<AuthResult> storedLogin()
    {
        using Auth = std::optional<AuthResult>;
        return call<Auth>([](Core& core, Call<Auth> c) { core.account.loadPersistedAuth(std::move(c), {}); })
            .value<Auth>();
    }

    static std::string openAccountFolder()
    {
        std::string folder;
        // The account folder is read through onWorker, on the worker thread the handlers also run
        // on.
        test::onWorker([&] { folder = Core::instance().context.accountFolder(); });
        return folder;
    }

    static std::vector<std::string> outboxLines()
    {
        // A missing outbox reads as no lines, because the stream simply fails.
        std::ifstream in(devSmsOutboxPath(s_dataRoot));
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    // The code of the phone's latest outbox line.
    static std::string lastCodeFor(const std::string& phone)
    {
        // Outbox lines carry the masked number between spaces, for example "139****0001". The
        // spaces keep one masked number from matching inside a longer field.
        const std::string masked = " " + maskPhoneNumber(phone) + " ";
        const std::vector<std::string> lines = outboxLines();
        // Searching from the end finds the newest code, the one the last request issued.
        for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
            if (it->find(masked) != std::string::npos)
                return it->substr(it->rfind(' ') + 1);
        }
        ADD_FAILURE() << "no code for " << phone;
        return {};
    }

    // Requests a code and logs in with it; the user id.
    static std::string logIn(const std::string& phone)
    {
        EXPECT_EQ(sendSms(phone).action(), 0);
        // value() fails the test when the login was refused. The returned user id is what later
        // checks compare.
        return login(phone, lastCodeFor(phone)).value<AuthResult>().userId;
    }

    // Data root of the process's core; empty until the first SetUp runs.
    static inline std::string s_dataRoot;
};

// One phone input, together with whether the validator should accept it.
struct PhoneCase {
    const char* text;
    bool valid;
};

// Quotes the text, so leading and trailing spaces are visible in test names.
void PrintTo(const PhoneCase& c, std::ostream* os)
{
    *os << '"' << c.text << '"';
}

class PhoneNumber : public testing::TestWithParam<PhoneCase> {};

TEST_P(PhoneNumber, OnlyElevenAsciiDigitsOfAMobileNumberAsTypedAreValid)
{
    EXPECT_EQ(isMainlandMobileNumber(GetParam().text), GetParam().valid);
}

// Accepted: 13, 19 and 15 prefixes. Refused: 12, 10 and 2 prefixes; any space; ten or twelve
// digits; full-width digits; a letter; and a +86 prefix.
INSTANTIATE_TEST_SUITE_P(
    Cases, PhoneNumber,
    testing::Values(PhoneCase{"13800138000", true}, PhoneCase{"19912345678", true}, PhoneCase{"15000000000", true},
                    PhoneCase{"12800138000", false}, PhoneCase{"10800138000", false}, PhoneCase{"23800138000", false},
                    PhoneCase{" 13800138000", false}, PhoneCase{"13800138000 ", false},
                    PhoneCase{"138 0013 8000", false}, PhoneCase{"", false}, PhoneCase{"           ", false},
                    PhoneCase{"1380013800", false}, PhoneCase{"138001380001", false},
                    PhoneCase{"１３８００１３８０００", false}, PhoneCase{"1380013800a", false},
                    PhoneCase{"+8613800138000", false}));

TEST_F(CoreAuthTest, AnInvalidNumberIsRefusedAndGetsNoCode)
{
    // Counting lines before and after shows that the refused request appended nothing.
    const std::size_t before = outboxLines().size();
    // The leading space alone makes the number invalid. The error pairs a code with the message
    // shown to the user.
    EXPECT_EQ(sendSms(" 13800138000").error(), (Error{"PHONE_INVALID", "手机号格式不正确"}));
    EXPECT_EQ(outboxLines().size(), before);
}

// A login is answered as the code request is for a number no code can
// have been sent to, not with a code gone stale.
TEST_F(CoreAuthTest, AnInvalidNumberIsRefusedAtLoginAsAtTheCodeRequest)
{
    // Every malformed number is refused as PHONE_INVALID at the login too, rather than reported as
    // having no code.
    for (const char* phone : {"123456", " 13800138000", "12800138000", "", "+8613800138000"}) {
        EXPECT_EQ(sendSms(phone).error(), (Error{"PHONE_INVALID", "手机号格式不正确"})) << '"' << phone << '"';
        EXPECT_EQ(login(phone, "123456").error(), (Error{"PHONE_INVALID", "手机号格式不正确"})) << '"' << phone << '"';
    }
}

// Only a login that went through spends its code: one the disk stopped
// leaves it for the try after the space is freed.
TEST_F(CoreAuthTest, ALoginStoppedByAFullDiskLeavesItsCodeForTheNextTry)
{
    const std::string phone = "13900000081";
    ASSERT_EQ(sendSms(phone).action(), 0);
    const std::string code = lastCodeFor(phone);
    // The folder before the failed logins. It must still be the same folder after each of them.
    const std::string before = openAccountFolder();

    // Both forms of a full disk are tried: space reported as exhausted, and the same condition
    // arriving as an I/O error.
    for (const DiskFault fault : {DiskFault::full, DiskFault::noSpaceIoError}) {
        // Returns false when the fault seam is not available, which stops the test.
        ASSERT_TRUE(setSimulatedDiskFault(fault));
        const Reply refused = login(phone, code);
        // The fault is cleared before any expectation, so a failing check cannot leave the disk
        // full for later tests.
        setSimulatedDiskFault(DiskFault::none);
        // A full disk during login surfaces as INTERNAL_ERROR with the disk-full message.
        EXPECT_EQ(refused.error(), (Error{"INTERNAL_ERROR", user_texts::diskFullNotSaved}));
        EXPECT_EQ(openAccountFolder(), before) << "no account was entered";
        EXPECT_EQ(storedLogin(), std::nullopt);
    }

    const Reply loggedIn = login(phone, code);
    ASSERT_EQ(loggedIn.action(), 0);
    // A successful login opens the folder named by the user id under the data root.
    EXPECT_EQ(openAccountFolder(), s_dataRoot + "/" + loggedIn.value<AuthResult>().userId);
    // The same code fails afterwards, which shows that only the login that went through spent it.
    EXPECT_EQ(login(phone, code).error().first, "CODE_EXPIRED") << "the login that went through spent it";
}

TEST_F(CoreAuthTest, ACodeGoesToThePrivateOutboxAndAnotherOnlyAfterAMinute)
{
    const std::string phone = "13900000001";
    // With CF_CORE_DEV_STDERR set, the outbox line is also written to stderr, so stderr is
    // captured around the request.
    testing::internal::CaptureStderr();
    ::setenv("CF_CORE_DEV_STDERR", "1", 1);
    const Reply sent = sendSms(phone);
    ::unsetenv("CF_CORE_DEV_STDERR");
    const std::string stderrText = testing::internal::GetCapturedStderr();
    // The 300 matches the 300 seconds after which a code expires in the next test.
    EXPECT_EQ(sent.value<SmsResponse>(), (SmsResponse{true, 300}));

    // The outbox is readable and writable only by its owner.
    EXPECT_EQ(modeOf(devSmsOutboxPath(s_dataRoot)), 0600);
    const std::string line = outboxLines().back();
    // Line format: a UTC timestamp, the number with only its first three and last four digits
    // shown, and a six-digit code.
    EXPECT_THAT(line, testing::MatchesRegex("^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:]{8}Z 139\\*\\*\\*\\*0001 [0-9]{6}$"));
    EXPECT_THAT(line, testing::Not(HasSubstr(phone)));
    const std::string code = lastCodeFor(phone);
    EXPECT_THAT(stderrText, HasSubstr(line));

    EXPECT_EQ(sendSms(phone).error(), (Error{"RATE_LIMITED", "请 60 秒后再试"}));
    // 59.5 s after the request, the half second still left is rounded up to 1 in the message.
    advance(59 * kSecondMs + 500);
    EXPECT_EQ(sendSms(phone).error(), (Error{"RATE_LIMITED", "请 1 秒后再试"})) << "a part second left counts as one";
    // Another number is not held back by this number's limit.
    EXPECT_EQ(sendSms("13900000002").action(), 0) << "the limit is per number";
    EXPECT_EQ(lastCodeFor(phone), code) << "a refused request sends nothing";
    // A refused request leaves the code that was sent earlier valid.
    EXPECT_EQ(login(phone, code).action(), 0) << "the earlier code still works";

    // At exactly 60 s after the request, a new code may be sent.
    advance(500);
    EXPECT_EQ(sendSms(phone).action(), 0);
}

TEST_F(CoreAuthTest, ACodeIsValidForFiveMinutesAndForOneLogin)
{
    // A number for which no code was ever requested is answered as CODE_EXPIRED, not as
    // CODE_INVALID.
    EXPECT_EQ(login("13900000011", "123456").error(), (Error{"CODE_EXPIRED", "验证码已过期，请重新获取"}))
        << "no code was requested";

    const std::string late = "13900000012";
    ASSERT_EQ(sendSms(late).action(), 0);
    // At exactly 300 s the code has already expired, so a code is valid for less than 300 s.
    advance(300 * kSecondMs);
    EXPECT_EQ(login(late, lastCodeFor(late)).error().first, "CODE_EXPIRED");

    const std::string phone = "13900000013";
    ASSERT_EQ(sendSms(phone).action(), 0);
    const std::string code = lastCodeFor(phone);
    // 299 s is still inside the window.
    advance(299 * kSecondMs);
    EXPECT_EQ(login(phone, code).action(), 0);
    EXPECT_EQ(login(phone, code).error().first, "CODE_EXPIRED") << "a code logs in once";

    // Each request below comes a full minute after the one before, so the resend limit never
    // refuses it.
    advance(60 * kSecondMs);
    ASSERT_EQ(sendSms(phone).action(), 0);
    const std::string first = lastCodeFor(phone);
    advance(60 * kSecondMs);
    ASSERT_EQ(sendSms(phone).action(), 0);
    // Two draws agree once in a million; the old code is then the new one.
    if (first != lastCodeFor(phone)) {
        // CODE_INVALID rather than CODE_EXPIRED: a code exists for the number, but it is not this
        // one.
        EXPECT_EQ(login(phone, first).error().first, "CODE_INVALID") << "a new code replaces the one before";
    }
}

TEST_F(CoreAuthTest, FiveWrongCodesLockTheNumberOutForFifteenMinutes)
{
    const std::string phone = "13900000021";
    ASSERT_EQ(sendSms(phone).action(), 0);
    const std::string code = lastCodeFor(phone);
    // A wrong code that is sure to differ from the real one.
    const std::string wrong = code == "000000" ? "000001" : "000000";

    EXPECT_EQ(login(phone, wrong).error(), (Error{"CODE_INVALID", "验证码错误"}));
    // Codes that are too short or too long count as wrong tries as well.
    EXPECT_EQ(login(phone, code.substr(0, 5)).error().first, "CODE_INVALID");
    EXPECT_EQ(login(phone, code + "0").error().first, "CODE_INVALID");
    EXPECT_EQ(login(phone, wrong).error().first, "CODE_INVALID");
    // The fifth wrong try is itself answered with LOGIN_LOCKED instead of CODE_INVALID.
    EXPECT_EQ(login(phone, wrong).error(), (Error{"LOGIN_LOCKED", "尝试次数过多，请 15 分钟后再试"}));
    // During the lock even the correct code is refused.
    EXPECT_EQ(login(phone, code).error().first, "LOGIN_LOCKED") << "not even the right code";

    // One millisecond short of 15 minutes the lock still holds, although a new code can be
    // requested meanwhile.
    advance(15 * 60 * kSecondMs - 1);
    ASSERT_EQ(sendSms(phone).action(), 0);
    EXPECT_EQ(login(phone, lastCodeFor(phone)).error().first, "LOGIN_LOCKED");
    // At exactly 15 minutes the lock ends and the new code logs in.
    advance(1);
    EXPECT_EQ(login(phone, lastCodeFor(phone)).action(), 0);
}

TEST_F(CoreAuthTest, AWrongCodeCountsUntilALoginSucceeds)
{
    const std::string phone = "13900000022";
    ASSERT_EQ(sendSms(phone).action(), 0);
    const std::string code = lastCodeFor(phone);
    const std::string wrong = code == "999999" ? "999998" : "999999";
    // Four wrong tries stay one short of the lock.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(login(phone, wrong).error().first, "CODE_INVALID");
    EXPECT_EQ(login(phone, code).action(), 0);

    advance(60 * kSecondMs);
    ASSERT_EQ(sendSms(phone).action(), 0);
    // A fifth wrong try would lock if the count had carried over. CODE_INVALID shows that the
    // successful login reset it.
    EXPECT_EQ(login(phone, wrong).error().first, "CODE_INVALID") << "the count started again";
}

TEST_F(CoreAuthTest, AnAccountHasOneUserIdPerNumberAndADatabaseOfItsOwn)
{
    const std::string first = logIn("13700000001");
    // User ids are freshly generated version 4 UUIDs.
    EXPECT_TRUE(std::regex_match(first, std::regex(kUuidV4Pattern))) << first;
    const std::string folder = s_dataRoot + "/" + first;
    EXPECT_EQ(openAccountFolder(), folder);
    // The account folder is owner-only, and its database is owner read-write.
    EXPECT_EQ(modeOf(folder), 0700);
    EXPECT_EQ(modeOf(folder + "/confera.db"), 0600);

    const std::optional<AuthResult> stored = storedLogin();
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->userId, first);
    // The token is 64 lowercase hexadecimal characters.
    EXPECT_TRUE(std::regex_match(stored->token, std::regex("^[0-9a-f]{64}$")));
    // The login expires 30 days after it was made, counted in milliseconds on the manual clock.
    EXPECT_EQ(stored->expiresAt, static_cast<std::uint64_t>(testNow() + 30LL * 24 * 3600 * kSecondMs));

    // A minute passes so the same number may request another code.
    advance(60 * kSecondMs);
    // The same number maps back to the same user id.
    EXPECT_EQ(logIn("13700000001"), first);
    const std::string other = logIn("13700000002");
    EXPECT_NE(other, first);
    // Logging in as another number while logged in opens that account's folder without a logout in
    // between.
    EXPECT_EQ(openAccountFolder(), s_dataRoot + "/" + other) << "a login switches accounts directly";
}

// The registry names the account a start opens; when its write fails after
// a switch (a full disk) or the application dies before it, the start
// opens the account left behind, which must ask for a login then instead
// of entering that account unasked.
TEST_F(CoreAuthTest, ALoginIntoAnotherAccountLogsOutTheOneItLeaves)
{
    const std::string first = logIn("13700000021");
    const std::string second = logIn("13700000022");
    ASSERT_NE(first, second);

    // Opening an account's database through init acts as a start that chose that account.
    const auto openAsAtStart = [](const std::string& userId) {
        const std::string db = s_dataRoot + "/" + userId + "/confera.db";
        return call<HandleReply>(
                   [&](Core& core, Call<HandleReply> c) { core.lifecycle.init(std::move(c), InitArgs{"", db}); })
            .action();
    };
    ASSERT_EQ(openAsAtStart(first), 0);
    // The first account, left when the second logged in, no longer holds a stored login.
    EXPECT_EQ(storedLogin(), std::nullopt) << "the account left behind asks for a login";
    ASSERT_EQ(openAsAtStart(second), 0);
    // The current account kept its login.
    ASSERT_TRUE(storedLogin().has_value());
    EXPECT_EQ(storedLogin()->userId, second);
}

TEST_F(CoreAuthTest, ANewAccountTakesOverTheConsentAndDeviceIdItLacks)
{
    // These settings are written into the logged-out profile before any login.
    configSet("device_id", "device-before-login");
    configSet("consent_version", "1.3");
    configSet("consent_accepted_at", "1700000000000");
    configSet("theme", "logged-out");

    const std::string phone = "13700000011";
    const std::string userId = logIn(phone);
    // Only the consent keys and the device id are copied into a new account; other settings such
    // as the theme stay behind.
    EXPECT_EQ(configGet("device_id"), Value("device-before-login"));
    EXPECT_EQ(configGet("consent_version"), Value("1.3"));
    EXPECT_EQ(configGet("consent_accepted_at"), Value("1700000000000"));
    EXPECT_EQ(configGet("theme"), std::nullopt) << "other settings stay with the profile";
    configSet("consent_version", "2.0");
    configSet("theme", "account");

    // A logout returns to the logged-out profile, whose own settings are still there.
    ASSERT_EQ(clearAuth().action(), 0);
    EXPECT_EQ(openAccountFolder(), s_dataRoot + "/_unauth");
    EXPECT_EQ(configGet("theme"), Value("logged-out"));
    // Changes made after the logout must not reach the account, because it already has its own
    // values.
    configSet("consent_version", "9.9");
    configSet("device_id", "another-device");

    advance(60 * kSecondMs);
    EXPECT_EQ(logIn(phone), userId);
    EXPECT_EQ(configGet("consent_version"), Value("2.0")) << "the account's own value wins";
    EXPECT_EQ(configGet("device_id"), Value("device-before-login"));
    EXPECT_EQ(configGet("theme"), Value("account"));
}

// The first-start pages promise cloud transcription and the consent is
// asked before its first use, so a new account has the cloud features; the
// choice of one that switched them off outlives closing its database.
TEST_F(CoreAuthTest, ANewAccountHasTheCloudFeaturesAndOneThatSwitchedThemOffKeepsThat)
{
    const auto cloud = [] {
        // Reads the account's cloud-features flag.
        return call<bool>([](Core& core, Call<bool> c) { core.settings.cloudFeaturesEnabled(std::move(c), {}); })
            .value<bool>();
    };
    const auto switchCloud = [](bool enabled) {
        return call<void>([enabled](Core& core, Call<void> c) {
                   core.settings.setCloudFeaturesEnabled(std::move(c), {0, enabled});
               })
            .action();
    };
    const std::string phone = "13700000031";
    logIn(phone);
    // A new account starts with the cloud features on.
    EXPECT_TRUE(cloud()) << "a new account";
    ASSERT_EQ(switchCloud(false), 0);

    ASSERT_EQ(clearAuth().action(), 0);
    advance(60 * kSecondMs);
    logIn(phone);
    // After a logout and a new login, the account reads back the off it stored.
    EXPECT_FALSE(cloud()) << "reopened, the account keeps its choice";

    logIn("13700000032");
    EXPECT_TRUE(cloud()) << "another new account";
}

TEST_F(CoreAuthTest, LoginStateFollowsLoginLogoutAndDeletionAfterTheirReplies)
{
    const std::int64_t sink = test::openPort();
    ASSERT_EQ(call<void>([sink](Core& core, Call<void> c) {
                  core.account.observeAuthState(std::move(c), {0, test::sinkOn<AuthState>(sink)});
              }).action(),
              0);
    // Collects the logged-in values of items posted after a given place, which ties each item to
    // the call that caused it.
    auto itemsAfter = [sink](std::size_t place) {
        std::vector<bool> states;
        for (const test::Posted& item : test::messagesOf(sink)) {
            if (item.place > place)
                states.push_back(Reply{item.bytes, item.place}.value<AuthState>().loggedIn);
        }
        return states;
    };

    const std::string phone = "13600000001";
    ASSERT_EQ(sendSms(phone).action(), 0);
    const Reply loggedIn = login(phone, lastCodeFor(phone));
    ASSERT_EQ(loggedIn.action(), 0);
    // Items from the reply's own place on: exactly one true, so the event is posted after the
    // reply.
    EXPECT_EQ(itemsAfter(loggedIn.place - 1), std::vector<bool>{true}) << "the event follows the reply";
    const std::string userId = loggedIn.value<AuthResult>().userId;

    const Reply loggedOut = clearAuth();
    EXPECT_EQ(loggedOut.action(), 0);
    EXPECT_EQ(itemsAfter(loggedOut.place - 1), std::vector<bool>{false});
    EXPECT_EQ(storedLogin(), std::nullopt);
    // A logout keeps the account's database on disk.
    EXPECT_TRUE(std::filesystem::exists(s_dataRoot + "/" + userId + "/confera.db")) << "meeting data stays";

    // Deleting while logged out is refused as UNAUTHORIZED.
    EXPECT_EQ(deleteAccount().error(), (Error{"UNAUTHORIZED", "未授权，请重新登录"}));

    advance(60 * kSecondMs);
    EXPECT_EQ(logIn(phone), userId);
    const Reply deleted = deleteAccount();
    EXPECT_EQ(deleted.action(), 0);
    EXPECT_EQ(itemsAfter(deleted.place - 1), std::vector<bool>{false});
    // After the deletion the core is back in the logged-out folder.
    EXPECT_EQ(openAccountFolder(), s_dataRoot + "/_unauth");
    EXPECT_TRUE(std::filesystem::exists(s_dataRoot + "/" + userId + "/confera.db")) << "local data stays";

    advance(60 * kSecondMs);
    const Reply resent = sendSms(phone);
    ASSERT_EQ(resent.action(), 0);
    // The number of a deleted account gets a new user id at its next login.
    EXPECT_NE(login(phone, lastCodeFor(phone)).value<AuthResult>().userId, userId)
        << "a deleted account's number starts a new one";
    // Counting from after the code request, only the new login's true is posted.
    EXPECT_EQ(itemsAfter(resent.place), std::vector<bool>{true});
    test::closePort(sink);
}

TEST_F(CoreAuthTest, NoLoginWhileANoteIsBeingGenerated)
{
    const std::string phone = "13600000011";
    ASSERT_EQ(sendSms(phone).action(), 0);
    // Marks a note generation as running; a login must be refused while it runs.
    ASSERT_TRUE(cfcore_test_note_generation(true));
    EXPECT_EQ(login(phone, lastCodeFor(phone)).error(),
              (Error{"NOTE_GENERATING_SWITCH_BLOCKED", "纪要生成中，请生成完成后再切换账号"}));
    ASSERT_TRUE(cfcore_test_note_generation(false));
    // The refused login did not spend the code.
    EXPECT_EQ(login(phone, lastCodeFor(phone)).action(), 0) << "the refused login left the code unused";
}

// A meeting live in one account must not go on writing into the next.
TEST_F(CoreAuthTest, ALoginAbortsTheMeetingLiveInTheAccountItLeaves)
{
    const std::string id = newUuidV4();
    // Starts a live meeting before logging in, so the login must deal with it.
    ASSERT_EQ(call<std::string>([&](Core& core, Call<std::string> c) {
                  core.meetings.meetingStart(std::move(c),
                                             {0, id, "周会", std::nullopt, std::nullopt, std::nullopt, std::nullopt});
              }).action(),
              0);
    logIn("13900000071");
    bool alive = true;
    // The engine's state is read on the worker thread.
    test::onWorker([&alive] { alive = Core::instance().engine.isAlive(); });
    // The login stopped the engine that was running the meeting.
    EXPECT_FALSE(alive);

    // Back in the profile where it began, the meeting is listed as aborted.
    EXPECT_EQ(clearAuth().action(), 0);
    const auto listed = call<std::vector<Meeting>>([](Core& core, Call<std::vector<Meeting>> c) {
                            core.meetings.listMeetings(std::move(c), {});
                        }).value<std::vector<Meeting>>();
    ASSERT_EQ(listed.size(), 1U);
    EXPECT_EQ(listed.front().id, id);
    EXPECT_EQ(listed.front().status, MeetingStatus::aborted);
}

} // namespace
} // namespace cfcore
