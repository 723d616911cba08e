// The core providers over a scripted port: the start-up flags, the login
// state, the update check and the per-account clean-ups.

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include <gmock/gmock.h>

#include "core/log_capture.h"
#include "core/port_override.h"
#include "core/providers/core_providers.h"
#include "core/providers/per_account_providers.h"
#include "core/ready_tasks.h"
#include "native/api_error.h"
#include "native/generated/mock_account_port.h"
#include "native/generated/mock_area_ports.h"
#include "native/generated/mock_settings_port.h"
#include "platform/async/stream.h"
#include "platform/completer.h"
#include "support/fake_clock.h"
#include "platform/state/provider_container.h"
#include "support/run_task.h"

namespace cf {
namespace {

using test::failing;
using test::LogCapture;
using test::ready;
using test::runTask;
using test::waitUntil;
using testing::ByMove;
using testing::Return;

// Keys that the settings port's configGet is asked for. onConfig and onConfigFailure script each
// key on its own, so a test can give the onboarded flag and the consent flag different outcomes.
const QString kOnboarded = QStringLiteral("onboarded");
const QString kConsentVersion = QStringLiteral("consent_version");

// Stand-ins for the features' per-account providers, one a rank: each build
// notes its rank.
std::vector<int> g_rebuilt;

// Each build of the returned provider appends its rank to g_rebuilt and yields that rank.
// g_rebuilt therefore records both which providers were rebuilt and in what order.
Provider<int> makeStandIn(const char* name, int rank)
{
    return Provider<int>(name, [rank](Ref) {
        g_rebuilt.push_back(rank);
        return rank;
    });
}

// Twelve providers with ranks 1 to 12, where the array index is the rank minus one. The
// registration table below relies on that mapping.
const Provider<int> standIns[] = {
    makeStandIn("standIn1", 1),  makeStandIn("standIn2", 2),   makeStandIn("standIn3", 3),
    makeStandIn("standIn4", 4),  makeStandIn("standIn5", 5),   makeStandIn("standIn6", 6),
    makeStandIn("standIn7", 7),  makeStandIn("standIn8", 8),   makeStandIn("standIn9", 9),
    makeStandIn("standIn10", 10), makeStandIn("standIn11", 11), makeStandIn("standIn12", 12),
};

// Registered out of order on purpose: the clean-ups go by rank.
const PerAccountRegistration registrations[] = {
    {PerAccountRank::todoList, standIns[11]},
    {PerAccountRank::meetingController, standIns[0]},
    {PerAccountRank::transcriptController, standIns[1]},
    {PerAccountRank::meetingsList, standIns[2]},
    {PerAccountRank::postMeetingController, standIns[3]},
    {PerAccountRank::postMeetingTranscriptController, standIns[4]},
    {PerAccountRank::transcriptEditController, standIns[5]},
    {PerAccountRank::speakersController, standIns[6]},
    {PerAccountRank::preMeetingForm, standIns[7]},
    {PerAccountRank::settingsController, standIns[8]},
    {PerAccountRank::ragQaConversations, standIns[9]},
    {PerAccountRank::qaTopics, standIns[10]},
};

const std::vector<int> kAllRanks{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};

// The fixture gives the container an already finished bootstrap and the mock area ports. Providers
// that await the bootstrap therefore go on at once, unless a test overrides apiBootstrapProvider
// again.
class CoreProvidersTest : public testing::Test {
protected:
    CoreProvidersTest()
    {
        // A finished bootstrap task keeps authInit and the update check from waiting. Tests that
        // need to control the timing replace it with a Completer or with a failing task.
        m_container.overrideWith(apiBootstrapProvider, [](Ref) { return ready(Unit{}); });
        test::usePort(m_container, m_port);
    }

    // WillRepeatedly is used because a key can be read more than once, for example at start-up and
    // again after a login. The captured value is handed back each time, and nullopt stands for an
    // absent key.
    void onConfig(const QString& key, std::optional<QString> value)
    {
        EXPECT_CALL(m_port->settings(), configGet(key)).WillRepeatedly([value](const QString&) { return ready(value); });
    }

    // Every read of this key fails with an ApiError. The tests below expect the providers to turn
    // that failure into false rather than pass it on.
    void onConfigFailure(const QString& key)
    {
        EXPECT_CALL(m_port->settings(), configGet(key)).WillRepeatedly([](const QString&) {
            return failing<std::optional<QString>>(ApiError(QStringLiteral("INTERNAL_ERROR"), QStringLiteral("db")));
        });
    }

    // Returns the lines captured under one tag, in the order they were written, each prefixed by
    // its level.
    std::vector<QString> linesOf(const char* tag) const { return m_log.lines(QString::fromLatin1(tag)); }

    // Declared first, so it is built before the container and torn down after it. That way it also
    // captures lines written while providers are built or disposed.
    LogCapture m_log;
    std::shared_ptr<MockAreaPorts> m_port = std::make_shared<MockAreaPorts>();
    // m_container is initialised from m_clock.clock(), so m_clock must stay declared above it.
    test::FakeClock m_clock;
    ProviderContainer m_container{m_clock.clock()};
};

// A container made without the fixture's port setup holds no api handle. Reading apiPortProvider
// therefore throws a ProviderStateError whose message names the provider.
TEST_F(CoreProvidersTest, ThePortNeedsAHeldHandle)
{
    ProviderContainer plain(m_clock.clock());
    try {
        // This read is expected to throw; reaching the FAIL line fails the test.
        plain.read(apiPortProvider);
        FAIL() << "no error";
    } catch (const ProviderStateError& error) {
        EXPECT_STREQ(error.what(), "apiPortProvider: bootstrap 未完成（apiHolderProvider=null）");
    }
}

// A stored login, onboarded "true" and consent version "1.3" set all three flags to true. authInit
// resolves to the stored login itself.
TEST_F(CoreProvidersTest, AuthInitSetsTheThreeFlagsFromTheStoredLogin)
{
    const AuthResult stored{QStringLiteral("token"), QStringLiteral("u"), 1};
    EXPECT_CALL(m_port->account(), loadPersistedAuth()).WillOnce(Return(ByMove(ready(std::optional<AuthResult>(stored)))));
    onConfig(kOnboarded, QStringLiteral("true"));
    onConfig(kConsentVersion, QStringLiteral("1.3"));

    // runTask drives authInit to completion. The flags are read only afterwards, because authInit
    // is what sets them.
    EXPECT_EQ(runTask(m_container.future(authInitProvider)), stored);

    EXPECT_EQ(m_container.read(authStateProvider), true);
    EXPECT_EQ(m_container.read(onboardedProvider), true);
    EXPECT_EQ(m_container.read(consentOkProvider), true);
    // The three info lines fix the order of the steps: the bootstrap is awaited, then the stored
    // login is loaded, then onboarded is read.
    EXPECT_THAT(linesOf("authInit"), testing::ElementsAre(QStringLiteral("INFO bootstrap future 已完成，调 loadPersistedAuth"),
                                                          QStringLiteral("INFO loadPersistedAuth 返回 auth=true"),
                                                          QStringLiteral("INFO onboarded 已读，authInit 完成")));
}

// The root shows the routed application once the login and onboarded flags
// are set; a consent flag still unset then held the router on its first
// page, the onboarding, which a returning user saw before the home page.
TEST_F(CoreProvidersTest, AtStartTheConsentFlagIsSetBeforeTheFlagsThatEndTheSplash)
{
    const AuthResult stored{QStringLiteral("token"), QStringLiteral("u"), 1};
    EXPECT_CALL(m_port->account(), loadPersistedAuth()).WillOnce(Return(ByMove(ready(std::optional<AuthResult>(stored)))));
    onConfig(kOnboarded, QStringLiteral("true"));
    onConfig(kConsentVersion, QStringLiteral("1.3"));
    // Gets one entry per change of either flag, holding the consent flag as it was at that moment.
    std::vector<std::optional<bool>> consentWhenSet;
    // Called when authState or onboarded changes, and reads consentOk right then. A nullopt entry
    // would mean consent was still unset when a flag that ends the splash was set.
    const auto record = [&](const auto&, const std::optional<bool>&) {
        consentWhenSet.push_back(m_container.read(consentOkProvider));
    };
    auto auth = m_container.listen(authStateProvider, ProviderListener<std::optional<bool>>(record));
    auto onboarded = m_container.listen(onboardedProvider, ProviderListener<std::optional<bool>>(record));

    runTask(m_container.future(authInitProvider));

    // Two changes, one for authState and one for onboarded, and both saw consent already true.
    EXPECT_THAT(consentWhenSet, testing::ElementsAre(std::optional<bool>(true), std::optional<bool>(true)));
}

TEST_F(CoreProvidersTest, FailedOrOtherFlagValuesCountAsNotSet)
{
    // No stored login yields false for authState and nullopt from authInit, not an error.
    EXPECT_CALL(m_port->account(), loadPersistedAuth()).WillOnce(Return(ByMove(ready(std::optional<AuthResult>()))));
    // A failed onboarded read counts as false, and a consent version of "1.2" also yields false,
    // where "1.3" yields true in the tests above.
    onConfigFailure(kOnboarded);
    onConfig(kConsentVersion, QStringLiteral("1.2"));

    EXPECT_EQ(runTask(m_container.future(authInitProvider)), std::nullopt);

    EXPECT_EQ(m_container.read(authStateProvider), false);
    EXPECT_EQ(m_container.read(onboardedProvider), false);
    EXPECT_EQ(m_container.read(consentOkProvider), false);
}

TEST_F(CoreProvidersTest, AFailedLoginCheckLeavesTheFlagsUnset)
{
    // If loadPersistedAuth throws, the ApiError leaves authInit and no flag is written. Both flags
    // stay nullopt instead of becoming false.
    EXPECT_CALL(m_port->account(), loadPersistedAuth())
        .WillRepeatedly([] { return failing<std::optional<AuthResult>>(ApiError(QStringLiteral("INTERNAL_ERROR"), QStringLiteral("x"))); });

    EXPECT_THROW(runTask(m_container.future(authInitProvider)), ApiError);
    EXPECT_EQ(m_container.read(authStateProvider), std::nullopt);
    EXPECT_EQ(m_container.read(onboardedProvider), std::nullopt);
}

TEST_F(CoreProvidersTest, TheLoginStateStreamOpensAfterTheBootstrapAndWarnsOnEachLoggedOutItem)
{
    // The Completer holds the bootstrap open, so the test can check that observeAuthState is not
    // called before the bootstrap completes.
    test::Completer<Unit> bootstrapped;
    m_container.overrideWith(apiBootstrapProvider, [&bootstrapped](Ref) { return bootstrapped.task(); });
    StreamController<AuthState> core;
    bool opened = false;
    EXPECT_CALL(m_port->account(), observeAuthState()).WillOnce([&] {
        opened = true;
        return core.stream();
    });
    std::vector<AuthState> seen;
    // Only settled values are recorded; loading states are skipped. seen therefore holds one entry
    // per item added to core.
    auto subscription = m_container.listen(authStateStreamProvider, [&](const auto&, const AsyncValue<AuthState>& next) {
        if (next.hasValue() && !next.isLoading())
            seen.push_back(next.value());
    });
    EXPECT_FALSE(opened);

    // Completing the bootstrap opens the stream before complete returns, as the next line checks.
    bootstrapped.complete(Unit{});
    EXPECT_TRUE(opened);
    core.add(AuthState{true});
    core.add(AuthState{false});
    // Items arrive asynchronously, so the test waits for both to be delivered before it adds more.
    ASSERT_TRUE(waitUntil([&] { return seen.size() == 2; }));
    core.add(AuthState{true});
    core.add(AuthState{false});
    ASSERT_TRUE(waitUntil([&] { return seen.size() == 4; }));

    // Each false item logs one warning, two in all, and true items log nothing under this tag.
    EXPECT_THAT(linesOf("auth"), testing::ElementsAre(QStringLiteral("WARN authState false (401 kicked out or logout)"),
                                                      QStringLiteral("WARN authState false (401 kicked out or logout)")));
}

TEST_F(CoreProvidersTest, BecomingLoggedInReadsBothFlagsAgain)
{
    onConfig(kOnboarded, QStringLiteral("true"));
    onConfig(kConsentVersion, QStringLiteral("1.3"));
    // Reading authStateReloadProvider makes the container build it before authState changes; the
    // re-read below depends on that.
    m_container.read(authStateReloadProvider);

    // A change of authState from nullopt to true re-reads both flags through configGet.
    m_container.set(authStateProvider, std::optional<bool>(true));

    EXPECT_EQ(m_container.read(onboardedProvider), true);
    EXPECT_EQ(m_container.read(consentOkProvider), true);

    // onboarded is cleared so that a re-read would show. Setting authState to true a second time
    // is a true-to-true change, which triggers nothing, so onboarded stays nullopt.
    m_container.set(onboardedProvider, std::optional<bool>());
    m_container.set(authStateProvider, std::optional<bool>(true));
    EXPECT_EQ(m_container.read(onboardedProvider), std::nullopt) << "true to true reads nothing";
}

TEST_F(CoreProvidersTest, AfterALoginTheFlagsAreInPlaceBeforeTheLoggedInFlag)
{
    onConfig(kOnboarded, QStringLiteral("true"));
    onConfig(kConsentVersion, QStringLiteral("1.3"));
    std::optional<bool> onboardedWhenLoggedIn;
    std::optional<bool> consentWhenLoggedIn;
    // Records both flags at the moment authState turns true. This shows that
    // refreshOnboardedAfterLogin writes them before it sets the logged-in flag.
    auto subscription = m_container.listen(authStateProvider, [&](const auto&, const std::optional<bool>& next) {
        if (next == true) {
            onboardedWhenLoggedIn = m_container.read(onboardedProvider);
            consentWhenLoggedIn = m_container.read(consentOkProvider);
        }
    });

    runTask(refreshOnboardedAfterLogin(m_container.ref()));

    EXPECT_EQ(onboardedWhenLoggedIn, true);
    EXPECT_EQ(consentWhenLoggedIn, true);
    // A successful re-read writes nothing under the auth tag.
    EXPECT_TRUE(linesOf("auth").empty());
}

TEST_F(CoreProvidersTest, AFailedRereadAfterLoginCountsAsNotOnboardedAndStillLogsIn)
{
    onConfigFailure(kOnboarded);
    onConfigFailure(kConsentVersion);

    // Both reads fail, yet the login still goes through. Each flag falls back to false, and each
    // failed key logs one warning, onboarded first and consent_version second.
    runTask(refreshOnboardedAfterLogin(m_container.ref()));

    EXPECT_EQ(m_container.read(onboardedProvider), false);
    EXPECT_EQ(m_container.read(consentOkProvider), false);
    EXPECT_EQ(m_container.read(authStateProvider), true);
    EXPECT_THAT(linesOf("auth"),
                testing::ElementsAre(QStringLiteral("WARN 登录重读 onboarded 失败，按未 onboard 兜底（将进 onboarding）"),
                                     QStringLiteral("WARN 登录重读 consent_version 失败，按未同意兜底（将重勾选政策）")));
}

TEST_F(CoreProvidersTest, ALogoutResetsEveryPerAccountProviderOnceAndAStartWithoutALoginResetsNone)
{
    // Listening to every provider keeps each one built and alive, so a reset shows up as a rebuild
    // in g_rebuilt.
    std::vector<ProviderSubscription> screens;
    for (const Provider<int>& standIn : standIns)
        screens.push_back(m_container.listen(standIn, [](const auto&, const int&) {}));
    // Builds the logout clean-up so that it reacts to later changes of authState. The clear on the
    // next line drops the ranks logged by the initial builds.
    m_container.read(authLogoutCleanupProvider);
    g_rebuilt.clear();

    // A change from nullopt to false is a start without a login, not a logout, so nothing is
    // rebuilt.
    m_container.set(authStateProvider, std::optional<bool>(false));
    EXPECT_TRUE(g_rebuilt.empty()) << "none to false is no logout";
    m_container.set(authStateProvider, std::optional<bool>(true));
    EXPECT_TRUE(g_rebuilt.empty());

    // A change from true to false is a logout: every registered provider is rebuilt exactly once,
    // in ascending rank.
    m_container.set(authStateProvider, std::optional<bool>(false));
    EXPECT_EQ(g_rebuilt, kAllRanks);

    g_rebuilt.clear();
    // authLoginCleanupProvider yields a callable. Calling it rebuilds all twelve providers in the
    // same rank order.
    m_container.read(authLoginCleanupProvider)();
    EXPECT_EQ(g_rebuilt, kAllRanks);
}

TEST_F(CoreProvidersTest, TheRanksAreTakenOnce)
{
    // qaTopics already has a registration above, so a second add for that rank throws
    // std::logic_error.
    EXPECT_THROW(PerAccountProviders::instance().add(PerAccountRank::qaTopics, standIns[0]), std::logic_error);
}

TEST_F(CoreProvidersTest, AFailedVersionCheckMeansNoUpdateWithOneWarning)
{
    EXPECT_CALL(m_port->account(), checkAppVersion()).WillOnce([] {
        return failing<AppVersionInfo>(ApiError(QStringLiteral("NETWORK_ERROR"), QStringLiteral("offline")));
    });

    // A failed version check resolves the update provider to nullopt instead of an error. It logs
    // one warning that uses describeErr's "CODE: message" form.
    EXPECT_EQ(runTask(m_container.future(appUpdateProvider)), std::nullopt);
    EXPECT_THAT(linesOf("update"),
                testing::ElementsAre(QStringLiteral("WARN 版本检查失败（视为无更新，不影响启动）: NETWORK_ERROR: offline")));
}

TEST_F(CoreProvidersTest, OnlySoftAndForcedDecisionsReachTheRoot)
{
    // The first scripted answer must resolve to nullopt. The second, reached only after
    // invalidation, must give a forced update for version 1.1.0, and neither answer may log a
    // warning.
    EXPECT_CALL(m_port->account(), checkAppVersion())
        .WillOnce(Return(ByMove(ready(AppVersionInfo{QStringLiteral("1.0.3"), QStringLiteral("1.0.0"), {}, {}}))))
        .WillOnce(Return(ByMove(ready(AppVersionInfo{QStringLiteral("1.1.0"), QStringLiteral("1.0.4"), QStringLiteral("n"), {}}))));

    EXPECT_EQ(runTask(m_container.future(appUpdateProvider)), std::nullopt);
    // Invalidation makes the next future rebuild the provider, which calls checkAppVersion again
    // and uses up the second WillOnce.
    m_container.invalidate(appUpdateProvider);
    const auto forced = runTask(m_container.future(appUpdateProvider));
    ASSERT_TRUE(forced);
    EXPECT_EQ(forced->kind, AppUpdateKind::forced);
    EXPECT_EQ(forced->version, QStringLiteral("1.1.0"));
    EXPECT_TRUE(linesOf("update").empty());
}

TEST_F(CoreProvidersTest, AFailedBootstrapMeansNoUpdateButAProgrammingErrorPassesOn)
{
    m_container.overrideWith(apiBootstrapProvider, [](Ref) {
        return failing<Unit>(ApiError(QStringLiteral("ALREADY_RUNNING"), QStringLiteral("x")));
    });
    // A bootstrap that fails with an ApiError is treated as no update and logs a warning.
    EXPECT_EQ(runTask(m_container.future(appUpdateProvider)), std::nullopt);
    EXPECT_THAT(linesOf("update"),
                testing::ElementsAre(QStringLiteral("WARN 版本检查未完成（fail-safe 视为无更新）: ALREADY_RUNNING: x")));

    // Drops the first warning so the next check sees only its own line.
    m_log.clear();
    m_container.overrideWith(apiBootstrapProvider, [](Ref) { return failing<Unit>(std::logic_error("bug")); });
    // Needed so the update provider rebuilds against the new bootstrap override. A
    // std::logic_error is not swallowed: it leaves the provider after a warning.
    m_container.invalidate(appUpdateProvider);
    EXPECT_THROW(runTask(m_container.future(appUpdateProvider)), std::logic_error);
    EXPECT_THAT(linesOf("update"), testing::ElementsAre(QStringLiteral("WARN 版本检查遭遇编程 Error（不吞，继续外达）: bug")));
}

TEST_F(CoreProvidersTest, ProxyConfigComesFromTheCore)
{
    const ProxyConfig config{ProxyMode::socks5, QStringLiteral("127.0.0.1"), 1080};
    EXPECT_CALL(m_port->settings(), proxyConfigGet()).WillOnce(Return(ByMove(ready(config))));
    // The provider resolves to exactly the config that proxyConfigGet returned.
    EXPECT_EQ(runTask(m_container.future(proxyConfigProvider)), config);
}

TEST(DescribeErr, NamesTheCodeOfAnApiError)
{
    // An ApiError is described as its code, a colon and its message. Any other exception is
    // described by its what() text alone.
    EXPECT_EQ(describeErr(std::make_exception_ptr(ApiError(QStringLiteral("NETWORK_ERROR"), QStringLiteral("离线")))),
              QStringLiteral("NETWORK_ERROR: 离线"));
    EXPECT_EQ(describeErr(std::make_exception_ptr(std::runtime_error("boom"))), QStringLiteral("boom"));
}

} // namespace
} // namespace cf
