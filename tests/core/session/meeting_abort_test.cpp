// The meeting controller's abort, as the close flow and the router use it.

#include <memory>

#include <QTimer>

#include <qcoro/qcorotimer.h>

#include "core/session/meeting_controller_fixture.h"
#include "support/run_task.h"

namespace cf {
namespace {

using test::runTask;

using MeetingAbortTest = test::MeetingControllerFixture;

// The fixture sets no expectation on the strict mock, so any port call here would fail the test.
// With no current meeting the abort succeeds without going to the core and leaves the lock free.
TEST_F(MeetingAbortTest, WithoutACurrentMeetingSucceedsWithoutTheCore)
{
    EXPECT_TRUE(runTask(controller()->abortCurrentMeeting()).isSuccess());
    EXPECT_FALSE(controller()->isTransitionInProgress());
}

TEST_F(MeetingAbortTest, MarksTheMeetingAbortedAndClearsIt)
{
    // setPausedState makes m1 current. The id-less event then raises only recordingPersistFailed.
    controller()->setPausedState(QStringLiteral("m1"), true);
    controller()->applyMeetingState({std::nullopt, MeetingStateStatus::recording, true, std::nullopt, true});
    EXPECT_CALL(*m_meetings, markMeetingAborted(QStringLiteral("m1"))).WillOnce([](const QString&) {
        return test::readyVoid();
    });
    EXPECT_TRUE(runTask(controller()->abortCurrentMeeting()).isSuccess());
    MeetingViewState expected;
    expected.recordingPersistFailed = true;
    // After a successful abort, everything is back at its default except the persist-failure flag,
    // which the abort leaves set.
    EXPECT_EQ(state(), expected);
}

TEST_F(MeetingAbortTest, AFailedCoreCallKeepsTheMeetingCurrent)
{
    controller()->setCurrentRecording(QStringLiteral("m1"), true);
    const MeetingViewState recording = state();
    EXPECT_CALL(*m_meetings, markMeetingAborted(QStringLiteral("m1"))).WillOnce([](const QString&) {
        return test::rejected(QStringLiteral("INTERNAL_ERROR"));
    });
    // When the core rejects the call, the controller reports a failure and leaves the view exactly
    // as it was, m1 still current.
    EXPECT_FALSE(runTask(controller()->abortCurrentMeeting()).isSuccess());
    EXPECT_EQ(state(), recording);
}

TEST_F(MeetingAbortTest, TransitionsRunOneAtATime)
{
    controller()->setCurrentRecording(QStringLiteral("m1"), true);
    // The core's answer is delayed by a 20 ms single-shot timer, so the second abort arrives while
    // the first still holds the transition lock.
    EXPECT_CALL(*m_meetings, markMeetingAborted(QStringLiteral("m1"))).WillOnce([](const QString&) -> QCoro::Task<void> {
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(20);
        co_await qCoro(timer).waitForTimeout();
    });
    // The second abort waits for the first and then finds no meeting.
    QCoro::Task<Result<void>> first = controller()->abortCurrentMeeting();
    QCoro::Task<Result<void>> second = controller()->abortCurrentMeeting();
    EXPECT_TRUE(runTask(std::move(first)).isSuccess());
    // The second abort succeeds without a second core call, because WillOnce allows only one. The
    // first has already cleared m1 by the time the second runs.
    EXPECT_TRUE(runTask(std::move(second)).isSuccess());
}

} // namespace
} // namespace cf
