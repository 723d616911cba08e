/*
 * Checks route matching against a small table and the Router built on it. start() resolves the
 * first location. push() waits for the pop() that leaves it and gets that pop's result. go()
 * replaces the whole stack. requestGo() first asks a leave check registered under an owner object.
 * A redirect callback runs on navigation and refresh, and loops are cut off. Arguments read back
 * only as the type they were stored with, and unknown locations become not-found pages.
 */
#include <gmock/gmock.h>

#include <memory>

#include "platform/completer.h"
#include "platform/router/router.h"
#include "support/run_task.h"

namespace cf {
namespace {

// Each entry pairs a pattern with a flag, and a match reports that flag as inShell. A segment
// starting with ':' is a named parameter.
const QList<RouteDefinition> kRoutes{
    {QStringLiteral("/auth"), false},
    {QStringLiteral("/home"), true},
    {QStringLiteral("/settings"), true},
    {QStringLiteral("/settings/network"), true},
    {QStringLiteral("/postmeeting/:meetingId"), true},
};

TEST(RouteMatching, PatternsParametersAndQueries)
{
    // The query after '?' is not part of the path, so the parameter is "m-1" and not
    // "m-1?tab=notes".
    const auto post = matchRoute(kRoutes, QStringLiteral("/postmeeting/m-1?tab=notes"));
    ASSERT_TRUE(post);
    EXPECT_EQ(post->pattern, QStringLiteral("/postmeeting/:meetingId"));
    EXPECT_EQ(post->parameter(QStringLiteral("meetingId")), QStringLiteral("m-1"));
    EXPECT_TRUE(post->inShell);

    // The path is split on '/' before it is decoded, so "a%2Fb%20c" stays one segment and decodes
    // to "a/b c".
    const auto encoded = matchRoute(kRoutes, QStringLiteral("/postmeeting/a%2Fb%20c"));
    ASSERT_TRUE(encoded) << "an encoded slash does not split the path";
    EXPECT_EQ(encoded->parameter(QStringLiteral("meetingId")), QStringLiteral("a/b c"));

    EXPECT_EQ(matchRoute(kRoutes, QStringLiteral("/settings/network"))->pattern, QStringLiteral("/settings/network"));
    // A parameter segment must be present, so "/postmeeting" alone matches nothing.
    EXPECT_FALSE(matchRoute(kRoutes, QStringLiteral("/postmeeting")));
    EXPECT_FALSE(matchRoute(kRoutes, QStringLiteral("/nowhere")));
}

TEST(Router, GoReplacesPushCompletesOnPopWithItsResult)
{
    // A null redirect callback means no location is ever rewritten.
    Router router(kRoutes, QStringLiteral("/home"), nullptr);
    int changes = 0;
    QObject::connect(&router, &Router::stackChanged, [&] { ++changes; });
    // current() is only checked after start(), which leaves a stack of one entry that cannot be
    // popped.
    router.start();
    EXPECT_EQ(router.current().location, QStringLiteral("/home"));
    EXPECT_FALSE(router.canPop());

    std::optional<RouteArgument> popped;
    // The coroutine takes the router and the output slot by reference, so the result of push()
    // lands in the test's own variable.
    auto waitForPop = [](Router& r, std::optional<RouteArgument>& out) -> QCoro::Task<void> {
        out = co_await r.push(QStringLiteral("/settings"));
    };
    // The task runs at once up to its first suspension, so the push is already on the stack when
    // the next line runs.
    auto task = waitForPop(router, popped);
    EXPECT_TRUE(router.canPop());
    EXPECT_FALSE(popped);
    // pop() resumes the waiting push synchronously, handing over its argument.
    router.pop(QStringLiteral("saved"));
    ASSERT_TRUE(popped);
    EXPECT_EQ(popped->as<QString>(), QStringLiteral("saved"));
    EXPECT_EQ(router.current().location, QStringLiteral("/home"));

    router.go(QStringLiteral("/postmeeting/x"), QStringLiteral("arg"));
    EXPECT_EQ(router.stack().size(), 1);
    EXPECT_EQ(router.current().argument.as<QString>(), QStringLiteral("arg"));
    // One emission each for start, push, pop and go: 4.
    EXPECT_EQ(changes, 4);
}

TEST(Router, GoCompletesPendingPushesOfTheReplacedStack)
{
    Router router(kRoutes, QStringLiteral("/home"), nullptr);
    router.start();
    bool completed = false;
    auto waitForPop = [](Router& r, bool& done) -> QCoro::Task<void> {
        (void)co_await r.push(QStringLiteral("/settings"));
        done = true;
    };
    auto task = waitForPop(router, completed);
    // Replacing the stack ends the push still waiting on it, so its coroutine runs on past the
    // co_await.
    router.go(QStringLiteral("/auth"));
    EXPECT_TRUE(completed);
}

TEST(Router, ARequestedNavigationAsksTheLeaveCheckAndFollowsItsAnswer)
{
    Router router(kRoutes, QStringLiteral("/postmeeting/m1"), nullptr);
    router.start();
    auto owner = std::make_unique<QObject>();
    int asked = 0;
    test::Completer<bool> answer;
    // The check belongs to owner and returns a task that answers whether leaving is allowed.
    router.setLeaveCheck(owner.get(), [&] {
        ++asked;
        return answer.task();
    });

    auto staying = router.requestGo(QStringLiteral("/home"));
    EXPECT_EQ(asked, 1);
    // While the first question is still open, a second request is not asked about, and it does not
    // navigate when the answer comes.
    auto dropped = router.requestGo(QStringLiteral("/settings"));
    EXPECT_EQ(asked, 1) << "one question at a time";
    // Answering false keeps the current page.
    answer.complete(false);
    EXPECT_EQ(router.current().location, QStringLiteral("/postmeeting/m1"));

    test::Completer<bool> yes;
    router.setLeaveCheck(owner.get(), [&] {
        ++asked;
        return yes.task();
    });
    auto leaving = router.requestGo(QStringLiteral("/home"), QStringLiteral("arg"));
    EXPECT_EQ(router.current().location, QStringLiteral("/postmeeting/m1")) << "not before the answer";
    yes.complete(true);
    EXPECT_EQ(router.current().location, QStringLiteral("/home"));
    EXPECT_EQ(router.current().argument.as<QString>(), QStringLiteral("arg"));
    EXPECT_EQ(asked, 2);
}

TEST(Router, ANavigationWhileTheLeaveCheckAsksWinsAndAGoneOwnerIsNotAsked)
{
    Router router(kRoutes, QStringLiteral("/postmeeting/m1"), nullptr);
    router.start();
    auto owner = std::make_unique<QObject>();
    test::Completer<bool> answer;
    router.setLeaveCheck(owner.get(), [&] { return answer.task(); });
    auto late = router.requestGo(QStringLiteral("/home"));
    // A direct go() during the open question takes effect, and the later true answer does not move
    // to /home.
    router.go(QStringLiteral("/auth"));
    answer.complete(true);
    EXPECT_EQ(router.current().location, QStringLiteral("/auth"));

    int asked = 0;
    router.setLeaveCheck(owner.get(), [&] {
        ++asked;
        return answer.task();
    });
    // Once the owner is destroyed, its check is skipped and the request navigates at once.
    owner.reset();
    auto free = router.requestGo(QStringLiteral("/settings"));
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(router.current().location, QStringLiteral("/settings"));

    auto other = std::make_unique<QObject>();
    router.setLeaveCheck(other.get(), [&] {
        ++asked;
        return answer.task();
    });
    // Clearing by owner removes the check, so the next request is not asked about.
    router.clearLeaveCheck(other.get());
    auto cleared = router.requestGo(QStringLiteral("/home"));
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(router.current().location, QStringLiteral("/home"));
}

TEST(Router, RedirectRunsOnNavigationAndRefreshAndStopsLoops)
{
    bool loggedIn = false;
    int calls = 0;
    // Before login every location except /auth goes to /auth. After login /auth goes to /home.
    // /loop-a and /loop-b redirect to each other forever.
    Router router(kRoutes, QStringLiteral("/home"), [&](const RouteState& target) -> std::optional<QString> {
        ++calls;
        if (target.location == QLatin1String("/loop-a"))
            return QStringLiteral("/loop-b");
        if (target.location == QLatin1String("/loop-b"))
            return QStringLiteral("/loop-a");
        if (!loggedIn && target.location != QLatin1String("/auth"))
            return QStringLiteral("/auth");
        if (loggedIn && target.location == QLatin1String("/auth"))
            return QStringLiteral("/home");
        return std::nullopt;
    });
    router.start();
    EXPECT_EQ(router.current().location, QStringLiteral("/auth"));

    loggedIn = true;
    // refresh() runs the redirect again on the current location, which now moves /auth to /home.
    router.refresh();
    EXPECT_EQ(router.current().location, QStringLiteral("/home"));

    calls = 0;
    router.go(QStringLiteral("/loop-a"));
    // The loop stops within kMaxRedirects calls and ends on a not-found page, not on either loop
    // location.
    EXPECT_LE(calls, Router::kMaxRedirects);
    EXPECT_TRUE(router.current().isNotFound());
}

TEST(Router, AnArgumentIsReadOnlyAsTheTypeItWasGiven)
{
    Router router(kRoutes, QStringLiteral("/home"), nullptr);
    router.start();
    EXPECT_TRUE(router.current().argument.isEmpty());
    // With no argument, as<T>() gives an empty optional, not a default value.
    EXPECT_FALSE(router.current().argument.as<QString>());

    router.go(QStringLiteral("/home"), 7);
    const RouteArgument& argument = router.current().argument;
    EXPECT_FALSE(argument.isEmpty());
    EXPECT_EQ(argument.as<int>(), 7);
    EXPECT_FALSE(argument.as<QString>());
    // An int 7 is not readable as long or QString: the type must match exactly.
    EXPECT_FALSE(argument.as<long>());
}

TEST(Router, UnknownLocationsAreNotFoundPages)
{
    Router router(kRoutes, QStringLiteral("/missing"), nullptr);
    router.start();
    EXPECT_TRUE(router.current().isNotFound());
    EXPECT_EQ(router.current().location, QStringLiteral("/missing"));
    // A not-found page keeps the requested location and is shown outside the shell.
    EXPECT_FALSE(router.current().inShell);
}

} // namespace
} // namespace cf
