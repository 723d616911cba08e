// The root's choice of screen: pending, "ALREADY_RUNNING", other failures,
// retries, the splash's time-out, the login-state stream and the update
// prompt.

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include "app/root/confera_app.h"
#include "app/router/app_router.h"
#include "app/router/router_view.h"
#include "core/meetings/meetings_list_controller.h"
#include "core/providers/bootstrap.h"
#include "core/providers/core_providers.h"
#include "core/ready_tasks.h"
#include "core/session/root_notice.h"
#include "core/update/app_update.h"
#include "native/api_error.h"
#include "native/generated/user_texts.h"
#include "platform/async/stream.h"
#include "platform/completer.h"
#include "support/fake_clock.h"
#include "platform/state/provider_container.h"
#include "support/run_task.h"
#include "ui/widgets/app_snack_bar.h"

namespace cf {
namespace {

using namespace std::chrono_literals;
using test::Completer;
using test::FakeClock;
using test::ready;
using test::spinFor;
using test::waitUntil;

// Overrides every provider the root reads at start, so each test sets the bootstrap's outcome, the
// login read, the auth stream and the update decision itself.
class ConferaAppTest : public testing::Test {
protected:
    ConferaAppTest()
    {
        m_container.overrideWith(freshDataFolderProvider, [this](Ref) { return m_fresh; });
        // Each run reads m_failWith and m_bootstrap afresh, so a test can swap either between
        // runs.
        m_container.overrideWith(apiBootstrapProvider, [this](Ref) {
            ++m_bootstrapRuns;
            // A new exception each run, as a real failing bootstrap raises.
            if (m_failWith)
                return test::failing<Unit>(*m_failWith);
            // With no failure set, every run returns the shared completer's task, which the test
            // settles.
            return m_bootstrap->task();
        });
        m_container.overrideWith(authInitProvider, [this](Ref) {
            // Without a completer the stored login reads at once as none.
            if (m_authInit)
                return m_authInit->task();
            return ready(std::optional<AuthResult>());
        });
        m_container.overrideWith(authStateReloadProvider, [](Ref) { return Unit{}; });
        m_container.overrideWith(authStateStreamProvider, [this](Ref) { return m_authStream.stream(); });
        // A ready task with whatever m_update holds at the moment of the read.
        m_container.overrideWith(appUpdateProvider, [this](Ref) { return ready(m_update); });
        // The home page the routed application lands on reads the meetings
        // list, which otherwise needs the core.
        m_container.overrideWith(meetingsListProvider, [](Ref) {
            return std::make_shared<MeetingsListController>(
                MeetingsListController::ListMeetings([]() -> QCoro::Task<Result<QList<Meeting>>> {
                    co_return Result<QList<Meeting>>(Success<QList<Meeting>>(QList<Meeting>{}));
                }));
        });
    }

    // The hooks record exits and update prompts instead of acting, and set the splash time-out to
    // 50 ms so time-out tests end fast; awaitCore, empty by default, is called during
    // construction.
    std::unique_ptr<ConferaApp> makeApp(std::function<void()> awaitCore = {})
    {
        ConferaAppHooks hooks;
        hooks.awaitCore = std::move(awaitCore);
        hooks.hardExit = [this](const QString& reason) { m_exits.push_back(reason); };
        hooks.splashTimeout = 50ms;
        hooks.showUpdateDialog = [this](QWidget*, const AppUpdateDecision& decision, std::function<void()>) {
            m_prompts.push_back(decision);
        };
        return std::make_unique<ConferaApp>(m_container, nullptr, hooks);
    }

    // A nullopt leaves that flag unknown, which keeps the splash.
    void setFlags(std::optional<bool> authed, std::optional<bool> onboarded, std::optional<bool> consent)
    {
        m_container.set(consentOkProvider, consent);
        m_container.set(onboardedProvider, onboarded);
        m_container.set(authStateProvider, authed);
    }

    // The bootstrap's automatic retries run only when the test moves it.
    FakeClock m_clock;
    // Declared after m_clock, so the clock exists when the container is built from it.
    ProviderContainer m_container{m_clock.clock()};
    // Replaced with a new completer before a retry, since a settled one cannot settle again.
    std::shared_ptr<Completer<Unit>> m_bootstrap = std::make_shared<Completer<Unit>>();
    std::optional<ApiError> m_failWith;
    int m_bootstrapRuns = 0;
    // A data folder that has been set up before, unless a test says not.
    bool m_fresh = false;
    // The stored login's read; none: read at once.
    std::shared_ptr<Completer<std::optional<AuthResult>>> m_authInit;
    StreamController<AuthState> m_authStream;
    std::optional<AppUpdateDecision> m_update;
    // Reasons passed to hardExit, in order.
    std::vector<QString> m_exits;
    std::vector<AppUpdateDecision> m_prompts;
};

// Neither a finished bootstrap alone nor flags with onboarded unknown leave the splash.
TEST_F(ConferaAppTest, PendingBootstrapOrUnsetFlagsShowTheSplash)
{
    auto app = makeApp();
    EXPECT_EQ(app->screen(), ConferaApp::Screen::splash);
    m_bootstrap->complete(Unit{});
    spinFor(5ms);
    EXPECT_EQ(app->screen(), ConferaApp::Screen::splash);
    setFlags(true, std::nullopt, true);
    EXPECT_EQ(app->screen(), ConferaApp::Screen::splash);
}

TEST_F(ConferaAppTest, AlreadyRunningNeverShowsTheErrorPageAndExits)
{
    auto app = makeApp();
    // ALREADY_RUNNING leads to its own screen and one hard exit with reason "already_running".
    m_bootstrap->fail(std::make_exception_ptr(ApiError(QStringLiteral("ALREADY_RUNNING"), QStringLiteral("locked"))));
    ASSERT_TRUE(waitUntil([&] { return app->screen() == ConferaApp::Screen::alreadyRunning; }));
    ASSERT_TRUE(waitUntil([&] { return !m_exits.empty(); }));
    EXPECT_EQ(m_exits, std::vector<QString>{QStringLiteral("already_running")});

    // The process is on its way out: the bootstrap is not run again.
    m_clock.advance(60s);
    // After 60 s on the fake clock there is still one run and no timer pending.
    EXPECT_EQ(m_bootstrapRuns, 1);
    EXPECT_EQ(m_clock.pending(), 0u);
    EXPECT_EQ(app->screen(), ConferaApp::Screen::alreadyRunning);
}

TEST_F(ConferaAppTest, TheErrorPageStaysWhileAutomaticRetriesFailTheSameWay)
{
    m_failWith = ApiError(QStringLiteral("DB_ERROR"), QStringLiteral("无法打开"));
    auto app = makeApp();
    ASSERT_TRUE(waitUntil([&] { return app->screen() == ConferaApp::Screen::bootstrapError; }));
    QPointer<QWidget> page = app->currentScreen();
    const auto errorText = [&] {
        return app->currentScreen()->findChild<QLabel*>(QStringLiteral("bootstrap-error-text"))->text();
    };

    // The automatic retries wait 200, 400 and 800 ms, doubling each time; with the first run that
    // makes 4 runs, and the same failure keeps the very same page widget.
    for (const auto delay : {200ms, 400ms, 800ms})
        m_clock.advance(delay);
    EXPECT_EQ(m_bootstrapRuns, 4) << "the first run and three automatic retries";
    EXPECT_EQ(app->currentScreen(), page.data());

    m_failWith = ApiError(QStringLiteral("DB_ERROR"), QStringLiteral("磁盘已满"));
    // The next retry is due 1600 ms later; a new message builds a new page.
    m_clock.advance(1600ms);
    EXPECT_EQ(m_bootstrapRuns, 5);
    EXPECT_NE(app->currentScreen(), page.data()) << "a different failure shows anew";
    EXPECT_EQ(errorText(), QStringLiteral("DB_ERROR\n磁盘已满"));

    page = app->currentScreen();
    // A user retry runs the bootstrap at once and rebuilds the page even when the failure text is
    // the same.
    page->findChild<QPushButton*>(QStringLiteral("bootstrap-error-retry"))->click();
    EXPECT_EQ(m_bootstrapRuns, 6);
    EXPECT_NE(app->currentScreen(), page.data()) << "the end of a retry the user asked for shows anew";
    EXPECT_EQ(errorText(), QStringLiteral("DB_ERROR\n磁盘已满"));
    EXPECT_EQ(app->screen(), ConferaApp::Screen::bootstrapError);
}

TEST_F(ConferaAppTest, OtherFailuresShowCodeAndMessageAndRetryRunsTheBootstrapAgain)
{
    auto app = makeApp();
    m_bootstrap->fail(std::make_exception_ptr(ApiError(QStringLiteral("DB_ERROR"), QStringLiteral("无法打开"))));
    ASSERT_TRUE(waitUntil([&] { return app->screen() == ConferaApp::Screen::bootstrapError; }));
    auto* text = app->findChild<QLabel*>(QStringLiteral("bootstrap-error-text"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), QStringLiteral("DB_ERROR\n无法打开"));

    // A fresh completer, since the first one already failed.
    m_bootstrap = std::make_shared<Completer<Unit>>();
    const int runs = m_bootstrapRuns;
    app->findChild<QPushButton*>(QStringLiteral("bootstrap-error-retry"))->click();
    // The click runs the bootstrap synchronously, adding exactly one run before it returns.
    EXPECT_EQ(m_bootstrapRuns, runs + 1);
    // The error page stays until the new attempt ends.
    EXPECT_EQ(app->screen(), ConferaApp::Screen::bootstrapError);
    m_bootstrap->complete(Unit{});
    // Success with no flags set leads to the splash, and nothing exits.
    ASSERT_TRUE(waitUntil([&] { return app->screen() == ConferaApp::Screen::splash; }));
    EXPECT_TRUE(m_exits.empty());
}

TEST_F(ConferaAppTest, AFailureThatIsNoApiErrorShowsItsTextForm)
{
    // A failure that is not an ApiError shows what() alone.
    EXPECT_EQ(bootstrapFailureText(std::make_exception_ptr(std::runtime_error("disk full"))),
              QStringLiteral("disk full"));
}

// One case: a name for the test's label, a maker for the exception, and the expected text.
struct FailureTextCase {
    const char* name;
    std::function<std::exception_ptr()> error;
    const char* text;
};

// Prints only the name, so a failing case names itself in the output.
void PrintTo(const FailureTextCase& c, std::ostream* out)
{
    *out << c.name;
}

class BootstrapFailureTextTest : public testing::TestWithParam<FailureTextCase> {};

// The core's error shows the code it sent, a known one or not, over its
// message.
TEST_P(BootstrapFailureTextTest, ShowsTheWireCodeOverTheMessage)
{
    EXPECT_EQ(bootstrapFailureText(GetParam().error()), QString::fromUtf8(GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(
    Failures, BootstrapFailureTextTest,
    testing::Values(
        FailureTextCase{"knownCode",
                        [] { return std::make_exception_ptr(ApiError(QStringLiteral("VAULT_LOCKED"), QStringLiteral("密钥不可用"))); },
                        "VAULT_LOCKED\n密钥不可用"},
        FailureTextCase{"unknownCode",
                        [] { return std::make_exception_ptr(ApiError(QStringLiteral("DISK_GONE"), QStringLiteral("no disk"))); },
                        "DISK_GONE\nno disk"},
        FailureTextCase{"none", [] { return std::exception_ptr(); }, ""}),
    [](const testing::TestParamInfo<FailureTextCase>& row) { return std::string(row.param.name); });

TEST_F(ConferaAppTest, TheSplashOffersRetryOnlyAfterTheTimeOutAndRestartsIt)
{
    // The retry stays hidden until the 50 ms time-out; a click reruns the bootstrap, clears the
    // time-out and hides the button until it times out again.
    auto app = makeApp();
    auto* splash = qobject_cast<SplashPage*>(app->currentScreen());
    ASSERT_NE(splash, nullptr);
    auto* retry = splash->findChild<QPushButton*>(QStringLiteral("splash-retry"));
    EXPECT_TRUE(retry->isHidden());
    ASSERT_TRUE(waitUntil([&] { return splash->timedOut(); }));
    EXPECT_FALSE(retry->isHidden());

    const int runs = m_bootstrapRuns;
    retry->click();
    EXPECT_EQ(m_bootstrapRuns, runs + 1);
    EXPECT_FALSE(splash->timedOut());
    EXPECT_TRUE(retry->isHidden());
    ASSERT_TRUE(waitUntil([&] { return splash->timedOut(); }));
}

TEST_F(ConferaAppTest, ReadyShowsTheRoutedApplicationAndALoggedOutItemSendsToLogin)
{
    auto app = makeApp();
    m_bootstrap->complete(Unit{});
    setFlags(true, true, true);
    // Bootstrap done and all three flags true lead to the routed application at /home.
    ASSERT_TRUE(waitUntil([&] { return app->screen() == ConferaApp::Screen::routed; }));
    const std::shared_ptr<Router> router = m_container.read(appRouterProvider);
    EXPECT_EQ(router->current().location, QStringLiteral("/home"));

    // A true item keeps the flag true; a false item sets it false and sends the router to /auth
    // while the routed screen stays.
    m_authStream.add(AuthState{true});
    spinFor(5ms);
    EXPECT_EQ(m_container.read(authStateProvider), std::optional<bool>(true));
    m_authStream.add(AuthState{false});
    ASSERT_TRUE(waitUntil([&] { return m_container.read(authStateProvider) == std::optional<bool>(false); }));
    EXPECT_EQ(router->current().location, QStringLiteral("/auth"));
    EXPECT_EQ(app->screen(), ConferaApp::Screen::routed);
}

// The root's notice is a brief bar, except the word that the latest changes
// could not be read: it names the copy the user has to find again, so it
// stays until the user closes it.
TEST_F(ConferaAppTest, TheNoticeOfUnreadChangesStaysUntilTheUserClosesIt)
{
    auto app = makeApp();
    m_bootstrap->complete(Unit{});
    setFlags(true, true, true);
    ASSERT_TRUE(waitUntil([&] { return app->screen() == ConferaApp::Screen::routed; }));
    const RootInfoNotice notice = m_container.read(rootInfoNoticeProvider);
    AppSnackBarHost* host = AppSnackBarHost::of(app->routerView());
    ASSERT_TRUE(host);

    // An ordinary notice is accepted and shows a bar that is not persistent.
    ASSERT_TRUE(notice(QStringLiteral("已达到单场会议时长上限")));
    ASSERT_TRUE(host->currentSnackBar());
    EXPECT_FALSE(host->currentSnackBar()->isPersistent());
    host->clearSnackBars();

    // A notice starting with the database-changes-unread text shows a persistent bar carrying the
    // message unchanged.
    const QString unread = QString::fromUtf8(user_texts::databaseChangesUnread)
                           + QStringLiteral("：……已另存为 /data/user/confera.db.damaged-20260101-090000 和 …-wal");
    ASSERT_TRUE(notice(unread));
    ASSERT_TRUE(waitUntil([&] { return host->currentSnackBar() != nullptr; }));
    EXPECT_TRUE(host->currentSnackBar()->isPersistent());
    EXPECT_EQ(host->currentSnackBar()->message(), unread);
    host->clearSnackBars();
}

// A data folder never set up can only lead to the first-run intro; it shows
// at once while the core opens, and stays the same page once the flags
// arrive.
TEST_F(ConferaAppTest, AFreshDataFolderShowsTheIntroWhileTheCoreOpens)
{
    m_fresh = true;
    m_authInit = std::make_shared<Completer<std::optional<AuthResult>>>();
    auto app = makeApp();
    // A fresh folder routes to /onboarding during construction, before the bootstrap ends, without
    // any splash page.
    ASSERT_EQ(app->screen(), ConferaApp::Screen::routed);
    EXPECT_EQ(m_container.read(appRouterProvider)->current().location, QStringLiteral("/onboarding"));
    const QPointer<QWidget> intro = app->findChild<QWidget*>(QStringLiteral("onboarding-intro"));
    ASSERT_NE(intro, nullptr);
    EXPECT_EQ(app->findChild<QWidget*>(QStringLiteral("splash-page")), nullptr);

    m_bootstrap->complete(Unit{});
    spinFor(5ms);
    EXPECT_EQ(app->screen(), ConferaApp::Screen::routed) << "the core is open, the flags are not known yet";
    setFlags(false, false, false);
    m_authInit->complete(std::nullopt);
    spinFor(5ms);
    EXPECT_EQ(app->screen(), ConferaApp::Screen::routed);
    EXPECT_EQ(m_container.read(appRouterProvider)->current().location, QStringLiteral("/onboarding"));
    // The intro must be the very same widget, not a rebuilt one, once flags and login are in.
    EXPECT_EQ(app->findChild<QWidget*>(QStringLiteral("onboarding-intro")), intro.data());
}

// The start waits for the core library only once the intro is built, and
// before the bootstrap asks the core for anything.
TEST_F(ConferaAppTest, TheWaitForTheCoreComesAfterTheIntroAndBeforeTheBootstrap)
{
    m_fresh = true;
    bool introBuilt = false;
    int runsBefore = -1;
    // The callback records whether the router already stands at /onboarding and how many bootstrap
    // runs have happened at that moment.
    auto app = makeApp([&] {
        introBuilt = m_container.read(appRouterProvider)->current().location == QStringLiteral("/onboarding");
        runsBefore = m_bootstrapRuns;
    });
    EXPECT_TRUE(introBuilt);
    EXPECT_EQ(runsBefore, 0);
    // One run once construction has returned.
    EXPECT_EQ(m_bootstrapRuns, 1);
    ASSERT_NE(app->findChild<QWidget*>(QStringLiteral("onboarding-intro")), nullptr);
}

TEST_F(ConferaAppTest, WithoutAFirstPageToBuildTheWaitForTheCoreComesFirst)
{
    int runsBefore = -1;
    // Without a fresh folder, awaitCore runs before any bootstrap and the app shows the splash.
    auto app = makeApp([&] { runsBefore = m_bootstrapRuns; });
    EXPECT_EQ(runsBefore, 0);
    EXPECT_EQ(app->screen(), ConferaApp::Screen::splash);
}

TEST_F(ConferaAppTest, ACoreThatCanNotBeLoadedEndsTheConstructionWithoutABootstrap)
{
    m_fresh = true;
    // An exception from awaitCore leaves the constructor, and the bootstrap never runs.
    EXPECT_THROW(makeApp([] { throw std::runtime_error("no core"); }), std::runtime_error);
    EXPECT_EQ(m_bootstrapRuns, 0);
}

TEST_F(ConferaAppTest, AFreshStartThatFailsShowsTheErrorPageAndItsRetryTheSplash)
{
    m_fresh = true;
    auto app = makeApp();
    // Routed at once by the fresh folder; the failure replaces it with the error page, and after a
    // user retry succeeds the splash shows, since the flags are still unknown.
    ASSERT_EQ(app->screen(), ConferaApp::Screen::routed);
    m_bootstrap->fail(std::make_exception_ptr(ApiError(QStringLiteral("DB_ERROR"), QStringLiteral("无法打开"))));
    ASSERT_TRUE(waitUntil([&] { return app->screen() == ConferaApp::Screen::bootstrapError; }));

    m_bootstrap = std::make_shared<Completer<Unit>>();
    app->findChild<QPushButton*>(QStringLiteral("bootstrap-error-retry"))->click();
    m_bootstrap->complete(Unit{});
    ASSERT_TRUE(waitUntil([&] { return app->screen() == ConferaApp::Screen::splash; }));
}

TEST_F(ConferaAppTest, AFreshStartOnAFolderHeldByAnotherInstanceExits)
{
    m_fresh = true;
    auto app = makeApp();
    // The fresh path exits for ALREADY_RUNNING the same way as the splash path.
    m_bootstrap->fail(std::make_exception_ptr(ApiError(QStringLiteral("ALREADY_RUNNING"), QStringLiteral("locked"))));
    ASSERT_TRUE(waitUntil([&] { return app->screen() == ConferaApp::Screen::alreadyRunning; }));
    ASSERT_TRUE(waitUntil([&] { return !m_exits.empty(); }));
    EXPECT_EQ(m_exits, std::vector<QString>{QStringLiteral("already_running")});
}

// Without the stored login the flags never come: the splash, with its
// retry after the time-out, takes over from the intro.
TEST_F(ConferaAppTest, AFreshStartWhoseLoginReadFailsFallsBackToTheSplash)
{
    m_fresh = true;
    m_authInit = std::make_shared<Completer<std::optional<AuthResult>>>();
    auto app = makeApp();
    ASSERT_EQ(app->screen(), ConferaApp::Screen::routed);
    m_bootstrap->complete(Unit{});
    // The bootstrap succeeds but the login read fails, and the intro gives way to the splash.
    m_authInit->fail(std::make_exception_ptr(ApiError(QStringLiteral("DB_ERROR"), QStringLiteral("无法读取"))));
    ASSERT_TRUE(waitUntil([&] { return app->screen() == ConferaApp::Screen::splash; }));
}

TEST_F(ConferaAppTest, TheUpdatePromptShowsOnceAndOnlyOverTheRoutedApplication)
{
    m_update = AppUpdateDecision{AppUpdateKind::soft, QStringLiteral("1.1.0"), QString(),
                                 QStringLiteral("https://example.invalid/d")};
    auto app = makeApp();
    // No prompt while the bootstrap is pending.
    spinFor(10ms);
    EXPECT_TRUE(m_prompts.empty());
    m_bootstrap->complete(Unit{});
    setFlags(true, true, true);
    // One prompt once the routed application is shown.
    ASSERT_TRUE(waitUntil([&] { return m_prompts.size() == 1; }));
    // Reading the update decision again does not prompt a second time.
    m_container.invalidate(appUpdateProvider);
    spinFor(10ms);
    EXPECT_EQ(m_prompts.size(), 1u);
    // The shown state is kept in its own provider, which now reads true.
    EXPECT_TRUE(m_container.read(updatePromptShownProvider));
}

} // namespace
} // namespace cf
