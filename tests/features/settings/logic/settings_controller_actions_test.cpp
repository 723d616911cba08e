// The settings controller's actions over scripted settings and account
// ports: what each reply of the core becomes in the state, in the log and
// in what the user is told, and what the user is asked.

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
#include "features/settings/logic/scripted_settings_host.h"
#include "core/session/meeting_controller.h"
#include "features/settings/logic/account_service.h"
#include "features/settings/logic/settings_controller.h"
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
using test::ready;
using test::readyVoid;
using test::runTask;
using test::waitUntil;
using testing::_;
using Kind = SettingsNotice::Kind;

// The user-facing text expected for a core NETWORK_ERROR; several expected notices end with this
// text or consist of it alone.
const QString kOffline = QStringLiteral("网络连接失败，请检查网络后重试");

// How the core answers one call.
enum class Reply { ok, coreError, otherError };

// Every scripted core failure uses this one ApiError. Some expected log lines show it as
// "NETWORK_ERROR: offline", others as the code alone.
ApiError coreError()
{
    return ApiError(QStringLiteral("NETWORK_ERROR"), QStringLiteral("offline"));
}

// The core's answer to a boolean read. Reply::ok yields value. Reply::coreError fails with an
// ApiError. Reply::otherError fails with a plain std::runtime_error, whose what() text then
// appears alone in the expected log lines.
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

// The same three replies for calls that return nothing: ok completes, the other two fail with the
// same exceptions as flag.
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

// Decodes UTF-8 so that the Chinese literals in expected notices compare equal to the QStrings the
// controller builds.
SettingsNotice error(const char* text)
{
    return {Kind::error, QString::fromUtf8(text)};
}

SettingsNotice error(const QString& text)
{
    return {Kind::error, text};
}

// Expected log lines in the order they were written; an empty list means nothing was logged in
// that category.
std::vector<QString> lines(std::initializer_list<const char*> texts)
{
    std::vector<QString> out;
    for (const char* text : texts)
        out.push_back(QString::fromUtf8(text));
    return out;
}

// Real config, preferences, writer and service objects sit over mocked settings and account ports.
// NiceMock lets calls without an expectation pass silently and take the defaults set in the
// constructor.
class SettingsControllerActionsTest : public testing::Test {
protected:
    SettingsControllerActionsTest()
    {
        // configGet reads the fake store m_stored on each call, so a test can fill m_stored and
        // m_failingKeys after construction. A failing key fails with coreError, and a missing key
        // gives an empty optional.
        ON_CALL(*m_settingsPort, configGet(_)).WillByDefault([this](const QString& key) {
            if (m_failingKeys.count(key))
                return failing<std::optional<QString>>(coreError());
            const auto found = m_stored.find(key);
            return ready(found == m_stored.end() ? std::optional<QString>() : std::optional(found->second));
        });
        ON_CALL(*m_settingsPort, configSet(_, _)).WillByDefault([](const QString&, const QString&) {
            return readyVoid();
        });
        // All other reads answer off or empty and all writes succeed, so each test scripts only
        // the calls it is about.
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

    // notices() and answers() hand out the same host. answers() first sets the value every later
    // confirm resolves to.
    std::shared_ptr<SettingsHost> notices() { return m_host; }

    std::shared_ptr<SettingsHost> answers(bool yes)
    {
        m_host->yes = yes;
        return m_host;
    }

    // A current recording on the meeting controller counts as a meeting in progress for the logout
    // and deletion cases.
    void startMeeting(const QString& id)
    {
        m_meetings.controller(meetingControllerProvider)->setCurrentRecording(id);
    }

    // Loads into the fixture's host and drives the task to its end; an empty optional means the
    // load applied nothing.
    std::optional<SettingsLoadOutcome> load()
    {
        return runTask(m_controller->load(m_host));
    }

    // Captures log output; lines() filters it by category, such as "settings" or "auth".
    test::LogCapture m_log;
    std::shared_ptr<testing::NiceMock<MockSettingsPort>> m_settingsPort =
        std::make_shared<testing::NiceMock<MockSettingsPort>>();
    std::shared_ptr<testing::NiceMock<MockAccountPort>> m_accountPort =
        std::make_shared<testing::NiceMock<MockAccountPort>>();
    std::shared_ptr<test::FakeAccountsStore> m_accounts =
        std::make_shared<test::FakeAccountsStore>(AccountsRegistryData{QStringLiteral("u-1"), {}});
    // Members are initialised in declaration order, so this chain depends on it: the config needs
    // the settings port, the preferences need the config, the writer needs the preferences, and
    // the controller needs all of them.
    std::shared_ptr<const ConfigService> m_config = std::make_shared<ConfigService>(m_settingsPort);
    std::shared_ptr<PreferencesService> m_preferences = std::make_shared<PreferencesService>(m_config);
    std::shared_ptr<SettingsWriter> m_writer = std::make_shared<SettingsWriter>(m_preferences);
    // Holds only the meeting controller, which aborts nothing without a meeting.
    ProviderContainer m_meetings;
    // The controller shares m_writer with the test, so a test can wait on m_writer->isIdle() for
    // its background writes.
    std::shared_ptr<SettingsController> m_controller = std::make_shared<SettingsController>(SettingsServices{
        m_config,
        std::make_shared<const SettingsService>(m_settingsPort),
        std::make_shared<const AccountService>(m_accountPort, m_accounts),
        m_writer,
        m_meetings.controller(meetingControllerProvider),
        m_preferences,
    });
    // Empty by default, so every configGet returns no value unless a test stores one.
    std::map<QString, QString> m_stored;
    // Keys listed here fail on read even if m_stored holds them.
    std::set<QString> m_failingKeys;
    std::shared_ptr<test::ScriptedSettingsHost> m_host = std::make_shared<test::ScriptedSettingsHost>();
    // References into the host's recorded lists. They are declared after m_host, so m_host is
    // initialised before them, and they stay valid for the whole test.
    std::vector<SettingsNotice>& m_notices = m_host->notices;
    std::vector<SettingsQuestion>& m_questions = m_host->questions;
    std::vector<ProxyConfig>& m_proxies = m_host->proxies;
};

// The load: what the core holds, what the controller held before.
struct LoadCase {
    // Used by PrintTo and as the generated test name, so it must be a valid identifier.
    const char* name;
    std::map<QString, QString> stored;
    std::set<QString> failingKeys;
    // One reply each for the cloud flag, stats flag, proxy and work-term reads; all default to
    // success.
    Reply cloud = Reply::ok;
    Reply stats = Reply::ok;
    Reply proxy = Reply::ok;
    Reply terms = Reply::ok;
    // The full view state expected after the load; it is compared as a whole.
    SettingsViewState state;
    SettingsLoadOutcome outcome;
    std::vector<QString> settingsLog;
};

// Lets gtest print a failing row by its name instead of its raw bytes.
void PrintTo(const LoadCase& row, std::ostream* out)
{
    *out << row.name;
}

// Starts from a default-built state and applies one change. Captureless lambdas convert to this
// function pointer, which keeps the table rows short.
SettingsViewState stateWith(void (*change)(SettingsViewState&))
{
    SettingsViewState state;
    change(state);
    return state;
}

const ProxyConfig kProxy{ProxyMode::http, QStringLiteral("10.0.0.2"), 3128};
// The work-term list getWorkBackground returns on success; a successful load passes it through in
// the outcome.
const QList<QString> kTerms{QStringLiteral("OKR")};
const SettingsNotice kLoadFailed = error("设置加载失败，显示为默认值");

class SettingsLoadTest : public SettingsControllerActionsTest, public testing::WithParamInterface<LoadCase> {};

TEST_P(SettingsLoadTest, RepliesBecomeStateAndNotice)
{
    const LoadCase& row = GetParam();
    m_stored = row.stored;
    m_failingKeys = row.failingKeys;
    // A value that a failed read must leave alone.
    m_controller->set(settings::closeBehavior, CloseBehavior::exit);
    // row is captured by reference. It refers to the test parameter, which outlives the test body
    // and so every call to these lambdas.
    ON_CALL(*m_settingsPort, cloudFeaturesEnabled()).WillByDefault([&row] { return flag(row.cloud, true); });
    ON_CALL(*m_settingsPort, statsEnabled()).WillByDefault([&row] { return flag(row.stats, true); });
    ON_CALL(*m_settingsPort, proxyConfigGet()).WillByDefault([&row] {
        return row.proxy == Reply::ok ? ready(kProxy) : failing<ProxyConfig>(coreError());
    });
    ON_CALL(*m_settingsPort, getWorkBackground()).WillByDefault([&row] {
        return row.terms == Reply::ok ? ready(std::optional<QList<QString>>(kTerms))
                                      : failing<std::optional<QList<QString>>>(coreError());
    });

    const std::optional<SettingsLoadOutcome> outcome = load();

    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(*outcome, row.outcome);
    EXPECT_EQ(m_controller->state(), row.state) << m_controller->state().toString().toStdString();
    // A successful proxy read hands exactly one config to the host; a failed read hands none.
    EXPECT_EQ(m_proxies.size(), row.proxy == Reply::ok ? 1u : 0u);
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
                     s.autoPauseMinutes = 5;
                     s.closeBehavior = CloseBehavior::tray;
                     s.asrLanguage = AsrLanguage::yueEn;
                     // Both flags come from flag(ok, true), so successful reads show them on; a
                     // failed read leaves the default off.
                     s.cloudFeaturesEnabled = true;
                     s.statsEnabled = true;
                 }),
                 SettingsLoadOutcome{kTerms, false, {}},
                 {}},
        LoadCase{"AFailedKeyKeepsTheHeldValue",
                 {{"close_behavior", "tray"}},
                 {QStringLiteral("close_behavior")},
                 Reply::ok,
                 Reply::ok,
                 Reply::ok,
                 Reply::ok,
                 stateWith([](SettingsViewState& s) {
                     // Store holds tray but its read fails: state keeps exit, the outcome carries
                     // kLoadFailed, and nothing is logged under settings for a key read.
                     s.closeBehavior = CloseBehavior::exit;
                     s.cloudFeaturesEnabled = true;
                     s.statsEnabled = true;
                 }),
                 SettingsLoadOutcome{kTerms, false, kLoadFailed},
                 {}},
        LoadCase{"CloudFlagRefused",
                 {},
                 {},
                 Reply::coreError,
                 Reply::ok,
                 Reply::ok,
                 Reply::ok,
                 stateWith([](SettingsViewState& s) {
                     // Only the cloud read fails: cloud stays off, stats is on, the load-failed
                     // notice is given, and an ERROR line carries the code and message.
                     s.closeBehavior = CloseBehavior::exit;
                     s.statsEnabled = true;
                 }),
                 SettingsLoadOutcome{kTerms, false, kLoadFailed},
                 lines({"ERROR cloudFeaturesEnabled 读取失败: NETWORK_ERROR: offline"})},
        LoadCase{"StatsFlagBroken",
                 {},
                 {},
                 Reply::ok,
                 Reply::otherError,
                 Reply::ok,
                 Reply::ok,
                 stateWith([](SettingsViewState& s) {
                     // A non-ApiError failure is logged by its what() text alone, yet gives the
                     // same notice as a core error.
                     s.closeBehavior = CloseBehavior::exit;
                     s.cloudFeaturesEnabled = true;
                 }),
                 SettingsLoadOutcome{kTerms, false, kLoadFailed},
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
                     // A failed proxy read gives no notice, only a WARN line; the state and
                     // outcome match full success.
                     s.closeBehavior = CloseBehavior::exit;
                     s.cloudFeaturesEnabled = true;
                     s.statsEnabled = true;
                 }),
                 SettingsLoadOutcome{kTerms, false, {}},
                 lines({"WARN proxyConfigGet 读取失败: NETWORK_ERROR: offline"})},
        LoadCase{"TermsUnread",
                 {},
                 {},
                 Reply::ok,
                 Reply::ok,
                 Reply::ok,
                 Reply::coreError,
                 stateWith([](SettingsViewState& s) {
                     // A failed terms read gives an outcome with no terms and its flag set, plus
                     // the load-failed notice, with nothing logged under settings.
                     s.closeBehavior = CloseBehavior::exit;
                     s.cloudFeaturesEnabled = true;
                     s.statsEnabled = true;
                 }),
                 SettingsLoadOutcome{{}, true, kLoadFailed},
                 {}}),
    [](const testing::TestParamInfo<LoadCase>& row) { return std::string(row.param.name); });

TEST_F(SettingsControllerActionsTest, ALoadForAPageThatHasGoneAppliesNothing)
{
    m_stored = {{"noteStyle", "detailed"}};
    // A host that is no longer shown makes load return nullopt and apply nothing, even though the
    // store differs from the defaults.
    m_host->shown = false;
    const std::optional<SettingsLoadOutcome> outcome = runTask(m_controller->load(m_host));
    EXPECT_EQ(outcome, std::nullopt);
    EXPECT_EQ(m_controller->state(), kDefaultSettingsViewState);
}

TEST_F(SettingsControllerActionsTest, AFailedWriteIsReportedForItsKeyAndKeepsTheNewValue)
{
    // The write of this key fails once.
    EXPECT_CALL(*m_settingsPort, configSet(QStringLiteral("close_behavior"), QStringLiteral("exit")))
        .WillOnce([](const QString&, const QString&) { return failingVoid(coreError()); });
    m_controller->set(settings::closeBehavior, CloseBehavior::exit);
    // persist writes through the SettingsWriter in the background, so the checks wait until the
    // writer is idle. The in-memory value stays exit after the failure. The notice appends
    // kOffline to a fixed prefix, and the log line names the key and only the error code.
    m_controller->persist(settings::closeBehavior, notices());
    ASSERT_TRUE(waitUntil([&] { return m_writer->isIdle(); }));
    EXPECT_EQ(m_notices, std::vector<SettingsNotice>{error(QStringLiteral("设置保存失败，重启后可能回退：") + kOffline)});
    EXPECT_EQ(m_controller->state().closeBehavior, CloseBehavior::exit);
    EXPECT_EQ(m_log.lines(QStringLiteral("settings")), lines({"WARN persist close_behavior failed: NETWORK_ERROR"}));
}

struct CloudToggleCase {
    const char* name;
    bool requested;
    Reply reply;
    bool shown;
    std::vector<SettingsNotice> notices;
    std::vector<QString> settingsLog;
};

void PrintTo(const CloudToggleCase& row, std::ostream* out)
{
    *out << row.name;
}

class CloudToggleTest : public SettingsControllerActionsTest, public testing::WithParamInterface<CloudToggleCase> {};

// Each row starts from the opposite of the requested value. Success shows the requested value. A
// failure shows the opposite again without reading the core back: OnRefused requests true, is
// refused and shows false.
TEST_P(CloudToggleTest, AFailureRollsBackToTheOpposite)
{
    const CloudToggleCase& row = GetParam();
    m_controller->setCloudFeaturesEnabled(!row.requested);
    EXPECT_CALL(*m_settingsPort, setCloudFeaturesEnabled(row.requested)).WillOnce([&row](bool) {
        return done(row.reply);
    });
    runTask(m_controller->toggleCloudFeatures(row.requested, notices()));
    EXPECT_EQ(m_controller->state().cloudFeaturesEnabled, row.shown);
    EXPECT_EQ(m_notices, row.notices);
    EXPECT_EQ(m_log.lines(QStringLiteral("settings")), row.settingsLog);
}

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
    bool reported;
    bool shown;
    std::vector<SettingsNotice> notices;
    std::vector<QString> settingsLog;
};

void PrintTo(const StatsToggleCase& row, std::ostream* out)
{
    *out << row.name;
}

class StatsToggleTest : public SettingsControllerActionsTest, public testing::WithParamInterface<StatsToggleCase> {};

// After a failed write, the controller reads statsEnabled once and shows what the core reports. If
// that read fails too, it falls back to the opposite of the request. For example,
// OffBrokenReadBackFails requests false, the write throws, the read fails, so the state shows true
// and two ERROR lines are logged.
TEST_P(StatsToggleTest, AFailureTakesWhatTheCoreReports)
{
    const StatsToggleCase& row = GetParam();
    m_controller->setStatsEnabled(!row.requested);
    EXPECT_CALL(*m_settingsPort, setStatsEnabled(row.requested)).WillOnce([&row](bool) { return done(row.reply); });
    ON_CALL(*m_settingsPort, statsEnabled()).WillByDefault([&row] { return flag(row.readBack, row.reported); });
    // Times(0) on success proves no read-back happens when the write went through.
    EXPECT_CALL(*m_settingsPort, statsEnabled()).Times(row.reply == Reply::ok ? 0 : 1);
    runTask(m_controller->toggleStats(row.requested, notices()));
    EXPECT_EQ(m_controller->state().statsEnabled, row.shown);
    EXPECT_EQ(m_notices, row.notices);
    EXPECT_EQ(m_log.lines(QStringLiteral("settings")), row.settingsLog);
}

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

TEST_F(SettingsControllerActionsTest, TheWorkTermsSavedOrNotSayWhatHappened)
{
    // Two WillOnce actions script consecutive calls: the first save fails and the second succeeds.
    EXPECT_CALL(*m_settingsPort, setWorkBackground(kTerms))
        .WillOnce([](const QList<QString>&) { return failingVoid(coreError()); })
        .WillOnce([](const QList<QString>&) { return readyVoid(); });
    // saveWorkTerms returns its notice to the caller instead of passing it to a host. The failure
    // text wraps kOffline between a prefix and a suffix.
    EXPECT_EQ(runTask(m_controller->saveWorkTerms(kTerms)),
              error(QStringLiteral("保存失败：") + kOffline + QStringLiteral("（本次更改未保存）")));
    EXPECT_EQ(runTask(m_controller->saveWorkTerms(kTerms)),
              (SettingsNotice{Kind::success, QStringLiteral("已保存，下一场会议生效")}));
}

TEST_F(SettingsControllerActionsTest, TheWorkTermsReadAgainGiveTheListOrTheNotice)
{
    // First read fails; second returns an empty optional.
    EXPECT_CALL(*m_settingsPort, getWorkBackground())
        .WillOnce([] { return failing<std::optional<QList<QString>>>(coreError()); })
        .WillOnce([] { return ready(std::optional<QList<QString>>()); });
    // A failed reread gives no list plus an error notice and a WARN line with only the code. An
    // empty optional from the core becomes an empty list with no notice.
    EXPECT_EQ(runTask(m_controller->reloadWorkTerms()),
              (SettingsTermsReload{std::nullopt, error("术语加载失败，请重试")}));
    EXPECT_EQ(m_log.lines(QStringLiteral("settings")), lines({"WARN retry getWorkBackground failed: NETWORK_ERROR"}));
    EXPECT_EQ(runTask(m_controller->reloadWorkTerms()), (SettingsTermsReload{QList<QString>{}, {}}));
}

TEST_F(SettingsControllerActionsTest, TheProxyReadAgainIsLoggedWhenItFails)
{
    EXPECT_CALL(*m_settingsPort, proxyConfigGet())
        .WillOnce([] { return failing<ProxyConfig>(coreError()); })
        .WillOnce([] { return ready(kProxy); });
    // A failed proxy reread returns nullopt and logs a WARN line with code and message; the next
    // successful call returns the config itself.
    EXPECT_EQ(runTask(m_controller->reloadProxyConfig()), std::nullopt);
    EXPECT_EQ(m_log.lines(QStringLiteral("settings")), lines({"WARN proxyConfigGet 重读失败: NETWORK_ERROR: offline"}));
    EXPECT_EQ(runTask(m_controller->reloadProxyConfig()), kProxy);
}

TEST_F(SettingsControllerActionsTest, AnAnonymousIdResetWithoutTheCoreStillSucceeds)
{
    // No account or settings port call is scripted for this action, yet it reports success to the
    // host.
    runTask(m_controller->resetAnonId(notices()));
    EXPECT_EQ(m_notices, (std::vector<SettingsNotice>{{Kind::success, QStringLiteral("已重置匿名统计标识")}}));
}

// confirm must receive exactly these questions, compared field by field. A meeting in progress
// swaps the logout question for kForcedLogoutQuestion, which keeps the same cancel string.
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
    // Whether a recording is current before the action.
    bool meeting;
    // What the host's confirm resolves to.
    bool confirmed;
    Reply reply;
    // Makes the fake registry fail to clear the current account.
    bool registryFails;
    std::vector<SettingsQuestion> questions;
    // Exact number of calls to the core's clearAuth or deleteAccount.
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

class AccountActionTest : public SettingsControllerActionsTest, public testing::WithParamInterface<AccountCase> {
protected:
    // Sets up the meeting and registry failure before the action runs; the port's reply is
    // scripted by each test.
    void arrange(const AccountCase& row)
    {
        if (row.meeting)
            startMeeting(QStringLiteral("m7"));
        m_accounts->failClearCurrent = row.registryFails;
    }

    // Account actions log under "auth", not "settings".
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
    ON_CALL(*m_accountPort, clearAuth()).WillByDefault([&row] { return done(row.reply); });
    // Times(0) on declined rows proves the core is never called without a yes.
    EXPECT_CALL(*m_accountPort, clearAuth()).Times(row.coreCalls);
    // Once confirmed, the account is forgotten whatever the core replies: Refused and Broken both
    // end forgotten, each with its own notice. Only RegistryUnwritable keeps it, and it logs an
    // ERROR without telling the user.
    runTask(m_controller->logout(answers(row.confirmed)));
    expectOutcome(row);
}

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

// Unlike logout, only a deletion the core completed forgets the account. A meeting in progress is
// refused before any question is asked.
TEST_P(DeletionTest, OnlyADeletionTheCoreDidForgetsTheAccount)
{
    const AccountCase& row = GetParam();
    arrange(row);
    ON_CALL(*m_accountPort, deleteAccount()).WillByDefault([&row] { return done(row.reply); });
    EXPECT_CALL(*m_accountPort, deleteAccount()).Times(row.coreCalls);
    runTask(m_controller->deleteAccount(answers(row.confirmed)));
    expectOutcome(row);
}

// Shown beyond the settings page, on the login page the deletion ends on.
const SettingsNotice kDeleted{Kind::success, QStringLiteral("账号已注销"), true};

// RegistryUnwritable still shows kDeleted, because the core did delete the account. The account
// stays in the registry, and an ERROR line is logged.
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

} // namespace
} // namespace cf
