/*
 * Exercises ProviderContainer through providers declared as globals: plain, state, future, stream
 * and controller providers. They count their builds in a World reached through the pointer the
 * fixture sets. Completer and StreamController let each test finish builds by hand, and the fake
 * clock runs the retry timers, so requested() reads back the delays and advance() fires them. The
 * tests cover caching, listening and its end, changes deferred during notification, stale results,
 * backoff, final failures, overrides and disposal.
 */
#include "platform/state/provider_container.h"

#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include <QObject>

#include "platform/async/stream.h"
#include "platform/completer.h"
#include "support/fake_clock.h"
#include "support/run_task.h"

namespace cf {
namespace {

using namespace std::chrono_literals;
using test::Completer;
using test::FakeClock;
using test::runTask;
using test::waitUntil;

// Rethrows to read the message of a std::exception; an exception of any other type escapes.
std::string whatOf(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    }
}

// What the providers below read; reset by the fixture.
struct World {
    int counterBuilds = 0;
    int doubledBuilds = 0;
    std::deque<Completer<int>> futures;  // one per build of slowProvider
    // failingProvider and finalFailureProvider share this counter, and it numbers the error
    // messages of both.
    int failingBuilds = 0;
    int failuresBeforeSuccess = 0;
    int dependentBuilds = 0;
    std::set<int> finalFailures;
    std::deque<StreamController<int>> streams;
};
// Builds may only run while a test has set this pointer.
World* world = nullptr;

// Starts at 1, so doubledProvider first builds 2.
const StateProvider<int> counterProvider("counterProvider", 1);
const StateProvider<int> otherProvider("otherProvider", 0);

const Provider<int> doubledProvider("doubledProvider", [](Ref ref) {
    ++world->doubledBuilds;
    return ref.watch(counterProvider) * 2;
});

const FutureProvider<int> slowProvider("slowProvider", [](Ref) {
    // Each build appends its own Completer, so a test completes build n through futures[n - 1].
    world->futures.emplace_back();
    return world->futures.back().task();
});

QCoro::Task<int> failOrSucceed()
{
    // The throw happens inside the coroutine body, so it reaches whoever awaits the task rather
    // than the create function.
    if (++world->failingBuilds <= world->failuresBeforeSuccess)
        throw std::runtime_error("down #" + std::to_string(world->failingBuilds));
    co_return 42;
}

const FutureProvider<int> failingProvider("failingProvider", [](Ref) { return failOrSucceed(); });

// Fails for good on the builds that `world->finalFailures` names, otherwise
// like failingProvider.
QCoro::Task<int> failForGoodOrNot()
{
    const int build = ++world->failingBuilds;
    if (world->finalFailures.count(build))
        throw std::runtime_error("final #" + std::to_string(build));
    if (build <= world->failuresBeforeSuccess)
        throw std::runtime_error("down #" + std::to_string(build));
    co_return 42;
}

// The third argument decides whether a failure is final; here a failure is final when its message
// starts with final.
const FutureProvider<int> finalFailureProvider(
    "finalFailureProvider", [](Ref) { return failForGoodOrNot(); },
    [](const std::exception_ptr& error) { return whatOf(error).starts_with("final"); });

QCoro::Task<int> awaitFailing(Ref ref)
{
    ++world->dependentBuilds;
    // Awaiting through watchFuture ties this build to failingProvider, so 42 becomes 43 once that
    // provider succeeds.
    const int value = co_await ref.watchFuture(failingProvider);
    co_return value + 1;
}

const FutureProvider<int> dependentProvider("dependentProvider", [](Ref ref) { return awaitFailing(ref); });

const StreamProvider<int> numbersProvider("numbersProvider", [](Ref) {
    // Each build opens a new controller, so streams[1] is the stream reopened after the first one
    // failed.
    world->streams.emplace_back();
    return world->streams.back().stream();
});

struct CountState {
    int count = 0;
    bool operator==(const CountState&) const = default;
};

class CountController final : public StateController<CountState> {
public:
    CountController() : StateController(CountState{}) {}
    // Each call publishes a new state one higher than the current one.
    void increment() { setState(CountState{state().count + 1}); }
};

const ControllerProvider<CountController> countControllerProvider(
    "countControllerProvider", [](Ref) { return std::make_shared<CountController>(); });

class ProviderContainerTest : public testing::Test {
protected:
    ProviderContainerTest() { world = &m_world; }
    ~ProviderContainerTest() override { world = nullptr; }

    World m_world;
    FakeClock m_clock;
    // Declared after m_clock because it takes its clock from m_clock at construction.
    ProviderContainer m_container{m_clock.clock()};
};

TEST_F(ProviderContainerTest, PlainValueIsCachedAndFollowsWhatItWatches)
{
    // Two reads, one build: the value is cached until something it watches changes.
    EXPECT_EQ(m_container.read(doubledProvider), 2);
    EXPECT_EQ(m_container.read(doubledProvider), 2);
    EXPECT_EQ(m_world.doubledBuilds, 1);

    std::vector<std::pair<std::optional<int>, int>> seen;
    auto subscription = m_container.listen(doubledProvider, [&](const std::optional<int>& previous, const int& next) {
        seen.emplace_back(previous, next);
    });
    // With a listener attached, the change rebuilds doubledProvider at once: 5 × 2 = 10.
    m_container.set(counterProvider, 5);
    EXPECT_EQ(m_world.doubledBuilds, 2);
    EXPECT_THAT(seen, testing::ElementsAre(std::pair<std::optional<int>, int>(2, 10)));

    // With a listener attached, invalidating rebuilds right away, hence three builds without a
    // read.
    m_container.invalidate(doubledProvider);
    EXPECT_EQ(m_world.doubledBuilds, 3);
    EXPECT_EQ(seen.size(), 1u) << "a rebuild to the same value is no change";
}

TEST_F(ProviderContainerTest, StateListenersHearChangesOnlyWhileSubscribed)
{
    std::vector<std::pair<std::optional<int>, int>> seen;
    auto record = [&](const std::optional<int>& previous, const int& next) { seen.emplace_back(previous, next); };
    {
        // The third argument fires the listener at once with no previous value. Setting 2 twice
        // notifies only once.
        auto subscription = m_container.listen(counterProvider, record, true);
        m_container.set(counterProvider, 2);
        m_container.set(counterProvider, 2);
    }
    m_container.set(counterProvider, 3);
    EXPECT_THAT(seen, testing::ElementsAre(std::pair<std::optional<int>, int>(std::nullopt, 1),
                                           std::pair<std::optional<int>, int>(1, 2)));

    seen.clear();
    auto* context = new QObject;
    // This listener has no handle; it lives as long as context does.
    m_container.listen(counterProvider, context, record);
    m_container.set(counterProvider, 4);
    delete context;
    m_container.set(counterProvider, 5);
    EXPECT_THAT(seen, testing::ElementsAre(std::pair<std::optional<int>, int>(3, 4)));

    m_container.invalidate(counterProvider);
    EXPECT_EQ(m_container.read(counterProvider), 1) << "invalidating a state provider restores its first value";
}

TEST_F(ProviderContainerTest, ChangesMadeByListenersWaitForTheEndOfThePass)
{
    std::vector<std::string> events;
    // first writes otherProvider while counterProvider's listeners are running. second still reads
    // 0, so the write lands only after every listener of this pass has run.
    auto first = m_container.listen(counterProvider, [&](const std::optional<int>&, const int& next) {
        m_container.set(otherProvider, next * 10);
        m_container.invalidate(doubledProvider);
        events.push_back("first saw other=" + std::to_string(m_container.read(otherProvider)));
    });
    auto second = m_container.listen(counterProvider, [&](const std::optional<int>&, const int&) {
        events.push_back("second saw other=" + std::to_string(m_container.read(otherProvider)));
    });
    auto other = m_container.listen(otherProvider, [&](const std::optional<int>&, const int& next) {
        events.push_back("other=" + std::to_string(next));
    });

    m_container.set(counterProvider, 7);

    EXPECT_THAT(events, testing::ElementsAre("first saw other=0", "second saw other=0", "other=70"));
    EXPECT_EQ(m_container.read(otherProvider), 70);
    // The invalidation queued by first has also gone through: 7 × 2 = 14.
    EXPECT_EQ(m_container.read(doubledProvider), 14);
}

TEST_F(ProviderContainerTest, FutureGoesFromLoadingToDataAndKeepsThePreviousValueWhileRefreshing)
{
    const AsyncValue<int> first = m_container.read(slowProvider);
    EXPECT_TRUE(first.isLoading());
    EXPECT_FALSE(first.hasValue());

    m_world.futures[0].complete(1);
    EXPECT_EQ(m_container.read(slowProvider), AsyncValue<int>::data(1));

    // The next read starts build two and reports refreshing while keeping 1.
    m_container.invalidate(slowProvider);
    const AsyncValue<int> refreshing = m_container.read(slowProvider);
    EXPECT_TRUE(refreshing.isRefreshing());
    EXPECT_EQ(refreshing.value(), 1);

    m_world.futures[1].complete(2);
    // future() yields the value of the current build, here the second one.
    EXPECT_EQ(runTask(m_container.future(slowProvider)), 2);
}

TEST_F(ProviderContainerTest, AStaleBuildsResultIsDropped)
{
    std::vector<AsyncValue<int>> seen;
    auto subscription = m_container.listen(slowProvider, [&](const std::optional<AsyncValue<int>>&,
                                                             const AsyncValue<int>& next) { seen.push_back(next); });
    // awaited is taken from build one, and the listener makes the invalidation start build two
    // right away.
    QCoro::Task<int> awaited = m_container.future(slowProvider);
    m_container.invalidate(slowProvider);
    ASSERT_EQ(m_world.futures.size(), 2u);

    // The newer build completes first. The stale one then completes and fails, and both of its
    // results must be ignored.
    m_world.futures[1].complete(2);
    m_world.futures[0].complete(1);
    m_world.futures[0].fail(std::make_exception_ptr(std::runtime_error("late")));

    EXPECT_EQ(m_container.read(slowProvider), AsyncValue<int>::data(2));
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), AsyncValue<int>::data(2));
    for (const AsyncValue<int>& value : seen)
        EXPECT_FALSE(value.hasValue() && value.value() == 1);
    EXPECT_EQ(m_clock.pending(), 0u) << "a stale failure schedules no retry";
    EXPECT_EQ(runTask(std::move(awaited)), 2) << "an awaiter follows the build that replaced its own";
}

TEST_F(ProviderContainerTest, FailingFutureRetriesTenTimesWithDoublingDelaysAndKeepsTheError)
{
    // With 100 failures allowed, every build fails. Twenty steps of 10 s are far more than the
    // 38.2 s the ten retries need.
    m_world.failuresBeforeSuccess = 100;
    std::vector<AsyncValue<int>> seen;
    auto subscription = m_container.listen(failingProvider, [&](const std::optional<AsyncValue<int>>&,
                                                                const AsyncValue<int>& next) { seen.push_back(next); },
                                           true);

    for (int i = 0; i < 20; ++i)
        m_clock.advance(10s);

    EXPECT_EQ(m_world.failingBuilds, 11) << "the first build and ten retries";
    // Delays double from 200 ms and stop growing at 6400 ms.
    EXPECT_THAT(m_clock.requested(), testing::ElementsAre(200ms, 400ms, 800ms, 1600ms, 3200ms, 6400ms, 6400ms,
                                                          6400ms, 6400ms, 6400ms));
    EXPECT_TRUE(seen.front().hasError());
    for (const AsyncValue<int>& value : seen)
        EXPECT_FALSE(value.isLoading()) << "the error stays published while retrying";
    EXPECT_EQ(whatOf(m_container.read(failingProvider).error()), "down #11");
}

TEST_F(ProviderContainerTest, RetryThatSucceedsPublishesTheDataAndStopsRetrying)
{
    // Build one fails at once, the retry at 200 ms fails again, and the retry 400 ms later returns
    // 42.
    m_world.failuresBeforeSuccess = 2;
    auto subscription = m_container.listen(failingProvider, [](const auto&, const auto&) {});
    EXPECT_TRUE(m_container.read(failingProvider).hasError());

    m_clock.advance(200ms);
    EXPECT_TRUE(m_container.read(failingProvider).hasError());
    m_clock.advance(400ms);

    EXPECT_EQ(m_container.read(failingProvider), AsyncValue<int>::data(42));
    EXPECT_EQ(m_clock.pending(), 0u);
}

TEST_F(ProviderContainerTest, AFinalFailureIsNotRetriedUntilInvalidated)
{
    // Build 1 fails for good; build 2 (the invalidation's) fails otherwise
    // and is retried; build 3 (that retry) fails for good and ends the count.
    m_world.finalFailures = {1, 3};
    m_world.failuresBeforeSuccess = 100;
    auto subscription = m_container.listen(finalFailureProvider, [](const auto&, const auto&) {});
    m_clock.advance(60s);
    // Build one is final, so nothing is scheduled however long the clock runs.
    EXPECT_EQ(m_world.failingBuilds, 1);
    EXPECT_EQ(m_clock.pending(), 0u);
    EXPECT_EQ(whatOf(m_container.read(finalFailureProvider).error()), "final #1");

    m_container.invalidate(finalFailureProvider);
    EXPECT_EQ(whatOf(m_container.read(finalFailureProvider).error()), "down #2");
    m_clock.advance(60s);
    EXPECT_EQ(m_world.failingBuilds, 3);
    // Only build two's failure scheduled a retry; build three ended the run.
    EXPECT_THAT(m_clock.requested(), testing::ElementsAre(200ms));
    EXPECT_EQ(whatOf(m_container.read(finalFailureProvider).error()), "final #3");
}

TEST_F(ProviderContainerTest, ADependantOfAFailingFutureWaitsForItsRetriesInsteadOfRetryingItself)
{
    // failingProvider fails once and succeeds on its retry, which rebuilds its dependant exactly
    // once: 42 + 1 = 43.
    m_world.failuresBeforeSuccess = 1;
    auto subscription = m_container.listen(dependentProvider, [](const auto&, const auto&) {});
    EXPECT_TRUE(m_container.read(dependentProvider).hasError());
    EXPECT_EQ(m_clock.requested().size(), 1u) << "only the failing provider schedules a retry";

    m_clock.advance(200ms);

    EXPECT_EQ(m_container.read(dependentProvider), AsyncValue<int>::data(43));
    EXPECT_EQ(m_world.dependentBuilds, 2);
}

TEST_F(ProviderContainerTest, ARetriedFutureThatAnotherAwaitsIsBuiltOncePerRetry)
{
    m_world.failuresBeforeSuccess = 3;
    auto subscription = m_container.listen(dependentProvider, [](const auto&, const auto&) {});
    ASSERT_EQ(m_world.failingBuilds, 1);

    int retries = 0;
    // Each delay fires exactly the next retry, at 200, 400 and 800 ms after the last; the fourth
    // build succeeds.
    for (const auto delay : {200ms, 400ms, 800ms}) {
        m_clock.advance(delay);
        ++retries;
        EXPECT_EQ(m_world.failingBuilds, 1 + retries) << "after retry " << retries;
        EXPECT_EQ(m_world.dependentBuilds, 1 + retries) << "after retry " << retries;
    }
    EXPECT_EQ(m_container.read(dependentProvider), AsyncValue<int>::data(43));
    EXPECT_EQ(m_clock.pending(), 0u);
}

TEST_F(ProviderContainerTest, StreamPublishesItsLatestItemAndReopensAfterAnError)
{
    auto subscription = m_container.listen(numbersProvider, [](const auto&, const auto&) {});
    // The value is loading until the first item arrives; items travel through the event loop,
    // hence waitUntil.
    EXPECT_TRUE(m_container.read(numbersProvider).isLoading());

    m_world.streams[0].add(1);
    m_world.streams[0].add(2);
    ASSERT_TRUE(waitUntil([&] { return m_container.read(numbersProvider).hasValue(); }));
    ASSERT_TRUE(waitUntil([&] { return m_container.read(numbersProvider).value() == 2; }));

    m_world.streams[0].addError(std::make_exception_ptr(std::runtime_error("cut")));
    ASSERT_TRUE(waitUntil([&] { return m_container.read(numbersProvider).hasError(); }));
    EXPECT_EQ(m_container.read(numbersProvider).value(), 2) << "an error keeps the last item";
    // The error schedules a reopening after 200 ms, and the reopening builds a second stream.
    EXPECT_THAT(m_clock.requested(), testing::ElementsAre(200ms));

    m_clock.advance(200ms);
    ASSERT_EQ(m_world.streams.size(), 2u);
    m_world.streams[1].add(3);
    ASSERT_TRUE(waitUntil([&] { return m_container.read(numbersProvider) == AsyncValue<int>::data(3); }));

    m_container.invalidate(numbersProvider);
    EXPECT_TRUE(m_world.streams[1].isCancelled()) << "invalidating ends the subscription";
}

TEST_F(ProviderContainerTest, ControllerPublishesItsStatesAndIsDiscardedByInvalidation)
{
    std::vector<int> counts;
    auto subscription = m_container.listen(countControllerProvider, [&](const std::optional<CountState>&,
                                                                        const CountState& next) {
        counts.push_back(next.count);
    });
    // controller() hands out the live instance, and its setState calls reach listeners as new
    // states.
    std::shared_ptr<CountController> first = m_container.controller(countControllerProvider);
    first->increment();
    first->increment();
    EXPECT_EQ(m_container.read(countControllerProvider).count, 2);

    // Invalidation discards the controller and builds a fresh one, and that one's initial state 0
    // is published too.
    m_container.invalidate(countControllerProvider);
    std::shared_ptr<CountController> second = m_container.controller(countControllerProvider);
    EXPECT_NE(first, second);
    EXPECT_EQ(m_container.read(countControllerProvider).count, 0);
    first->increment();
    EXPECT_EQ(m_container.read(countControllerProvider).count, 0) << "a discarded controller publishes no more";
    EXPECT_THAT(counts, testing::ElementsAre(1, 2, 0));
}

TEST_F(ProviderContainerTest, OverrideReplacesTheCreateFunction)
{
    // The override is in place before the first read, so the original builder is never called.
    m_container.overrideWith(doubledProvider, [](Ref) { return -1; });
    EXPECT_EQ(m_container.read(doubledProvider), -1);
    EXPECT_EQ(m_world.doubledBuilds, 0);
}

const StateProvider<int> sourceProvider("sourceProvider", 0);
const StateProvider<int> gateProvider("gateProvider", 0);
// Counts the notifications heard by listeningProvider's build-scoped listener; the test resets it.
int g_heard = 0;

// Listens to sourceProvider for as long as its current build lasts.
const Provider<int> listeningProvider("listeningProvider", [](Ref ref) {
    ref.listen(sourceProvider, [](const std::optional<int>&, const int&) { ++g_heard; });
    // Watching gateProvider gives the test a way to end this build.
    return ref.watch(gateProvider);
});

TEST_F(ProviderContainerTest, ListeningFromABuildEndsWithThatBuild)
{
    g_heard = 0;
    m_container.read(listeningProvider);
    m_container.set(sourceProvider, 1);
    EXPECT_EQ(g_heard, 1);

    m_container.set(gateProvider, 1);  // drops the build; nobody reads it again
    m_container.set(sourceProvider, 2);
    EXPECT_EQ(g_heard, 1);

    // Reading again rebuilds the provider and registers a new listener.
    m_container.read(listeningProvider);
    m_container.set(sourceProvider, 3);
    EXPECT_EQ(g_heard, 2);
}

TEST(ProviderContainerLifetime, AwaitersAndRefsFailOnceTheContainerIsGone)
{
    World localWorld;
    // This test has no fixture, so it sets and clears the global world pointer by hand.
    world = &localWorld;
    FakeClock clock;
    std::optional<Ref> kept;
    QCoro::Task<int> awaited;
    {
        ProviderContainer container(clock.clock());
        // awaited waits on a build of slowProvider that is still pending when the container goes.
        awaited = container.future(slowProvider);
        kept = container.ref();
    }
    EXPECT_THROW(runTask(std::move(awaited)), ProviderDisposedError);
    EXPECT_THROW(kept->read(counterProvider), ProviderDisposedError);
    // The orphaned build is completed only after the container is gone.
    localWorld.futures[0].complete(1);
    world = nullptr;
}

} // namespace
} // namespace cf
