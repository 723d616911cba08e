// The settings page's controller over scripted settings and account ports:
// what each reply of the core becomes in the preferences, in the page's
// state, in the log and in what the user is told, what the user is asked,
// and what an action does once its page has gone.

#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "core/config/config_service.h"
#include "core/config/preferences_service.h"
#include "core/fake_accounts_store.h"
#include "core/log_capture.h"
#include "core/ready_tasks.h"
#include "core/session/meeting_controller.h"
#include "features/settings/logic/account_service.h"
#include "features/settings/logic/scripted_settings_host.h"
#include "features/settings/logic/settings_controller.h"
#include "features/settings/logic/settings_page_controller.h"
#include "features/settings/logic/settings_service.h"
#include "features/settings/logic/settings_writer.h"
#include "native/api_error.h"
#include "native/generated/mock_account_port.h"
#include "native/generated/mock_settings_port.h"
#include "platform/state/provider_container.h"
#include "support/run_task.h"

namespace cf {
namespace {

using test::failing;
using test::failingVoid;
using test::Gate;
using test::GateAwaiter;
using test::ready;
using test::readyVoid;
using test::runTask;
using test::waitUntil;
using testing::_;
using Kind = SettingsNotice::Kind;

// Drives SettingsPageController over gmock settings and account ports, a fake accounts store, a
// log capture and a scripted host. For each core reply it checks what lands in the settings
// holder, the page state, the log and the host's notices and questions. The fixture's defaults
// answer every port call successfully, with key reads served from m_stored and m_failingKeys, and
// each test overrides only the call it examines. Parameterised suites tabulate loads, flag toggles
// and account actions per reply. Gates hold a port call open so a test can destroy the controller
// mid-call and then release the reply. kOffline is the user text the tests expect wherever a
// coreError reply is reported.
const QString kOffline = QStringLiteral("网络连接失败，请检查网络后重试");

// How the core answers one call.
enum class Reply { ok, coreError, otherError };

// The core-side failure. Its code and message show up in the expected log lines as NETWORK_ERROR:
// offline.
ApiError coreError()
{
    return ApiError(QStringLiteral("NETWORK_ERROR"), QStringLiteral("offline"));
}

// Maps a Reply to a bool task. ok yields value, coreError fails with the ApiError and otherError
// with a plain runtime_error, so tests can tell apart the two failure paths the controller logs
// differently. Only ok falls out of the switch.
QCoro::Task<bool> flag(Reply reply, bool value)
{
    switch (reply) {
    case Reply::ok:
        break;
    case Reply::coreError:
        return failing<bool>(coreError());
    case Reply::otherError:
        return failing<bool>(std::runtime_error("bridge gone"));
    }
    return ready(value);
}

// Same mapping, for calls that return nothing.
QCoro::Task<void> done(Reply reply)
{
    switch (reply) {
    case Reply::ok:
        break;
    case Reply::coreError:
        return failingVoid(coreError());
    case Reply::otherError:
        return failingVoid(std::runtime_error("bridge gone"));
    }
    return readyVoid();
}

// Decodes the UTF-8 literal, so non-ASCII expected texts compare equal to the controller's
// QStrings.
SettingsNotice error(const char* text)
{
    return {Kind::error, QString::fromUtf8(text)};
}

SettingsNotice error(const QString& text)
{
    return {Kind::error, text};
}

// The core's answers held back until the test releases `gate`.
QCoro::Task<void> gated(std::shared_ptr<Gate> gate, Reply reply)
{
    // Suspends until the gate is released and only then builds the reply. The answer therefore
    // arrives after whatever the test did in between, such as destroying the controller.
    co_await GateAwaiter{*gate};
    QCoro::Task<void> answer = done(reply);
    co_await answer;
}

// `value`, or the core's error for none.
template <typename T>
QCoro::Task<T> gatedValue(std::shared_ptr<Gate> gate, std::optional<T> value)
{
    co_await GateAwaiter{*gate};
    // An empty optional makes the call fail with the ApiError after the release, so
    // gatedValue<T>(gate, std::nullopt) is a gated core failure.
    if (!value)
        throw coreError();
    co_return *value;
}

// Expected log lines, built in order from UTF-8 literals.
std::vector<QString> lines(std::initializer_list<const char*> texts)
{
    std::vector<QString> out;
    for (const char* text : texts)
        out.push_back(QString::fromUtf8(text));
    return out;
}

class SettingsPageControllerTest : public testing::Test {
protected:
    SettingsPageControllerTest()
    {
        // Keys in m_failingKeys fail with the core error, and an absent key reads as an empty
        // optional. Both sets are read through this at call time, so a test fills them before
        // load.
        ON_CALL(*m_settingsPort, configGet(_)).WillByDefault([this](const QString& key) {
            if (m_failingKeys.count(key))
                return failing<std::optional<QString>>(coreError());
            const auto found = m_stored.find(key);
            return ready(found == m_stored.end() ? std::optional<QString>() : std::optional(found->second));
        });
        // Every other default succeeds, with both flags off, the proxy off and no stored work
        // terms.
        ON_CALL(*m_settingsPort, configSet(_, _)).WillByDefault([](const QString&, const QString&) {
            return readyVoid();
        });
        ON_CALL(*m_settingsPort, cloudFeaturesEnabled()).WillByDefault([] { return ready(false); });
        ON_CALL(*m_settingsPort, statsEnabled()).WillByDefault([] { return ready(false); });
        ON_CALL(*m_settingsPort, setCloudFeaturesEnabled(_)).WillByDefault([](bool) { return readyVoid(); });
        ON_CALL(*m_settingsPort, setStatsEnabled(_)).WillByDefault([](bool) { return readyVoid(); });
        ON_CALL(*m_settingsPort, proxyConfigGet()).WillByDefault([] {
            return ready(ProxyConfig{ProxyMode::off, QString(), 0});
        });
        ON_CALL(*m_settingsPort, getWorkBackground()).WillByDefault([] {
            return ready(std::optional<QList<QString>>());
        });
        ON_CALL(*m_settingsPort, setWorkBackground(_)).WillByDefault([](const QList<QString>&) { return readyVoid(); });
        ON_CALL(*m_accountPort, clearAuth()).WillByDefault([] { return readyVoid(); });
        ON_CALL(*m_accountPort, deleteAccount()).WillByDefault([] { return readyVoid(); });
    }

    // Makes a recording current on the meeting controller. Logout then asks the forced question,
    // and deletion is refused.
    void startMeeting(const QString& id)
    {
        m_meetings.controller(meetingControllerProvider)->setCurrentRecording(id, true);
    }

    void load() { runTask(m_controller->load()); }

    // The page has gone: its controller with it.
    void leave() { m_controller.reset(); }

    // Keeps log lines per category, read back with lines("settings") or lines("auth").
    test::LogCapture m_log;
    std::shared_ptr<testing::NiceMock<MockSettingsPort>> m_settingsPort =
        std::make_shared<testing::NiceMock<MockSettingsPort>>();
    std::shared_ptr<testing::NiceMock<MockAccountPort>> m_accountPort =
        std::make_shared<testing::NiceMock<MockAccountPort>>();
    std::shared_ptr<test::FakeAccountsStore> m_accounts =
        std::make_shared<test::FakeAccountsStore>(AccountsRegistryData{QStringLiteral("u-1"), {}});
    // The config, preferences and writer all sit on m_settingsPort, so values queued through the
    // writer end in configSet on the mock. Members initialise in declaration order, so each is
    // built from the ones above it.
    std::shared_ptr<const ConfigService> m_config = std::make_shared<ConfigService>(m_settingsPort);
    std::shared_ptr<PreferencesService> m_preferences = std::make_shared<PreferencesService>(m_config);
    std::shared_ptr<SettingsWriter> m_writer = std::make_shared<SettingsWriter>(m_preferences);
    // Holds only the meeting controller, which aborts nothing without a meeting.
    ProviderContainer m_meetings;
    // The account's preferences, which outlive the page.
    std::shared_ptr<SettingsController> m_holder = std::make_shared<SettingsController>();
    // Feeds the default configGet: stored values, and keys whose read fails.
    std::map<QString, QString> m_stored;
    std::set<QString> m_failingKeys;
    // Counts the controller's proxyConfigChanged callbacks.
    int m_proxyConfigChanges = 0;
    std::shared_ptr<test::ScriptedSettingsHost> m_host = std::make_shared<test::ScriptedSettingsHost>();
    // References into the host's vectors, valid because m_host is built first.
    std::vector<SettingsNotice>& m_notices = m_host->notices;
    std::vector<SettingsQuestion>& m_questions = m_host->questions;
    // Built last so that every service it is given already exists. The meeting entry is the
    // controller held by m_meetings.
    std::unique_ptr<SettingsPageController> m_controller = std::make_unique<SettingsPageController>(
        SettingsPageServices{
            .holder = m_holder,
            .config = m_config,
            .settings = std::make_shared<const SettingsService>(m_settingsPort),
            .account = std::make_shared<const AccountService>(m_accountPort, m_accounts),
            .writer = m_writer,
            .meeting = m_meetings.controller(meetingControllerProvider),
            .preferences = m_preferences,
            .proxyConfigChanged = [this] { ++m_proxyConfigChanges; },
        },
        m_host);
};

// What a load leaves on the page besides the preferences.
struct Loaded {
    QList<QString> workTerms;
    bool termsLoadFailed = false;
    // Told once, whatever failed but the proxy.
    SettingsNotice notice;
};

// The load: what the core holds, what the holder held before.
struct LoadCase {
    const char* name;
    // What configGet returns per key.
    std::map<QString, QString> stored;
    // Keys whose configGet fails with the core error.
    std::set<QString> failingKeys;
    // Replies of the four reads that take no key. Each defaults to ok.
    Reply cloud = Reply::ok;
    Reply stats = Reply::ok;
    Reply proxy = Reply::ok;
    Reply terms = Reply::ok;
    // Expected holder state after the load. The page's settings must equal it too.
    SettingsViewState state;
    Loaded loaded;
    // Expected lines of the settings log category, in order.
    std::vector<QString> settingsLog;
};

// Makes gtest print the row's name instead of its bytes.
void PrintTo(const LoadCase& row, std::ostream* out)
{
    *out << row.name;
}

// Starts from a default-constructed state and applies change, so each row lists only what differs
// from the defaults.
SettingsViewState stateWith(void (*change)(SettingsViewState&))
{
    SettingsViewState state;
    change(state);
    return state;
}

const ProxyConfig kProxy{ProxyMode::http, QStringLiteral("10.0.0.2"), 3128};
const QList<QString> kTerms{QStringLiteral("OKR")};
const SettingsNotice kLoadFailed = error("设置加载失败，显示为默认值");

class SettingsLoadTest : public SettingsPageControllerTest, public testing::WithParamInterface<LoadCase> {};

TEST_P(SettingsLoadTest, RepliesBecomeStateAndNotice)
{
    const LoadCase& row = GetParam();
    m_stored = row.stored;
    m_failingKeys = row.failingKeys;
    // A value that a failed read must leave alone.
    m_holder->set(settings::closeBehavior, CloseBehavior::exit);
    // Flags read true when the reply is ok. A failed flag therefore shows as its default in the
    // expected state.
    ON_CALL(*m_settingsPort, cloudFeaturesEnabled()).WillByDefault([&row] { return flag(row.cloud, true); });
    ON_CALL(*m_settingsPort, statsEnabled()).WillByDefault([&row] { return flag(row.stats, true); });
    // A failed proxy read is expected to leave page.proxy empty.
    ON_CALL(*m_settingsPort, proxyConfigGet()).WillByDefault([&row] {
        return row.proxy == Reply::ok ? ready(kProxy) : failing<ProxyConfig>(coreError());
    });
    ON_CALL(*m_settingsPort, getWorkBackground()).WillByDefault([&row] {
        return row.terms == Reply::ok ? ready(std::optional<QList<QString>>(kTerms))
                                      : failing<std::optional<QList<QString>>>(coreError());
    });

    load();

    const SettingsPageViewState& page = m_controller->state();
    EXPECT_TRUE(page.loaded);
    EXPECT_EQ(page.workTerms, row.loaded.workTerms);
    EXPECT_EQ(page.termsLoadFailed, row.loaded.termsLoadFailed);
    // A row whose notice kind is none expects no notice at all. Otherwise it expects exactly one,
    // however many reads failed.
    EXPECT_EQ(m_notices, row.loaded.notice.kind == Kind::none ? std::vector<SettingsNotice>{}
                                                              : std::vector<SettingsNotice>{row.loaded.notice});
    // On a mismatch, prints the whole held state.
    EXPECT_EQ(m_holder->state(), row.state) << m_holder->state().toString().toStdString();
    EXPECT_EQ(page.settings, row.state);
    EXPECT_EQ(page.proxy, row.proxy == Reply::ok ? std::optional(kProxy) : std::nullopt);
    EXPECT_EQ(m_log.lines(QStringLiteral("settings")), row.settingsLog);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, SettingsLoadTest,
    testing::Values(
        LoadCase{"EverythingRead",
                 {{"noteStyle", "detailed"}, {"recording_enabled", "true"}, {"auto_pause_minutes", "3"},
                  {"close_behavior", "tray"}, {"asr_language", "yue-en"}},
                 {},
                 Reply::ok,
                 Reply::ok,
                 Reply::ok,
                 Reply::ok,
                 stateWith([](SettingsViewState& s) {
                     s.noteStyle = NoteStyle::detailed;
                     s.recordingEnabled = true;
                     // Stored as 3 under auto_pause_minutes, this field is expected to load as 5.
                     s.autoPauseMinutes = 5;
                     // A successful read of tray replaces the exit the holder held.
                     s.closeBehavior = CloseBehavior::tray;
                     s.asrLanguage = AsrLanguage::yueEn;
                     s.cloudFeaturesEnabled = true;
                     s.statsEnabled = true;
                 }),
                 Loaded{kTerms, false, {}},
                 {}},
        LoadCase{"AFailedKeyKeepsTheHeldValue",
                 {{"close_behavior", "tray"}},
                 {QStringLiteral("close_behavior")},
                 Reply::ok,
                 Reply::ok,
                 Reply::ok,
                 Reply::ok,
                 stateWith([](SettingsViewState& s) {
                     // close_behavior fails to read, so the exit held before the load stays
                     // although tray is stored. The failure gives the single load-failed notice
                     // and no settings log line.
                     s.closeBehavior = CloseBehavior::exit;
                     s.cloudFeaturesEnabled = true;
                     s.statsEnabled = true;
                 }),
                 Loaded{kTerms, false, kLoadFailed},
                 {}},
        LoadCase{"CloudFlagRefused",
                 {},
                 {},
                 Reply::coreError,
                 Reply::ok,
                 Reply::ok,
                 Reply::ok,
                 stateWith([](SettingsViewState& s) {
                     // Only the cloud flag fails. It stays at its default, the notice is the
                     // load-failed one, and the ERROR line carries the ApiError's code and
                     // message.
                     s.closeBehavior = CloseBehavior::exit;
                     s.statsEnabled = true;
                 }),
                 Loaded{kTerms, false, kLoadFailed},
                 lines({"ERROR cloudFeaturesEnabled 读取失败: NETWORK_ERROR: offline"})},
        LoadCase{"StatsFlagBroken",
                 {},
                 {},
                 Reply::ok,
                 Reply::otherError,
                 Reply::ok,
                 Reply::ok,
                 stateWith([](SettingsViewState& s) {
                     // An otherError is logged with the exception's own text.
                     s.closeBehavior = CloseBehavior::exit;
                     s.cloudFeaturesEnabled = true;
                 }),
                 Loaded{kTerms, false, kLoadFailed},
                 lines({"ERROR statsEnabled 读取失败: bridge gone"})},
        // The proxy row only waits for another visit.
        LoadCase{"ProxyUnread",
                 {},
                 {},
                 Reply::ok,
                 Reply::ok,
                 Reply::coreError,
                 Reply::ok,
                 stateWith([](SettingsViewState& s) {
                     // The only failure with no notice: just a WARN line and an empty proxy.
                     s.closeBehavior = CloseBehavior::exit;
                     s.cloudFeaturesEnabled = true;
                     s.statsEnabled = true;
                 }),
                 Loaded{kTerms, false, {}},
                 lines({"WARN proxyConfigGet 读取失败: NETWORK_ERROR: offline"})},
        LoadCase{"TermsUnread",
                 {},
                 {},
                 Reply::ok,
                 Reply::ok,
                 Reply::ok,
                 Reply::coreError,
                 stateWith([](SettingsViewState& s) {
                     // A failed terms read empties workTerms and sets termsLoadFailed. It shows
                     // the load-failed notice but writes no log line.
                     s.closeBehavior = CloseBehavior::exit;
                     s.cloudFeaturesEnabled = true;
                     s.statsEnabled = true;
                 }),
                 Loaded{{}, true, kLoadFailed},
                 {}}),
    [](const testing::TestParamInfo<LoadCase>& row) { return std::string(row.param.name); });

TEST_F(SettingsPageControllerTest, ALoadForAPageThatHasGoneAppliesAndTellsNothing)
{
    // A stored value and a failing key, so a load that still applied would change noteStyle and
    // show a notice.
    m_stored = {{"noteStyle", "detailed"}};
    m_failingKeys = {QStringLiteral("close_behavior")};
    auto gate = std::make_shared<Gate>();
    ON_CALL(*m_settingsPort, getWorkBackground()).WillByDefault([gate] {
        // The terms read waits on the gate, then answers with a present optional holding no list.
        return gatedValue(gate, std::make_optional(std::optional<QList<QString>>()));
    });
    // Kept in loading so the coroutine stays alive while the controller is destroyed and the gate
    // released.
    QCoro::Task<void> loading = m_controller->load();
    leave();
    gate->release();
    // Neither the stored noteStyle nor the failed key's notice reaches the holder or the host.
    EXPECT_EQ(m_holder->state(), kDefaultSettingsViewState);
    EXPECT_TRUE(m_notices.empty());
}

TEST_F(SettingsPageControllerTest, AChoiceBeforeTheLoadIsRefusedAndAfterItIsSetAndStoredWhenSettled)
{
    // Before a load, a choice is refused and a toggle ignored, with nothing written to the core.
    EXPECT_CALL(*m_settingsPort, configSet(_, _)).Times(0);
    EXPECT_FALSE(m_controller->choose(settings::noteStyle, NoteStyle::detailed));
    m_controller->toggleRecordingEnabled(true);
    EXPECT_EQ(m_holder->state(), kDefaultSettingsViewState);
    // Drops the Times(0) expectation so the writes after the load can be expected.
    testing::Mock::VerifyAndClearExpectations(m_settingsPort.get());

    load();
    EXPECT_CALL(*m_settingsPort, configSet(QStringLiteral("noteStyle"), QStringLiteral("detailed")));
    EXPECT_CALL(*m_settingsPort, configSet(QStringLiteral("recording_enabled"), QStringLiteral("true")));
    // This key must not be written at all, even once the writer is idle.
    EXPECT_CALL(*m_settingsPort, configSet(QStringLiteral("pause_timeout_minutes"), _)).Times(0);
    EXPECT_TRUE(m_controller->choose(settings::noteStyle, NoteStyle::detailed));
    m_controller->toggleRecordingEnabled(true);
    // A slider still held: shown, not yet stored.
    EXPECT_TRUE(m_controller->choose(settings::pauseTimeoutMinutes, 200, false));
    // Waits until the writer has sent the queued configSet calls.
    ASSERT_TRUE(waitUntil([&] { return m_writer->isIdle(); }));
    SettingsViewState expected;
    expected.noteStyle = NoteStyle::detailed;
    expected.recordingEnabled = true;
    expected.pauseTimeoutMinutes = 200;
    EXPECT_EQ(m_holder->state(), expected);
    EXPECT_EQ(m_controller->state().settings, expected);
}

TEST_F(SettingsPageControllerTest, AFailedWriteIsReportedForItsKeyAndKeepsTheNewValue)
{
    EXPECT_CALL(*m_settingsPort, configSet(QStringLiteral("close_behavior"), QStringLiteral("exit")))
        .WillOnce([](const QString&, const QString&) { return failingVoid(coreError()); });
    // persist needs no prior load. It writes the holder's current value for the key, here exit.
    m_holder->set(settings::closeBehavior, CloseBehavior::exit);
    m_controller->persist(settings::closeBehavior);
    ASSERT_TRUE(waitUntil([&] { return m_writer->isIdle(); }));
    // The notice is a fixed prefix followed by kOffline, the text for the core error.
    EXPECT_EQ(m_notices, std::vector<SettingsNotice>{error(QStringLiteral("设置保存失败，重启后可能回退：") + kOffline)});
    // No rollback: the holder keeps the new value although it was not stored.
    EXPECT_EQ(m_holder->state().closeBehavior, CloseBehavior::exit);
    // The line carries the key and only the error's code.
    EXPECT_EQ(m_log.lines(QStringLiteral("settings")), lines({"WARN persist close_behavior failed: NETWORK_ERROR"}));
}

struct CloudToggleCase {
    const char* name;
    bool requested;
    Reply reply;
    // The flag expected in both the holder and the page after the call.
    bool shown;
    std::vector<SettingsNotice> notices;
    std::vector<QString> settingsLog;
};

void PrintTo(const CloudToggleCase& row, std::ostream* out)
{
    *out << row.name;
}

class CloudToggleTest : public SettingsPageControllerTest, public testing::WithParamInterface<CloudToggleCase> {};

TEST_P(CloudToggleTest, AFailureRollsBackToTheOpposite)
{
    const CloudToggleCase& row = GetParam();
    // Starts from the opposite of the request, so a rollback is visible.
    m_holder->setCloudFeaturesEnabled(!row.requested);
    EXPECT_CALL(*m_settingsPort, setCloudFeaturesEnabled(row.requested)).WillOnce([&row](bool) {
        return done(row.reply);
    });
    runTask(m_controller->toggleCloudFeatures(row.requested));
    EXPECT_EQ(m_holder->state().cloudFeaturesEnabled, row.shown);
    EXPECT_EQ(m_controller->state().settings.cloudFeaturesEnabled, row.shown);
    EXPECT_EQ(m_notices, row.notices);
    EXPECT_EQ(m_log.lines(QStringLiteral("settings")), row.settingsLog);
}

// Success keeps the requested value silently. Either failure rolls back to the opposite, with an
// error notice and an ERROR line that carries the ApiError or the exception text.
INSTANTIATE_TEST_SUITE_P(
    Replies, CloudToggleTest,
    testing::Values(CloudToggleCase{"OnSaved", true, Reply::ok, true, {}, {}},
                    CloudToggleCase{"OnRefused", true, Reply::coreError, false,
                                    {error("云端功能开关保存失败，功能仍处于关闭状态，请重试")},
                                    lines({"ERROR setCloudFeaturesEnabled 失败: NETWORK_ERROR: offline"})},
                    CloudToggleCase{"OffBroken", false, Reply::otherError, true,
                                    {error("云端功能开关保存失败，功能仍处于开启状态，请重试")},
                                    lines({"ERROR setCloudFeaturesEnabled 失败: bridge gone"})}),
    [](const testing::TestParamInfo<CloudToggleCase>& row) { return std::string(row.param.name); });

struct StatsToggleCase {
    const char* name;
    bool requested;
    Reply reply;
    // What the core reports after a failed write; called only then.
    Reply readBack;
    // The value the read-back returns when its reply is ok.
    bool reported;
    bool shown;
    std::vector<SettingsNotice> notices;
    std::vector<QString> settingsLog;
};

void PrintTo(const StatsToggleCase& row, std::ostream* out)
{
    *out << row.name;
}

class StatsToggleTest : public SettingsPageControllerTest, public testing::WithParamInterface<StatsToggleCase> {};

TEST_P(StatsToggleTest, AFailureTakesWhatTheCoreReports)
{
    const StatsToggleCase& row = GetParam();
    m_holder->setStatsEnabled(!row.requested);
    EXPECT_CALL(*m_settingsPort, setStatsEnabled(row.requested)).WillOnce([&row](bool) { return done(row.reply); });
    // statsEnabled must be read exactly once after a failed write and never after a success.
    ON_CALL(*m_settingsPort, statsEnabled()).WillByDefault([&row] { return flag(row.readBack, row.reported); });
    EXPECT_CALL(*m_settingsPort, statsEnabled()).Times(row.reply == Reply::ok ? 0 : 1);
    runTask(m_controller->toggleStats(row.requested));
    EXPECT_EQ(m_holder->state().statsEnabled, row.shown);
    EXPECT_EQ(m_notices, row.notices);
    EXPECT_EQ(m_log.lines(QStringLiteral("settings")), row.settingsLog);
}

// After a failure the held flag is whatever the read-back reports. If the read-back also fails it
// is the opposite of the request, logged as a second ERROR line, so OffBrokenReadBackFails ends
// true.
INSTANTIATE_TEST_SUITE_P(
    Replies, StatsToggleTest,
    testing::Values(
        StatsToggleCase{"OnSaved", true, Reply::ok, Reply::ok, false, true, {}, {}},
        StatsToggleCase{"OnRefusedCoreSaysOff", true, Reply::coreError, Reply::ok, false, false,
                        {error("统计开关保存失败，统计仍处于关闭状态，请重试")},
                        lines({"ERROR setStatsEnabled 失败: NETWORK_ERROR: offline"})},
        StatsToggleCase{"OnRefusedCoreSaysOn", true, Reply::coreError, Reply::ok, true, true,
                        {error("统计开关保存失败，统计仍处于开启状态，请重试")},
                        lines({"ERROR setStatsEnabled 失败: NETWORK_ERROR: offline"})},
        StatsToggleCase{"OffBrokenReadBackFails", false, Reply::otherError, Reply::coreError, false, true,
                        {error("统计开关保存失败，统计仍处于开启状态，请重试")},
                        lines({"ERROR setStatsEnabled 失败: bridge gone",
                               "ERROR statsEnabled 回读失败，按翻转回滚: NETWORK_ERROR: offline"})}),
    [](const testing::TestParamInfo<StatsToggleCase>& row) { return std::string(row.param.name); });

TEST_F(SettingsPageControllerTest, TheWorkTermsSavedOrNotSayWhatHappened)
{
    // The first save fails and the second succeeds, both with the same list.
    EXPECT_CALL(*m_settingsPort, setWorkBackground(kTerms))
        .WillOnce([](const QList<QString>&) { return failingVoid(coreError()); })
        .WillOnce([](const QList<QString>&) { return readyVoid(); });
    runTask(m_controller->saveWorkTerms(kTerms));
    // A failed save's notice wraps kOffline between a prefix and a suffix.
    EXPECT_EQ(m_notices, std::vector<SettingsNotice>{
                             error(QStringLiteral("保存失败：") + kOffline + QStringLiteral("（本次更改未保存）"))});
    // The failure offers the same list again.
    EXPECT_EQ(m_host->retries, std::vector<QList<QString>>{kTerms});
    m_notices.clear();
    runTask(m_controller->saveWorkTerms(kTerms));
    // A success notice sets replacesShown.
    SettingsNotice saved{Kind::success, QStringLiteral("已保存，下一场会议生效")};
    saved.replacesShown = true;
    EXPECT_EQ(m_notices, std::vector<SettingsNotice>{saved});
}

TEST_F(SettingsPageControllerTest, UnreadWorkTermsAreNotSavedUntilReadAgain)
{
    // The load's read and the first reload fail. The second reload answers with no stored list.
    EXPECT_CALL(*m_settingsPort, getWorkBackground())
        .WillOnce([] { return failing<std::optional<QList<QString>>>(coreError()); })
        .WillOnce([] { return failing<std::optional<QList<QString>>>(coreError()); })
        .WillOnce([] { return ready(std::optional<QList<QString>>()); });
    // Only the save after the successful reload reaches the core.
    EXPECT_CALL(*m_settingsPort, setWorkBackground(kTerms)).Times(1);
    load();
    m_notices.clear();
    // Clears what the load told and logged, so the checks below see only later effects.
    m_log.clear();

    runTask(m_controller->saveWorkTerms(kTerms));
    // While the terms are unread, a save is refused without any core call.
    EXPECT_EQ(m_notices, std::vector<SettingsNotice>{error("术语加载未完成，本次更改未保存，请重试加载")});

    m_notices.clear();
    runTask(m_controller->reloadWorkTerms());
    EXPECT_EQ(m_notices, std::vector<SettingsNotice>{error("术语加载失败，请重试")});
    // A failed reload logs a WARN line with only the error code and keeps termsLoadFailed set.
    EXPECT_EQ(m_log.lines(QStringLiteral("settings")), lines({"WARN retry getWorkBackground failed: NETWORK_ERROR"}));
    EXPECT_TRUE(m_controller->state().termsLoadFailed);

    runTask(m_controller->reloadWorkTerms());
    EXPECT_FALSE(m_controller->state().termsLoadFailed);
    // No stored list reads as an empty list, and saving is allowed from then on.
    EXPECT_EQ(m_controller->state().workTerms, QList<QString>{});
    runTask(m_controller->saveWorkTerms(kTerms));
}

TEST_F(SettingsPageControllerTest, BackFromTheNetworkPageTheProxyIsReadAgainAndAFailureOnlyLogged)
{
    // The first reread fails and the second returns kProxy.
    EXPECT_CALL(*m_settingsPort, proxyConfigGet())
        .WillOnce([] { return failing<ProxyConfig>(coreError()); })
        .WillOnce([] { return ready(kProxy); });
    // A failed reread leaves the proxy unset and only writes a WARN line.
    runTask(m_controller->openNetworkProxy());
    EXPECT_EQ(m_controller->state().proxy, std::nullopt);
    EXPECT_EQ(m_log.lines(QStringLiteral("settings")), lines({"WARN proxyConfigGet 重读失败: NETWORK_ERROR: offline"}));
    runTask(m_controller->openNetworkProxy());
    EXPECT_EQ(m_controller->state().proxy, kProxy);
    // Each call opens the network page, whether or not the read succeeds.
    EXPECT_EQ(m_host->networkPagesOpened, 2);
    // Its other readers read it again too.
    EXPECT_EQ(m_proxyConfigChanges, 2);
    // Proxy failures never show a notice.
    EXPECT_TRUE(m_notices.empty());
}

TEST_F(SettingsPageControllerTest, AnAnonymousIdResetWithoutTheCoreStillSucceeds)
{
    // No port call is set up for this, yet the controller reports success.
    runTask(m_controller->resetAnonId());
    EXPECT_EQ(m_notices, (std::vector<SettingsNotice>{{Kind::success, QStringLiteral("已重置匿名统计标识")}}));
}

// Fields in order: title, text, confirm label, cancel id, confirm id.
const SettingsQuestion kLogoutQuestion{QStringLiteral("退出登录"), QStringLiteral("将清除登录态（会议数据保留），需重新登录。"),
                                       QStringLiteral("退出"), QStringLiteral("settings-logout-cancel"),
                                       QStringLiteral("settings-logout-confirm")};
const SettingsQuestion kForcedLogoutQuestion{
    QStringLiteral("会议正在录制中"), QStringLiteral("强制登出会中断当前会议（数据可能丢失）。是否继续？"),
    QStringLiteral("强制登出"), QStringLiteral("settings-logout-cancel"), QStringLiteral("settings-logout-force")};
const SettingsQuestion kDeletionQuestion{
    QStringLiteral("注销账号"),
    QStringLiteral("注销后，该账号的云端数据（账号信息、转写任务、分享记录）将被永久删除，无法恢复。\n"
                   "本机会议记录与录音不受影响；注销前建议先导出重要纪要（录音管理页）。"),
    QStringLiteral("确认注销"), QStringLiteral("settings-delete-account-cancel"),
    QStringLiteral("settings-delete-account-confirm")};

// Logout and deletion: the meeting, the user's answer, the core's reply and
// the registry.
struct AccountCase {
    const char* name;
    // A recording is current when the action starts.
    bool meeting;
    // The host's answer to the question.
    bool confirmed;
    Reply reply;
    // Makes the fake store's clearCurrent fail.
    bool registryFails;
    std::vector<SettingsQuestion> questions;
    // Expected number of clearAuth or deleteAccount calls.
    int coreCalls;
    // Whether the current account is gone from the registry afterwards.
    bool forgotten;
    std::vector<SettingsNotice> notices;
    std::vector<QString> authLog;
};

void PrintTo(const AccountCase& row, std::ostream* out)
{
    *out << row.name;
}

class AccountActionTest : public SettingsPageControllerTest, public testing::WithParamInterface<AccountCase> {
protected:
    void arrange(const AccountCase& row)
    {
        if (row.meeting)
            startMeeting(QStringLiteral("m7"));
        // Takes effect on the next clearCurrent the controller makes.
        m_accounts->failClearCurrent = row.registryFails;
    }

    // Checks the questions asked, whether the account is still current, the notices and the auth
    // log.
    void expectOutcome(const AccountCase& row)
    {
        EXPECT_EQ(m_questions, row.questions);
        EXPECT_EQ(m_accounts->data.current.has_value(), !row.forgotten);
        EXPECT_EQ(m_notices, row.notices);
        EXPECT_EQ(m_log.lines(QStringLiteral("auth")), row.authLog);
    }
};

class LogoutTest : public AccountActionTest {};

TEST_P(LogoutTest, TheLoginIsClearedWhateverTheCoreSays)
{
    const AccountCase& row = GetParam();
    arrange(row);
    // reply decides clearAuth's result, and coreCalls how often it must be called.
    ON_CALL(*m_accountPort, clearAuth()).WillByDefault([&row] { return done(row.reply); });
    EXPECT_CALL(*m_accountPort, clearAuth()).Times(row.coreCalls);
    m_host->yes = row.confirmed;
    runTask(m_controller->logout());
    expectOutcome(row);
}

// Every confirmed logout forgets the account whatever clearAuth answers, unless the registry
// cannot be written. A core error shows kOffline, and other errors show a fixed notice plus an
// ERROR line. A forced logout asks its own question.
INSTANTIATE_TEST_SUITE_P(
    Replies, LogoutTest,
    testing::Values(
        AccountCase{"Declined", false, false, Reply::ok, false, {kLogoutQuestion}, 0, false, {}, {}},
        // Declining leaves the meeting running: nothing reaches the core.
        AccountCase{"ForcedDeclined", true, false, Reply::ok, false, {kForcedLogoutQuestion}, 0, false, {}, {}},
        AccountCase{"Confirmed", false, true, Reply::ok, false, {kLogoutQuestion}, 1, true, {}, lines({"INFO logout"})},
        AccountCase{"Refused", false, true, Reply::coreError, false, {kLogoutQuestion}, 1, true, {error(kOffline)},
                    lines({"INFO logout"})},
        AccountCase{"Broken", false, true, Reply::otherError, false, {kLogoutQuestion}, 1, true,
                    {error("登出失败，请重试")}, lines({"INFO logout", "ERROR clearAuth 未预期异常: bridge gone"})},
        AccountCase{"RegistryUnwritable", false, true, Reply::ok, true, {kLogoutQuestion}, 1, false, {},
                    lines({"INFO logout", "ERROR clearCurrent 失败"})}),
    [](const testing::TestParamInfo<AccountCase>& row) { return std::string(row.param.name); });

class DeletionTest : public AccountActionTest {};

TEST_P(DeletionTest, OnlyADeletionTheCoreDidForgetsTheAccount)
{
    const AccountCase& row = GetParam();
    arrange(row);
    // As with logout, reply decides the result and coreCalls the call count.
    ON_CALL(*m_accountPort, deleteAccount()).WillByDefault([&row] { return done(row.reply); });
    EXPECT_CALL(*m_accountPort, deleteAccount()).Times(row.coreCalls);
    m_host->yes = row.confirmed;
    runTask(m_controller->deleteAccount());
    expectOutcome(row);
}

// Shown beyond the settings page, on the login page the deletion ends on.
const SettingsNotice kDeleted{Kind::success, QStringLiteral("账号已注销"), true};

// Only a deletion the core carried out forgets the account and shows kDeleted. During a meeting
// nothing is asked or called and an error notice is shown. A registry failure still shows kDeleted
// and logs the failed clearCurrent.
INSTANTIATE_TEST_SUITE_P(
    Replies, DeletionTest,
    testing::Values(
        AccountCase{"DuringAMeeting", true, true, Reply::ok, false, {}, 0, false,
                    {error("会议进行中，请先结束会议再注销账号")}, {}},
        AccountCase{"Declined", false, false, Reply::ok, false, {kDeletionQuestion}, 0, false, {}, {}},
        AccountCase{"Confirmed", false, true, Reply::ok, false, {kDeletionQuestion}, 1, true, {kDeleted},
                    lines({"INFO delete account requested"})},
        AccountCase{"Refused", false, true, Reply::coreError, false, {kDeletionQuestion}, 1, false, {error(kOffline)},
                    lines({"INFO delete account requested", "ERROR deleteAccount 失败"})},
        AccountCase{"Broken", false, true, Reply::otherError, false, {kDeletionQuestion}, 1, false,
                    {error("注销失败，请重试")},
                    lines({"INFO delete account requested", "ERROR deleteAccount 未预期异常: bridge gone"})},
        AccountCase{"RegistryUnwritable", false, true, Reply::ok, true, {kDeletionQuestion}, 1, false, {kDeleted},
                    lines({"INFO delete account requested", "ERROR clearCurrent 失败（注销后续）"})}),
    [](const testing::TestParamInfo<AccountCase>& row) { return std::string(row.param.name); });

// The core's logout takes the page away while its actions still run: they
// go on with what they hold and tell the host, which shows a word that
// outlives the page where the user is now.
TEST_F(SettingsPageControllerTest, ALogoutGoesOnAfterThePageHasGone)
{
    auto gate = std::make_shared<Gate>();
    // clearAuth is held until after the controller is gone, then fails with otherError.
    EXPECT_CALL(*m_accountPort, clearAuth()).WillOnce([gate] { return gated(gate, Reply::otherError); });
    m_host->yes = true;
    QCoro::Task<void> running = m_controller->logout();
    leave();
    gate->release();
    // The registry is still cleared exactly once after the page has gone.
    EXPECT_EQ(m_accounts->clearCurrentCalls, 1);
    EXPECT_FALSE(m_accounts->data.current.has_value());
    EXPECT_EQ(m_notices, std::vector<SettingsNotice>{error("登出失败，请重试")});
    EXPECT_EQ(m_log.lines(QStringLiteral("auth")), lines({"INFO logout", "ERROR clearAuth 未预期异常: bridge gone"}));
}

TEST_F(SettingsPageControllerTest, ADeletionGoesOnAfterThePageHasGoneAndStillSaysSo)
{
    auto gate = std::make_shared<Gate>();
    // deleteAccount is held until after the controller is gone, then succeeds.
    EXPECT_CALL(*m_accountPort, deleteAccount()).WillOnce([gate] { return gated(gate, Reply::ok); });
    m_host->yes = true;
    QCoro::Task<void> running = m_controller->deleteAccount();
    leave();
    gate->release();
    EXPECT_EQ(m_accounts->clearCurrentCalls, 1);
    // The deleted notice still reaches the host.
    EXPECT_EQ(m_notices, std::vector<SettingsNotice>{kDeleted});
    EXPECT_EQ(m_log.lines(QStringLiteral("auth")), lines({"INFO delete account requested"}));
}

TEST_F(SettingsPageControllerTest, AFlagRefusedAfterThePageHasGoneStillRollsBack)
{
    auto gate = std::make_shared<Gate>();
    // The refusal is held until the page has gone.
    EXPECT_CALL(*m_settingsPort, setCloudFeaturesEnabled(true)).WillOnce([gate](bool) {
        return gated(gate, Reply::coreError);
    });
    QCoro::Task<void> running = m_controller->toggleCloudFeatures(true);
    // The requested value is shown before the core answers.
    EXPECT_TRUE(m_holder->state().cloudFeaturesEnabled);
    leave();
    gate->release();
    // Rolled back even though the controller no longer exists.
    EXPECT_FALSE(m_holder->state().cloudFeaturesEnabled);
    EXPECT_EQ(m_notices, std::vector<SettingsNotice>{error("云端功能开关保存失败，功能仍处于关闭状态，请重试")});
}

TEST_F(SettingsPageControllerTest, WhatTheCoreAnswersTheTermsAndProxyReadsOfAGonePageIsOnlyLogged)
{
    auto saved = std::make_shared<Gate>();
    auto read = std::make_shared<Gate>();
    auto proxyRead = std::make_shared<Gate>();
    // A save that fails, a reread that fails and a proxy read that succeeds, all held at their
    // gates.
    ON_CALL(*m_settingsPort, setWorkBackground(_)).WillByDefault([saved](const QList<QString>&) {
        return gated(saved, Reply::coreError);
    });
    ON_CALL(*m_settingsPort, getWorkBackground()).WillByDefault([read] {
        return gatedValue<std::optional<QList<QString>>>(read, std::nullopt);
    });
    ON_CALL(*m_settingsPort, proxyConfigGet()).WillByDefault([proxyRead] {
        return gatedValue(proxyRead, std::optional(kProxy));
    });
    QCoro::Task<void> saving = m_controller->saveWorkTerms(kTerms);
    QCoro::Task<void> reloading = m_controller->reloadWorkTerms();
    QCoro::Task<void> proxying = m_controller->openNetworkProxy();
    // All three tasks are running when the page goes.
    leave();
    for (const std::shared_ptr<Gate>& gate : {saved, read, proxyRead})
        gate->release();
    // The failed save tells the user nothing and offers no retry.
    EXPECT_TRUE(m_notices.empty());
    EXPECT_TRUE(m_host->retries.empty());
    // Only the failed reread is logged. The failed save writes no settings line.
    EXPECT_EQ(m_log.lines(QStringLiteral("settings")), lines({"WARN retry getWorkBackground failed: NETWORK_ERROR"}));
}

} // namespace
} // namespace cf
