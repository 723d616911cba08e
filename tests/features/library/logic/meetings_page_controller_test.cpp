// The meetings page's logic through a fake host over a scripted core: the
// body it shows for the shared list, opening a card by its status, and the
// delete with its refusals.

#include "features/library/logic/meetings_page_controller.h"

#include <memory>
#include <optional>
#include <utility>

#include <gmock/gmock.h>

#include "core/log_capture.h"
#include "core/meetings/meetings_list_controller.h"
#include "core/ready_tasks.h"
#include "core/services/meeting_service.h"
#include "core/session/import_failures.h"
#include "core/session/meeting_controller.h"
#include "features/library/logic/meeting_list_model.h"
#include "features/library/logic/meetings_page_host.h"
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

// Held as a StrictMock in the fixture, so any host call a test does not expect fails it.
class MockMeetingsPageHost : public MeetingsPageHost {
public:
    MOCK_METHOD(QCoro::Task<bool>, confirmDelete, (MeetingsDeleteQuestion question), (override));
    MOCK_METHOD(void, showError, (const QString& message), (override));
    MOCK_METHOD(bool, openMeetingScreen, (MeetingOpenKind kind, const Meeting& meeting), (override));
    MOCK_METHOD(QCoro::Task<void>, offerRecovery, (Meeting meeting, bool marksBusy), (override));
    MOCK_METHOD(QCoro::Task<void>, rename, (Meeting meeting), (override));
};

class MeetingsPageControllerTest : public testing::Test {
protected:
    MeetingsPageControllerTest()
    {
        // The port is a NiceMock; listMeetings serves m_listed, or an INTERNAL_ERROR when
        // m_listFails is set, and tests can still override it with EXPECT_CALL.
        ON_CALL(*m_port, listMeetings()).WillByDefault([this] {
            if (m_listFails)
                return test::failing<QList<Meeting>>(
                    ApiError(QStringLiteral("INTERNAL_ERROR"), QStringLiteral("boom")));
            return test::ready(m_listed);
        });
    }

    // Stores what the port will return, runs the shared list controller's load to completion, then
    // flushes the page model so its rows can be read; the page shows the shared list rather than
    // loading it itself.
    void loaded(QList<Meeting> meetings)
    {
        m_listed = std::move(meetings);
        test::runTask(m_list->load());
        m_controller.model()->flush();
    }

    std::shared_ptr<MockMeetingsPort> m_port = std::make_shared<testing::NiceMock<MockMeetingsPort>>();
    std::shared_ptr<const MeetingService> m_service = std::make_shared<MeetingService>(m_port, nullptr, nullptr);
    std::shared_ptr<MeetingController> m_live = std::make_shared<MeetingController>(
        [service = m_service] { return service; }, [](const QString&) { return true; });
    std::shared_ptr<MeetingsListController> m_list = std::make_shared<MeetingsListController>(m_service);
    std::shared_ptr<ImportFailureReasons> m_failures = std::make_shared<ImportFailureReasons>();
    QList<Meeting> m_listed;
    bool m_listFails = false;
    test::LogCapture m_log;
    testing::StrictMock<MockMeetingsPageHost> m_host;
    // Declared last because members are built in declaration order, so every shared object it
    // takes exists before the controller is constructed; the host is passed by reference.
    MeetingsPageController m_controller{{m_service, m_list, m_live, m_failures, nullptr}, m_host};
};

TEST_F(MeetingsPageControllerTest, TheBodyFollowsTheList)
{
    // Nothing has been loaded yet, so the body starts as loading.
    EXPECT_EQ(m_controller.state().body, MeetingsPageBody::loading);
    // An empty list gives the empty body, and one meeting gives the list body.
    loaded({});
    EXPECT_EQ(m_controller.state().body, MeetingsPageBody::empty);
    loaded({meeting("m1", MeetingStatus::ended)});
    EXPECT_EQ(m_controller.state().body, MeetingsPageBody::list);
    EXPECT_TRUE(m_controller.model()->hasMeeting(QStringLiteral("m1")));

    // A failed reload shows the core's message and keeps the cards.
    m_listFails = true;
    // The reload goes through the page controller; on failure the body turns to error with the
    // core's message while the cards from the last good load stay.
    test::runTask(m_controller.reload());
    EXPECT_EQ(m_controller.state().body, MeetingsPageBody::error);
    EXPECT_FALSE(m_controller.state().errorText.isEmpty());
    EXPECT_TRUE(m_controller.model()->hasMeeting(QStringLiteral("m1")));
}

TEST_F(MeetingsPageControllerTest, OpeningLoadsOnlyAListNotHeldOrThatFailed)
{
    // Only one listing happens: the first opened() loads, and the second finds the list already
    // held.
    EXPECT_CALL(*m_port, listMeetings()).Times(1);
    m_controller.opened();
    m_controller.opened();
}

TEST_F(MeetingsPageControllerTest, TheCardsKnowTheCurrentRecordingAndWhyImportsFailed)
{
    Meeting failed = meeting("f1", MeetingStatus::aborted);
    failed.source = QStringLiteral("imported");
    // The reason is noted by meeting id before the list loads; the imported, aborted card f1 then
    // reports it.
    m_failures->note(MeetingState{QStringLiteral("f1"), MeetingStateStatus::aborted, false,
                                  QStringLiteral("文件格式不支持"), false});
    loaded({failed, meeting("m1", MeetingStatus::recording)});
    EXPECT_EQ(m_controller.model()->importFailureReason(QStringLiteral("f1")), QStringLiteral("文件格式不支持"));
    // Setting the live recording reaches the page model without a reload.
    m_live->setCurrentRecording(QStringLiteral("m1"), true);
    EXPECT_EQ(m_controller.model()->currentRecordingId(), QStringLiteral("m1"));
}

TEST_F(MeetingsPageControllerTest, ACardOpensItsScreenTheRecoveryOrARefusal)
{
    loaded({meeting("e1", MeetingStatus::ended), meeting("o1", MeetingStatus::recording)});
    // An ended meeting opens the post-meeting screen.
    EXPECT_CALL(m_host, openMeetingScreen(MeetingOpenKind::postMeeting, testing::Field(&Meeting::id, QString("e1"))))
        .WillOnce(Return(true));
    m_controller.openMeeting(QStringLiteral("e1"));

    // A meeting still recording goes to recovery instead, with marksBusy false when it is opened
    // from its card.
    EXPECT_CALL(m_host, offerRecovery(testing::Field(&Meeting::id, QString("o1")), false)).WillOnce([] {
        return readyVoid();
    });
    m_controller.openMeeting(QStringLiteral("o1"));

    // The host refusing to open the screen makes the controller show the fixed error.
    EXPECT_CALL(m_host, openMeetingScreen(_, _)).WillOnce(Return(false));
    EXPECT_CALL(m_host, showError(QString("无法打开该会议")));
    m_controller.openMeeting(QStringLiteral("e1"));

    // An id no longer listed opens nothing.
    m_controller.openMeeting(QStringLiteral("gone"));
}

TEST_F(MeetingsPageControllerTest, ResumingOffersTheRecoveryUnlessTheCardIsBusy)
{
    loaded({meeting("o1", MeetingStatus::recording)});
    // Resuming passes marksBusy true; once the resume flag is set the second call offers nothing,
    // so one offerRecovery is expected in all.
    EXPECT_CALL(m_host, offerRecovery(testing::Field(&Meeting::id, QString("o1")), true)).WillOnce([] {
        return readyVoid();
    });
    test::runTask(m_controller.resumeMeeting(QStringLiteral("o1")));
    m_controller.setResumeBusy(QStringLiteral("o1"), true);
    test::runTask(m_controller.resumeMeeting(QStringLiteral("o1")));
}

TEST_F(MeetingsPageControllerTest, AConfirmedDeleteCallsTheCoreAndReloads)
{
    loaded({meeting("m2", MeetingStatus::ended)});
    EXPECT_CALL(m_host, confirmDelete(_)).WillOnce([](MeetingsDeleteQuestion question) {
        // Both keys are built from the meeting id, here m2.
        EXPECT_EQ(question.confirmKey, QStringLiteral("meetings-item-m2-delete-confirm"));
        EXPECT_EQ(question.cancelKey, QStringLiteral("meetings-item-m2-delete-cancel"));
        return test::ready(true);
    });
    EXPECT_CALL(*m_port, deleteMeeting(QString("m2"))).WillOnce([](const QString&) { return readyVoid(); });
    // After the delete the list is reloaded, now empty, and after a flush the card is gone.
    EXPECT_CALL(*m_port, listMeetings()).WillOnce([] { return test::ready(QList<Meeting>{}); });
    test::runTask(m_controller.deleteMeeting(QStringLiteral("m2")));
    m_controller.model()->flush();
    EXPECT_FALSE(m_controller.model()->hasMeeting(QStringLiteral("m2")));
}

TEST_F(MeetingsPageControllerTest, ACancelledOrFailedDeleteKeepsTheMeetingAndClearsTheBusyFlag)
{
    loaded({meeting("m2", MeetingStatus::ended)});
    EXPECT_CALL(m_host, confirmDelete(_)).WillOnce([] { return test::ready(false); });
    // A cancelled dialog never reaches the port; the expectations are then cleared so the second
    // round starts fresh.
    EXPECT_CALL(*m_port, deleteMeeting(_)).Times(0);
    test::runTask(m_controller.deleteMeeting(QStringLiteral("m2")));
    testing::Mock::VerifyAndClearExpectations(m_port.get());

    EXPECT_CALL(m_host, confirmDelete(_)).WillOnce([] { return test::ready(true); });
    EXPECT_CALL(*m_port, deleteMeeting(QString("m2"))).WillOnce([](const QString&) {
        return test::failingVoid(ApiError(QStringLiteral("BAD_REQUEST"), QStringLiteral("会议不存在")));
    });
    // A failed delete shows the lead plus the core's message, clears the delete flag and keeps the
    // card.
    EXPECT_CALL(m_host, showError(startsWith(QStringLiteral("删除失败："))));
    test::runTask(m_controller.deleteMeeting(QStringLiteral("m2")));
    EXPECT_FALSE(m_controller.model()->isDeleteBusy(QStringLiteral("m2")));
    EXPECT_TRUE(m_controller.model()->hasMeeting(QStringLiteral("m2")));
}

TEST_F(MeetingsPageControllerTest, TheCurrentMeetingIsNeverDeletedAlsoWhenItBecameCurrentDuringTheDialog)
{
    loaded({meeting("m1", MeetingStatus::recording), meeting("m2", MeetingStatus::ended)});
    m_live->setCurrentRecording(QStringLiteral("m1"), true);
    EXPECT_CALL(*m_port, deleteMeeting(_)).Times(0);
    // m1 is the current recording, so the strict host gets no confirmDelete and the port no
    // delete.
    test::runTask(m_controller.deleteMeeting(QStringLiteral("m1")));

    // m2 becomes current while the dialog is open, so the check is made again after the answer and
    // the delete is refused with an error.
    EXPECT_CALL(m_host, confirmDelete(_)).WillOnce([this] {
        m_live->setCurrentRecording(QStringLiteral("m2"), true);
        return test::ready(true);
    });
    EXPECT_CALL(m_host, showError(QString("请先结束会议")));
    test::runTask(m_controller.deleteMeeting(QStringLiteral("m2")));
}

TEST_F(MeetingsPageControllerTest, OnlyFinishedMeetingsAreRenamed)
{
    loaded({meeting("e1", MeetingStatus::ended), meeting("r1", MeetingStatus::recording)});
    // Rename is offered only for a listed meeting that has finished; a recording one or an unknown
    // id gets false.
    EXPECT_TRUE(m_controller.offersRename(QStringLiteral("e1")));
    EXPECT_FALSE(m_controller.offersRename(QStringLiteral("r1")));
    EXPECT_FALSE(m_controller.offersRename(QStringLiteral("gone")));
    // The host receives the listed meeting, carrying the title the sample helper gives e1.
    EXPECT_CALL(m_host, rename(testing::Field(&Meeting::title, QString("会议 e1")))).WillOnce([] {
        return readyVoid();
    });
    test::runTask(m_controller.renameMeeting(QStringLiteral("e1")));
}

} // namespace
} // namespace cf
