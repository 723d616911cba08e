// The recovery of an interrupted recording through a scripted dialog and a
// scripted core: what each choice asks of the core, the live meeting and
// the list, and what the screen is told.

#include "features/library/logic/resume_dialog_controller.h"

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <gmock/gmock.h>

#include "core/meetings/meetings_list_controller.h"
#include "core/ready_tasks.h"
#include "core/services/meeting_service.h"
#include "core/session/meeting_controller.h"
#include "features/library/logic/resume_dialog_host.h"
#include "native/api_error.h"
#include "native/generated/mock_meetings_port.h"
#include "support/meeting_samples.h"
#include "support/run_task.h"

namespace cf {
namespace {

// Error text starts with a fixed lead followed by the core's message, so only the lead is matched.
MATCHER_P(startsWith, prefix, "starts with the given text")
{
    return arg.startsWith(prefix);
}

using test::meeting;
using test::readyVoid;
using testing::_;
using testing::Return;

// isShown reports whether the screen is still there; the controller checks it before asking and
// again after the answer.
class MockResumeDialogHost : public ResumeDialogHost {
public:
    MOCK_METHOD(bool, isShown, (), (const, override));
    MOCK_METHOD(QCoro::Task<std::optional<bool>>, ask, (ResumeDialogForm form), (override));
    MOCK_METHOD(QCoro::Task<bool>, confirmEndCurrent, (QString message, QString confirmKey), (override));
    MOCK_METHOD(void, showError, (const QString& message), (override));
    MOCK_METHOD(void, openResumedMeeting, (const QString& meetingId), (override));
    MOCK_METHOD(void, setProcessing, (bool processing), (override));
};

class ResumeDialogControllerTest : public testing::Test {
protected:
    ResumeDialogControllerTest()
    {
        // Every test starts with the screen shown; a later EXPECT_CALL takes precedence, since
        // gMock tries the newest matching expectation first.
        EXPECT_CALL(m_host, isShown()).WillRepeatedly(Return(true));
        ON_CALL(*m_port, listMeetings()).WillByDefault([] { return test::ready(QList<Meeting>{}); });
    }

    // The dialog answers `outcome`.
    void answer(std::optional<bool> outcome)
    {
        // nullopt stands for the dialog closed without a choice.
        EXPECT_CALL(m_host, ask(_)).WillOnce([outcome](const ResumeDialogForm&) { return test::ready(outcome); });
    }

    void run(const Meeting& orphan, ResumeDialogCaller caller = ResumeDialogCaller::meetingsPage)
    {
        // A new controller for each run, awaited to completion before the test checks anything.
        ResumeDialogController controller({m_service, m_live, m_list}, m_host);
        test::runTask(controller.run(orphan, caller));
    }

    std::shared_ptr<MockMeetingsPort> m_port = std::make_shared<testing::NiceMock<MockMeetingsPort>>();
    std::shared_ptr<const MeetingService> m_service = std::make_shared<MeetingService>(m_port, nullptr, nullptr);
    std::shared_ptr<MeetingController> m_live = std::make_shared<MeetingController>(
        [service = m_service] { return service; }, [](const QString&) { return true; });
    int m_listLoads = 0;
    // The list loader counts its calls, so tests can tell whether the controller reloaded the
    // list; each call returns an empty success.
    std::shared_ptr<MeetingsListController> m_list =
        std::make_shared<MeetingsListController>([this]() -> QCoro::Task<Result<QList<Meeting>>> {
            ++m_listLoads;
            co_return Result<QList<Meeting>>(Success(QList<Meeting>{}));
        });
    testing::StrictMock<MockResumeDialogHost> m_host;
};

TEST_F(ResumeDialogControllerTest, AScreenAlreadyGoneAsksNothing)
{
    // The screen is gone before asking, so the strict host gets no ask and nothing happens.
    EXPECT_CALL(m_host, isShown()).WillOnce(Return(false));
    run(meeting("o1", MeetingStatus::recording));
}

TEST_F(ResumeDialogControllerTest, ACancelOrAScreenGoneDuringTheDialogChangesNothing)
{
    EXPECT_CALL(*m_port, cleanupOtherOrphans(_)).Times(0);
    EXPECT_CALL(*m_port, markMeetingAborted(_)).Times(0);
    answer(std::nullopt);
    run(meeting("o1", MeetingStatus::recording));

    // Shown at the first check but gone once the answer comes, so the resume answer is dropped and
    // the port is never called.
    EXPECT_CALL(m_host, isShown()).WillOnce(Return(true)).WillOnce(Return(false));
    answer(true);
    run(meeting("o1", MeetingStatus::recording));
}

TEST_F(ResumeDialogControllerTest, ResumingCleansUpTheOthersAndOpensTheMeeting)
{
    answer(true);
    // Orders the calls: processing is switched on before the cleanup and off only after the
    // meeting is opened.
    testing::InSequence order;
    EXPECT_CALL(m_host, setProcessing(true));
    EXPECT_CALL(*m_port, cleanupOtherOrphans(QString("o1"))).WillOnce([](const QString&) { return readyVoid(); });
    EXPECT_CALL(m_host, openResumedMeeting(QString("o1")));
    EXPECT_CALL(m_host, setProcessing(false));
    run(meeting("o1", MeetingStatus::recording));
}

TEST_F(ResumeDialogControllerTest, AnIdUnfitForARouteIsResumedButNotOpened)
{
    answer(true);
    EXPECT_CALL(m_host, setProcessing(_)).Times(2);
    EXPECT_CALL(*m_port, cleanupOtherOrphans(QString("a/b"))).WillOnce([](const QString&) { return readyVoid(); });
    EXPECT_CALL(m_host, openResumedMeeting(_)).Times(0);
    // The id contains a slash: the other orphans are still cleaned up, but no screen is opened for
    // it.
    run(meeting("a/b", MeetingStatus::recording));
}

TEST_F(ResumeDialogControllerTest, AFailedCleanUpTellsAndOpensNothing)
{
    answer(true);
    EXPECT_CALL(m_host, setProcessing(_)).Times(2);
    // The cleanup fails, so the error is shown with its lead and the strict host gets no
    // openResumedMeeting.
    EXPECT_CALL(*m_port, cleanupOtherOrphans(_)).WillOnce([](const QString&) {
        return test::failingVoid(ApiError(QStringLiteral("INTERNAL_ERROR"), QStringLiteral("boom")));
    });
    EXPECT_CALL(m_host, showError(startsWith(QStringLiteral("清理其他会议失败："))));
    run(meeting("o1", MeetingStatus::recording));
}

TEST_F(ResumeDialogControllerTest, WithAnotherMeetingCurrentTheUserIsAskedAndItIsEndedFirst)
{
    // Another meeting is recording, so the user is asked to end it; it is ended before the
    // cleanup, and afterwards no recording is current.
    m_live->setCurrentRecording(QStringLiteral("live"), true);
    answer(true);
    EXPECT_CALL(m_host, setProcessing(_)).Times(2);
    // Declared after the setProcessing expectation, so only the calls below are held to this
    // order.
    testing::InSequence order;
    EXPECT_CALL(m_host, confirmEndCurrent(_, QString("meetings-resume-confirm-end-current"))).WillOnce([] {
        return test::ready(true);
    });
    EXPECT_CALL(*m_port, meetingEndFast(QString("live"))).WillOnce([](const QString&) { return readyVoid(); });
    EXPECT_CALL(*m_port, cleanupOtherOrphans(QString("o1"))).WillOnce([](const QString&) { return readyVoid(); });
    EXPECT_CALL(m_host, openResumedMeeting(QString("o1")));
    run(meeting("o1", MeetingStatus::recording));
    EXPECT_EQ(m_live->state().currentRecordingId, std::nullopt);
}

TEST_F(ResumeDialogControllerTest, RefusingToEndTheCurrentOneOrAFailedEndResumesNothing)
{
    // Refusing, or agreeing when the end then fails, leaves "live" current and skips the cleanup;
    // each round clears the expectations, so the constructor's isShown default is set again.
    for (const bool agreed : {false, true}) {
        SCOPED_TRACE(agreed);
        m_live->setCurrentRecording(QStringLiteral("live"), true);
        answer(true);
        EXPECT_CALL(m_host, setProcessing(_)).Times(2);
        EXPECT_CALL(m_host, confirmEndCurrent(_, _)).WillOnce([agreed] { return test::ready(agreed); });
        if (agreed) {
            EXPECT_CALL(*m_port, meetingEndFast(QString("live"))).WillOnce([](const QString&) {
                return test::failingVoid(ApiError(QStringLiteral("INTERNAL_ERROR"), QStringLiteral("boom")));
            });
            EXPECT_CALL(m_host, showError(startsWith(QStringLiteral("结束当前会议失败："))));
        }
        EXPECT_CALL(*m_port, cleanupOtherOrphans(_)).Times(0);
        run(meeting("o1", MeetingStatus::recording));
        EXPECT_EQ(m_live->state().currentRecordingId, QStringLiteral("live"));
        testing::Mock::VerifyAndClearExpectations(&m_host);
        testing::Mock::VerifyAndClearExpectations(m_port.get());
        EXPECT_CALL(m_host, isShown()).WillRepeatedly(Return(true));
    }
}

TEST_F(ResumeDialogControllerTest, ArchivingNeverCleansUpAndReloadsTheListOnlyForTheHomeBanner)
{
    m_live->setCurrentRecording(QStringLiteral("live"), true);
    // Archiving ends nothing and cleans nothing up even with a current recording; only the home
    // banner caller reloads the list afterwards.
    const struct {
        ResumeDialogCaller caller;
        int loads;
    } cases[] = {{ResumeDialogCaller::meetingsPage, 0}, {ResumeDialogCaller::homeBanner, 1}};
    for (const auto& c : cases) {
        m_listLoads = 0;
        answer(false);
        EXPECT_CALL(m_host, setProcessing(_)).Times(2);
        EXPECT_CALL(*m_port, markMeetingAborted(QString("o1"))).WillOnce([](const QString&) { return readyVoid(); });
        EXPECT_CALL(*m_port, cleanupOtherOrphans(_)).Times(0);
        EXPECT_CALL(*m_port, meetingEndFast(_)).Times(0);
        run(meeting("o1", MeetingStatus::recording), c.caller);
        EXPECT_EQ(m_listLoads, c.loads);
        testing::Mock::VerifyAndClearExpectations(&m_host);
        EXPECT_CALL(m_host, isShown()).WillRepeatedly(Return(true));
    }
}

TEST_F(ResumeDialogControllerTest, AFailedArchiveTellsAndLoadsNothing)
{
    answer(false);
    EXPECT_CALL(m_host, setProcessing(_)).Times(2);
    // A failed archive shows its lead and does not reload the list.
    EXPECT_CALL(*m_port, markMeetingAborted(_)).WillOnce([](const QString&) {
        return test::failingVoid(ApiError(QStringLiteral("INTERNAL_ERROR"), QStringLiteral("boom")));
    });
    EXPECT_CALL(m_host, showError(startsWith(QStringLiteral("归档失败："))));
    run(meeting("o1", MeetingStatus::recording));
    EXPECT_EQ(m_listLoads, 0);
}

} // namespace
} // namespace cf
