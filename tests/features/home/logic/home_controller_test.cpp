// The home page's logic through a fake host over a scripted list: the
// greeting and date of its clock, the recent section, the recovery banner
// and opening a recent meeting by its status.

#include "features/home/logic/home_controller.h"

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
#include "features/home/logic/home_host.h"
#include "support/fake_clock.h"
#include "support/meeting_samples.h"
#include "support/run_task.h"

namespace cf {
namespace {

using test::meeting;
using test::readyVoid;
using testing::_;
using testing::Return;

// Every host call the controller can make is mocked here, and the fixture wraps the mock in
// StrictMock, so any call a test did not expect fails it.
class MockHomeHost : public HomeHost {
public:
    MOCK_METHOD(void, go, (const QString& location), (override));
    MOCK_METHOD(bool, openMeetingScreen, (MeetingOpenKind kind, const Meeting& meeting), (override));
    MOCK_METHOD(void, showInfo, (const QString& message), (override));
    MOCK_METHOD(void, showError, (const QString& message), (override));
    MOCK_METHOD(QCoro::Task<void>, offerRecovery, (Meeting meeting), (override));
};

// Header rows carry a set header optional and no meaningful meeting, so they are skipped; the
// result keeps the meeting ids in state order.
QStringList recentIds(const HomeViewState& state)
{
    QStringList ids;
    for (const HomeRecentRow& row : state.recent) {
        if (!row.header)
            ids.append(row.meeting.id);
    }
    return ids;
}

class HomeControllerTest : public testing::Test {
protected:
    static test::FakeClock clockAt(const QDateTime& now)
    {
        test::FakeClock clock;
        clock.setNow(now);
        return clock;
    }

    // The loader below returns m_listed, so setting it first and then running load makes the
    // controller see exactly this list.
    void loaded(QList<Meeting> meetings)
    {
        m_listed = std::move(meetings);
        test::runTask(m_list->load());
    }

    // Maps the controller's recovery meeting to its id, or to nullopt when no banner is shown.
    std::optional<QString> bannerId() const
    {
        const std::optional<Meeting>& recovery = m_controller.state().recovery;
        return recovery ? std::optional<QString>(recovery->id) : std::nullopt;
    }

    // A service with no port, needed only to build the live meeting controller below.
    std::shared_ptr<const MeetingService> m_service =
        std::make_shared<MeetingService>(std::shared_ptr<const MeetingsPort>(), nullptr, nullptr);
    // The live controller gets a factory that hands back that service and a predicate that accepts
    // every id.
    std::shared_ptr<MeetingController> m_live = std::make_shared<MeetingController>(
        [service = m_service] { return service; }, [](const QString&) { return true; });
    QList<Meeting> m_listed;
    bool m_listFails = false;
    std::optional<QString> m_currentOnLoad;
    int m_loads = 0;
    // The scripted loader counts each call in m_loads and, when m_currentOnLoad is set, makes that
    // meeting the current recording partway through the reload. It fails with internalError while
    // m_listFails is true and otherwise returns m_listed.
    std::shared_ptr<MeetingsListController> m_list =
        std::make_shared<MeetingsListController>([this]() -> QCoro::Task<Result<QList<Meeting>>> {
            ++m_loads;
            if (m_currentOnLoad)
                m_live->setCurrentRecording(*m_currentOnLoad, true);
            if (m_listFails)
                co_return Result<QList<Meeting>>(Fail(CfException(CfErrorCode::internalError, QStringLiteral("boom"))));
            co_return Result<QList<Meeting>>(Success(m_listed));
        });
    std::shared_ptr<ImportFailureReasons> m_failures = std::make_shared<ImportFailureReasons>();
    // The clock is fixed at 9:30 in the morning, and hour 9 falls in the 6 to 11 band that the
    // rules test maps to the morning greeting.
    test::FakeClock m_clock = clockAt(QDateTime(QDate(2026, 3, 9), QTime(9, 30)));
    test::LogCapture m_log;
    testing::StrictMock<MockHomeHost> m_host;
    // The controller is declared last, so the list, live controller, failure reasons, host and
    // clock it takes are all built first.
    HomeController m_controller{{m_list, m_live, m_failures}, m_host, m_clock.clock()};
};

TEST_F(HomeControllerTest, GreetsByTheClocksHourAndDate)
{
    EXPECT_EQ(m_controller.state().greeting, QStringLiteral("早上好"));
    EXPECT_EQ(m_controller.state().date, QStringLiteral("2026 年 3 月 9 日 · 周一"));
}

TEST_F(HomeControllerTest, TheRecentSectionFollowsTheListWithFiveMeetingsThatAreNotDrafts)
{
    // Before the first load the recent section shows its loading state.
    EXPECT_EQ(m_controller.state().recentBody, HomeRecentBody::loading);
    loaded({});
    EXPECT_EQ(m_controller.state().recentBody, HomeRecentBody::empty);

    QList<Meeting> meetings;
    for (const char* id : {"e1", "e2", "e3", "e4", "e5", "e6"})
        meetings.append(meeting(id, MeetingStatus::ended));
    // d1 is planned, a draft, so it is skipped; of the six ended meetings only the first five, e1
    // to e5, are kept.
    meetings.insert(1, meeting("d1", MeetingStatus::planned));
    loaded(meetings);
    EXPECT_EQ(m_controller.state().recentBody, HomeRecentBody::list);
    EXPECT_EQ(recentIds(m_controller.state()), (QStringList{"e1", "e2", "e3", "e4", "e5"}));
    ASSERT_FALSE(m_controller.state().recent.isEmpty());
    // The list opens with a header row ahead of the meeting rows.
    EXPECT_TRUE(m_controller.state().recent.first().header.has_value());

    m_listFails = true;
    test::runTask(m_list->load());
    // A failed reload turns the section to its error state and drops every row, including ones
    // that were shown before.
    EXPECT_EQ(m_controller.state().recentBody, HomeRecentBody::error);
    EXPECT_TRUE(m_controller.state().recent.isEmpty());
}

TEST_F(HomeControllerTest, ARowKnowsTheCurrentRecordingAndWhyAnImportFailed)
{
    Meeting failed = meeting("f1", MeetingStatus::aborted);
    failed.source = QStringLiteral("imported");
    // The import failure reason for f1 is noted before the load, and the row for f1 is expected to
    // carry it.
    m_failures->note(MeetingState{QStringLiteral("f1"), MeetingStateStatus::aborted, false,
                                  QStringLiteral("文件格式不支持"), false});
    // r1 is made current before the load, so its row is flagged as the current recording while
    // f1's row is not.
    m_live->setCurrentRecording(QStringLiteral("r1"), true);
    loaded({failed, meeting("r1", MeetingStatus::recording)});
    QHash<QString, HomeRecentRow> rows;
    for (const HomeRecentRow& row : m_controller.state().recent) {
        if (!row.header)
            rows.insert(row.meeting.id, row);
    }
    EXPECT_EQ(rows.value(QStringLiteral("f1")).importFailureReason, QStringLiteral("文件格式不支持"));
    EXPECT_FALSE(rows.value(QStringLiteral("f1")).isCurrentRecording);
    EXPECT_TRUE(rows.value(QStringLiteral("r1")).isCurrentRecording);
}

TEST_F(HomeControllerTest, TheBannerStandsForTheFirstOrphanUntilClosedOrCurrentOrAFailedLoad)
{
    // live is the current recording and so is no orphan, which leaves o1 as the first orphan.
    m_live->setCurrentRecording(QStringLiteral("live"), true);
    loaded({meeting("live", MeetingStatus::recording), meeting("o1", MeetingStatus::recording),
            meeting("o2", MeetingStatus::recording)});
    EXPECT_EQ(bannerId(), QStringLiteral("o1"));
    m_controller.dismissRecovery(QStringLiteral("o1"));
    EXPECT_EQ(bannerId(), std::nullopt);
    // Dismissing hides the banner even though o2 is still an orphan, and the id is kept in
    // dismissedRecoveryIds.
    EXPECT_TRUE(m_controller.state().dismissedRecoveryIds.contains(QStringLiteral("o1")));
    // A reload keeps it closed while o1 stays first.
    test::runTask(m_list->load());
    EXPECT_EQ(bannerId(), std::nullopt);

    // Another current meeting leaves the one recorded before as the first orphan.
    m_live->setCurrentRecording(QStringLiteral("o1"), true);
    // No reload is run here: once o1 is current, live becomes an orphan that was never dismissed
    // and comes first, so the banner moves to it.
    EXPECT_EQ(bannerId(), QStringLiteral("live"));
    m_listFails = true;
    test::runTask(m_list->load());
    // A failed load leaves no banner at all.
    EXPECT_EQ(bannerId(), std::nullopt);
}

TEST_F(HomeControllerTest, ARecentMeetingOpensItsScreenTheMeetingsPageForAnOrphanOrARefusal)
{
    loaded({meeting("e1", MeetingStatus::ended), meeting("o1", MeetingStatus::recording)});
    EXPECT_CALL(m_host, openMeetingScreen(MeetingOpenKind::postMeeting, testing::Field(&Meeting::id, QString("e1"))))
        .WillOnce(Return(true));
    m_controller.openMeeting(meeting("e1", MeetingStatus::ended));

    EXPECT_CALL(m_host, go(QString("/meetings")));
    // An orphan recording goes to /meetings instead of opening a screen; StrictMock would fail a
    // call to openMeetingScreen here.
    m_controller.openMeeting(meeting("o1", MeetingStatus::recording));

    EXPECT_CALL(m_host, openMeetingScreen(_, _)).WillOnce(Return(false));
    EXPECT_CALL(m_host, showError(QString("无法打开该会议")));
    // When the host refuses to open the screen, the controller shows its error text instead.
    m_controller.openMeeting(meeting("a/b", MeetingStatus::ended));
}

TEST_F(HomeControllerTest, TappingTheBannerReloadsAndOffersWhatTheReloadSays)
{
    loaded({meeting("o1", MeetingStatus::recording)});
    Meeting ended = meeting("o1", MeetingStatus::ended, 2);
    // The reload will now return o1 as ended, which differs from the recording copy the banner
    // holds.
    m_listed = {ended};
    const int loadsBefore = m_loads;
    EXPECT_CALL(m_host, offerRecovery(testing::Field(&Meeting::status, MeetingStatus::ended))).WillOnce([] {
        return readyVoid();
    });
    test::runTask(m_controller.tapRecovery());
    // Tapping triggers exactly one reload and offers the ended copy that came back from it, not
    // the banner's stale one.
    EXPECT_EQ(m_loads, loadsBefore + 1);
}

TEST_F(HomeControllerTest, TheBannerOfTheMeetingThisRunRecordsOffersNothing)
{
    loaded({meeting("o1", MeetingStatus::recording)});
    ASSERT_EQ(bannerId(), QStringLiteral("o1"));
    // It becomes this run's current meeting while the list reloads.
    m_currentOnLoad = QStringLiteral("o1");
    EXPECT_CALL(m_host, offerRecovery(_)).Times(0);
    EXPECT_CALL(m_host, showInfo(QString("这场会议正在进行中，无需恢复")));
    // When the reloaded meeting turns out to be the current recording, the tap shows an info
    // message and offers no recovery.
    test::runTask(m_controller.tapRecovery());
}

TEST_F(HomeControllerTest, ABusyBannerIgnoresAnotherTap)
{
    loaded({meeting("o1", MeetingStatus::recording)});
    m_controller.setRecoveryBusy(QStringLiteral("o1"), true);
    const int loadsBefore = m_loads;
    test::runTask(m_controller.tapRecovery());
    // While o1 is marked busy, the tap returns without reloading.
    EXPECT_EQ(m_loads, loadsBefore);
    m_controller.setRecoveryBusy(QStringLiteral("o1"), false);
    // Clearing the busy flag resets recoveryBusyId to nullopt.
    EXPECT_EQ(m_controller.state().recoveryBusyId, std::nullopt);
}

} // namespace
} // namespace cf
