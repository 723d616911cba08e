/*
 * Tests the event-loop Clock in real time and the fake clock under manual advancing. Timers fire,
 * stop when their handle or their clock is destroyed, and fire in due order.
 */
#include "platform/async/clock.h"

#include <memory>
#include <vector>

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <gmock/gmock.h>

#include "support/fake_clock.h"

namespace cf {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;

// Spins the event loop until `done` holds or a generous limit passes.
template <typename Predicate>
bool spinUntil(Predicate done)
{
    // Each pass waits at most 5 ms for events, and the whole spin gives up after five seconds.
    QDeadlineTimer limit(5s);
    while (!done() && !limit.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

TEST(EventLoopClockTest, TimersFireUntilDestroyedAlsoFromInsideTheirJob)
{
    const std::unique_ptr<Clock> clock = makeEventLoopClock();
    int once = 0;
    const auto single = clock->singleShot(1ms, [&] { ++once; });
    int ticks = 0;
    std::unique_ptr<ClockTimer> periodic;
    // The periodic job destroys its own timer on the third tick, and that must end it while the
    // job is still running.
    periodic = clock->periodic(1ms, [&] {
        if (++ticks == 3)
            periodic.reset();
    });
    ASSERT_TRUE(spinUntil([&] { return once == 1 && !periodic; }));
    EXPECT_EQ(ticks, 3);

    int cancelled = 0;
    // The handle is dropped at once, so this job must never run. Both jobs share the 1 ms delay,
    // so by the time scheduled ran, cancelled would have run too.
    clock->singleShot(1ms, [&] { ++cancelled; }).reset();
    int scheduled = 0;
    clock->schedule(1ms, [&] { ++scheduled; });
    ASSERT_TRUE(spinUntil([&] { return scheduled == 1; }));
    EXPECT_EQ(cancelled, 0);
    EXPECT_EQ(once, 1);
}

TEST(EventLoopClockTest, AJobScheduledDiesWithItsClock)
{
    int ran = 0;
    // The clock is a temporary destroyed at the end of this statement, and its 0 ms job goes with
    // it. The other clock's later job shows that the loop did run.
    makeEventLoopClock()->schedule(0ms, [&] { ++ran; });
    const std::unique_ptr<Clock> other = makeEventLoopClock();
    bool otherRan = false;
    other->schedule(1ms, [&] { otherRan = true; });
    ASSERT_TRUE(spinUntil([&] { return otherRan; }));
    EXPECT_EQ(ran, 0);
}

TEST(FakeClockTest, FiresInDueOrderAndMovesTheWallTimeAlong)
{
    test::FakeClock fake;
    fake.setNow(QDateTime(QDate(2026, 3, 1), QTime(10, 0)));
    const std::unique_ptr<Clock> clock = fake.clock();
    std::vector<int> fired;
    const auto late = clock->singleShot(30ms, [&] { fired.push_back(30); });
    const auto tick = clock->periodic(20ms, [&] { fired.push_back(20); });
    clock->schedule(10ms, [&] { fired.push_back(10); });

    // Within 45 ms jobs fall due at 10, 20, 30 and 40, and the periodic's turn at 60 stays
    // pending. Each timer's delay is recorded once, in creation order.
    fake.advance(45ms);
    EXPECT_THAT(fired, ElementsAre(10, 20, 30, 20));
    EXPECT_EQ(clock->elapsed(), 45ms);
    EXPECT_EQ(clock->now(), QDateTime(QDate(2026, 3, 1), QTime(10, 0, 0, 45)));
    EXPECT_THAT(fake.requested(), ElementsAre(30ms, 20ms, 10ms));
    EXPECT_EQ(fake.pending(), 1u);
}

TEST(FakeClockTest, DestroyingATimerOrItsClockCancelsWhatIsPending)
{
    test::FakeClock fake;
    int ran = 0;
    {
        const std::unique_ptr<Clock> clock = fake.clock();
        clock->schedule(5ms, [&] { ++ran; });
        clock->singleShot(5ms, [&] { ++ran; }).reset();
    }
    fake.advance(10ms);
    EXPECT_EQ(ran, 0);
    EXPECT_EQ(fake.pending(), 0u);
}

} // namespace
} // namespace cf
