// The application's router over the real flags: the first run, re-runs on
// flag changes, side effects after the decision, and the pages it builds.

#include <memory>
#include <optional>

#include <gmock/gmock.h>

#include "app/pages/legal/legal_page.h"
#include "app/router/app_router.h"
#include "core/log_capture.h"
#include "core/meetings/meeting_entry.h"
#include "core/providers/core_providers.h"
#include "features/auth/ui/auth_page.h"
#include "features/todos/ui/todo_page.h"
#include "platform/state/provider_container.h"
#include "support/run_task.h"

namespace cf {
namespace {

using namespace std::chrono_literals;
using test::spinFor;
using testing::Contains;

class AppRouterTest : public testing::Test {
protected:
    // Both overrides are installed here, before any test reads appRouterProvider through router().
    AppRouterTest()
    {
        // The reload provider is replaced by one that only returns Unit{}, so the tests change the
        // auth state through the flag providers alone.
        m_container.overrideWith(authStateReloadProvider, [](Ref) { return Unit{}; });
        m_container.overrideWith(appRouterEffectsProvider, [this](Ref) {
            // The effects get two callbacks: the first counts into m_aborts, the second into
            // m_resets, so a test can see whether and when the router ran its side effects.
            return AppRouterEffects{[this] { ++m_aborts; }, [this] { ++m_resets; }};
        });
    }

    // Each flag is an optional, so a test may also leave one unknown with std::nullopt; the three
    // are set in the order authed, onboarded, consent.
    void setFlags(std::optional<bool> authed, std::optional<bool> onboarded, std::optional<bool> consent)
    {
        m_container.set(authStateProvider, authed);
        m_container.set(onboardedProvider, onboarded);
        m_container.set(consentOkProvider, consent);
    }

    // The router is read from the container on every call; here() reports the location of its
    // current state.
    std::shared_ptr<Router> router() { return m_container.read(appRouterProvider); }
    QString here() { return router()->current().location; }

    // Captures log output so tests can look for the lines written under the "router" category.
    test::LogCapture m_log;
    ProviderContainer m_container;
    int m_aborts = 0;
    int m_resets = 0;
};

TEST_F(AppRouterTest, AFullyLoggedInUserLeavesTheStartForHome)
{
    setFlags(true, true, true);
    EXPECT_EQ(here(), QStringLiteral("/home"));
}

TEST_F(AppRouterTest, ALoggedOutUserWithoutOnboardingStaysOnIt)
{
    setFlags(false, false, false);
    EXPECT_EQ(here(), QStringLiteral("/onboarding"));
}

// Trace: all flags true, then go to /meeting with a resume entry. Dropping consent moves the
// location to /onboarding at once, yet both counters stay 0 until spinFor lets a later turn run,
// after which each is 1 and the re-consent line is logged.
TEST_F(AppRouterTest, AFlagChangeReRunsTheRedirectAndItsSideEffectsFollowTheDecision)
{
    setFlags(true, true, true);
    router()->go(QStringLiteral("/meeting"), RouteArgument(MeetingEntry(MeetingEntryResume{QStringLiteral("m1")})));
    EXPECT_EQ(here(), QStringLiteral("/meeting"));

    m_container.set(consentOkProvider, std::optional<bool>(false));
    EXPECT_EQ(here(), QStringLiteral("/onboarding"));
    // Decided first; carried out on a later turn.
    EXPECT_EQ(m_aborts, 0);
    EXPECT_EQ(m_resets, 0);
    spinFor(5ms);
    EXPECT_EQ(m_aborts, 1);
    EXPECT_EQ(m_resets, 1);
    EXPECT_THAT(m_log.lines(QStringLiteral("router")),
                Contains(QStringLiteral("INFO policy re-consent -> /onboarding")));
}

// /meeting without an argument ends on /meetings; only an argument holding a MeetingEntry keeps
// it, and the old /data-policy path ends on /privacy.
TEST_F(AppRouterTest, TheMeetingPageNeedsAnEntryAndOldPolicyPathLandsOnPrivacy)
{
    setFlags(true, true, true);
    router()->go(QStringLiteral("/meeting"));
    EXPECT_EQ(here(), QStringLiteral("/meetings"));
    router()->go(QStringLiteral("/meeting"), MeetingEntry(MeetingEntryResumePaused{QStringLiteral("m2")}));
    EXPECT_EQ(here(), QStringLiteral("/meeting"));
    // A bare kind or anything else is not a meeting entry.
    router()->go(QStringLiteral("/meeting"), MeetingEntryResume{QStringLiteral("m3")});
    EXPECT_EQ(here(), QStringLiteral("/meetings"));
    router()->go(QStringLiteral("/meeting"), QStringLiteral("m3"));
    EXPECT_EQ(here(), QStringLiteral("/meetings"));
    router()->go(QStringLiteral("/data-policy"));
    EXPECT_EQ(here(), QStringLiteral("/privacy"));
}

// Only the auth flag drops while onboarding and consent stay true, which sends the user to /auth
// and logs a "kicked" line.
TEST_F(AppRouterTest, LoggingOutWhileOnboardedKicksToLogin)
{
    setFlags(true, true, true);
    ASSERT_EQ(here(), QStringLiteral("/home"));
    m_container.set(authStateProvider, std::optional<bool>(false));
    EXPECT_EQ(here(), QStringLiteral("/auth"));
    EXPECT_THAT(m_log.lines(QStringLiteral("router")), Contains(QStringLiteral("INFO kicked -> /auth")));
}

// buildAppPage builds a widget for the router's current state; each result is held in a
// unique_ptr, so the test owns and frees it.
TEST_F(AppRouterTest, RoutesGetTheirPagesAndUnbuiltFeaturesPlaceholders)
{
    setFlags(false, false, false);
    Router& r = *router();
    r.go(QStringLiteral("/terms"));
    std::unique_ptr<QWidget> terms(buildAppPage(m_container, r, r.current()));
    auto* legal = qobject_cast<LegalPage*>(terms.get());
    ASSERT_NE(legal, nullptr);
    EXPECT_EQ(legal->legalText().title, QStringLiteral("服务条款"));

    r.go(QStringLiteral("/auth"));
    std::unique_ptr<QWidget> auth(buildAppPage(m_container, r, r.current()));
    EXPECT_NE(qobject_cast<AuthPage*>(auth.get()), nullptr);

    setFlags(true, true, true);
    r.go(QStringLiteral("/todos"));
    std::unique_ptr<QWidget> todos(buildAppPage(m_container, r, r.current()));
    EXPECT_NE(qobject_cast<TodoPage*>(todos.get()), nullptr);
}

} // namespace
} // namespace cf
