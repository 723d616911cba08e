// The meeting controller's abort, as the close flow and the router use it.

#include "core/session/meeting_controller.h"

#include <memory>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QTimer>

#include <qcoro/qcorotimer.h>

#include "core/port_override.h"
#include "core/providers/core_providers.h"
#include "native/api_error.h"
#include "native/generated/mock_confera_api_port.h"
#include "platform/state/provider_container.h"
#include "support/run_task.h"

namespace cf {
namespace {

using test::runTask;

class MeetingAbortTest : public testing::Test {
protected:
    MeetingAbortTest()
    {
        test::usePort(m_container, m_port);
    }

    std::shared_ptr<MeetingController> controller() { return m_container.controller(meetingControllerProvider); }

    std::shared_ptr<testing::StrictMock<MockConferaApiPort>> m_port =
        std::make_shared<testing::StrictMock<MockConferaApiPort>>();
    ProviderContainer m_container;
};

TEST_F(MeetingAbortTest, WithoutACurrentMeetingSucceedsWithoutTheCore)
{
    EXPECT_TRUE(runTask(controller()->abortCurrentMeeting()).isSuccess());
}

TEST_F(MeetingAbortTest, MarksTheMeetingAbortedAndClearsIt)
{
    controller()->publish({true, QStringLiteral("m1"), true, true});
    EXPECT_CALL(*m_port, markMeetingAborted(QStringLiteral("m1"))).WillOnce([](const QString&) -> QCoro::Task<void> { co_return; });
    EXPECT_TRUE(runTask(controller()->abortCurrentMeeting()).isSuccess());
    EXPECT_EQ(m_container.read(meetingControllerProvider), (MeetingViewState{false, std::nullopt, false, true}));
}

TEST_F(MeetingAbortTest, AFailedCoreCallKeepsTheMeetingCurrent)
{
    const MeetingViewState recording{true, QStringLiteral("m1"), false, false};
    controller()->publish(recording);
    EXPECT_CALL(*m_port, markMeetingAborted(QStringLiteral("m1"))).WillOnce([](const QString&) -> QCoro::Task<void> {
        throw ApiError(QStringLiteral("INTERNAL_ERROR"), QStringLiteral("db"));
        co_return;
    });
    EXPECT_FALSE(runTask(controller()->abortCurrentMeeting()).isSuccess());
    EXPECT_EQ(m_container.read(meetingControllerProvider), recording);
}

TEST_F(MeetingAbortTest, TransitionsRunOneAtATime)
{
    controller()->publish({true, QStringLiteral("m1"), false, false});
    EXPECT_CALL(*m_port, markMeetingAborted(QStringLiteral("m1"))).WillOnce([](const QString&) -> QCoro::Task<void> {
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(20);
        co_await qCoro(timer).waitForTimeout();
    });
    // The second abort waits for the first and then finds no meeting.
    QCoro::Task<Result<void>> first = controller()->abortCurrentMeeting();
    QCoro::Task<Result<void>> second = controller()->abortCurrentMeeting();
    EXPECT_TRUE(runTask(std::move(first)).isSuccess());
    EXPECT_TRUE(runTask(std::move(second)).isSuccess());
}

} // namespace
} // namespace cf
