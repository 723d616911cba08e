// The home page over a scripted port: the recent section (a failed import's
// tool tip included), opening a recent meeting by its status, and the
// recovery banner with its dialog.

#include "features/home/ui/home_page.h"

#include <memory>
#include <ostream>
#include <utility>
#include <vector>

#include <gmock/gmock.h>

#include <QDateTime>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QtTest/QTest>

#include "core/log_capture.h"
#include "core/meetings/meeting_entry.h"
#include "core/meetings/meetings_list_controller.h"
#include "core/port_override.h"
#include "core/ready_tasks.h"
#include "core/routing/route_paths.h"
#include "core/session/import_failures.h"
#include "core/session/meeting_controller.h"
#include "features/home/ui/home_widgets.h"
#include "native/api_error.h"
#include "native/generated/mock_area_ports.h"
#include "native/generated/mock_meetings_port.h"
#include "platform/completer.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"
#include "platform/state/unit.h"
#include "support/app_pages.h"
#include "support/meeting_samples.h"
#include "support/run_task.h"
#include "support/widget_lookup.h"
#include "ui/widgets/app_confirm_dialog.h"
#include "ui/widgets/app_snack_bar.h"
#include "ui/widgets/meeting_status_widgets.h"

namespace cf {
namespace {

using test::meeting;
using test::ready;
using test::readyVoid;
using test::waitUntil;
using testing::_;

// Wraps the completer in a task that finishes only when the test calls complete, so a mocked call
// can be held mid-flight.
QCoro::Task<void> whenCompleted(std::shared_ptr<test::Completer<Unit>> gate)
{
    co_await gate->task();
}

class HomePageTest : public testing::Test {
protected:
    HomePageTest()
    {
        test::usePort(m_container, m_port);
        m_router.start();
        // The window is sized but not shown; open shows it after the page is built.
        m_window.resize(900, 900);
    }

    // The page is deleted before the members it uses are destroyed; QPointer reads null if a test
    // already deleted it, and the delete then does nothing.
    ~HomePageTest() override { delete m_page.data(); }

    // Writes through the shared list, so mock lambdas that captured it return the new contents on
    // their next call.
    void setList(const QList<Meeting>& meetings) { *m_meetings = meetings; }

    void open(const QList<Meeting>& meetings)
    {
        setList(meetings);
        auto list = m_meetings;
        // Every listMeetings call returns the list as it stands at that moment, so later setList
        // calls reach any reload, including those the page starts itself.
        EXPECT_CALL(m_port->meetings(), listMeetings()).WillRepeatedly([list] { return ready(*list); });
        m_page = test::buildRoutedPage<HomePage>(m_container, m_router, QString::fromLatin1(kHomeRoute), &m_window);
        m_page->resize(m_window.size());
        m_window.show();
        test::runTask(m_container.controller(meetingsListProvider)->load());
        // The explicit load is asserted to leave the list holding data before any test checks the
        // page.
        ASSERT_TRUE(MeetingsListController::holdsData(m_container.read(meetingsListProvider)));
    }

    std::shared_ptr<MeetingController> live() { return m_container.controller(meetingControllerProvider); }

    QStringList recentIds() const
    {
        QStringList ids;
        for (RecentMeetingItem* item : m_page->findChildren<RecentMeetingItem*>())
            ids.append(item->objectName().mid(QStringLiteral("home-recent-").size()));
        return ids;
    }

    void clickRecent(const char* id)
    {
        auto* item = m_page->findChild<RecentMeetingItem*>(QStringLiteral("home-recent-") + QString::fromLatin1(id));
        ASSERT_NE(item, nullptr) << id;
        // Clicks the row's centre with the mouse rather than calling a slot, so the row's own
        // click handling runs.
        QTest::mouseClick(item, Qt::LeftButton, {}, item->rect().center());
    }

    QString bannerId() const
    {
        RecoveryBanner* banner = m_page->recoveryBanner();
        // Reads none when the page has no banner.
        return banner ? banner->meeting().id : QStringLiteral("none");
    }

    QPushButton* bannerAction() const
    {
        return m_page->findChild<QPushButton*>(QStringLiteral("home-recovery-action"));
    }

    // Waits for a confirm dialog to appear under the window, since it opens only after the tap's
    // reload has finished.
    AppConfirmDialog* dialog() { return test::waitForChild<AppConfirmDialog>(m_window); }

    test::LogCapture m_log;
    std::shared_ptr<MockAreaPorts> m_port = std::make_shared<MockAreaPorts>();
    std::shared_ptr<QList<Meeting>> m_meetings = std::make_shared<QList<Meeting>>();
    ProviderContainer m_container;
    // The router starts at /home, and its callback returns an empty optional for every route
    // state.
    Router m_router{appRoutes(), QStringLiteral("/home"), [](const RouteState&) { return std::optional<QString>(); }};
    QWidget m_window;
    // Snack bars shown on the window land in this host, and the tests read their messages from it.
    AppSnackBarHost m_host{&m_window};
    QPointer<HomePage> m_page;
};

TEST_F(HomePageTest, ShowsTheFirstFiveMeetingsThatAreNotDraftsOrTheEmptyNote)
{
    open({});
    EXPECT_EQ(m_page->objectName(), QStringLiteral("page-home"));
    // An empty list shows the empty note.
    EXPECT_TRUE(m_page->findChild<QWidget*>(QStringLiteral("home-recent-empty"))->isVisible());

    QList<Meeting> meetings;
    for (const char* id : {"e1", "e2", "e3", "e4", "e5", "e6", "e7"})
        meetings.append(meeting(id, MeetingStatus::ended));
    // d1 and d2 are drafts placed between the ended meetings; both are skipped and only the first
    // five ended meetings are shown.
    meetings.insert(1, meeting("d1", MeetingStatus::planned));
    meetings.insert(3, meeting("d2", MeetingStatus::planned));
    setList(meetings);
    test::runTask(m_container.controller(meetingsListProvider)->load());
    EXPECT_EQ(recentIds(), (QStringList{"e1", "e2", "e3", "e4", "e5"}));
    EXPECT_TRUE(m_page->findChild<QWidget*>(QStringLiteral("home-recent-list"))->isVisible());
}

TEST_F(HomePageTest, ATitleIsOneLineCutWithAnEllipsisAndAnEmptyOneIsNamedUntitled)
{
    Meeting untitled = meeting("u", MeetingStatus::ended);
    untitled.title.clear();
    // Both meetings are marked as generated, yet only the one with a nonempty title gets the AI
    // badge, and the empty one reads as untitled.
    untitled.titleGenerated = 1;
    Meeting titled = meeting("l", MeetingStatus::ended);
    // Two hundred copies of one wide character are far more than a row can hold.
    titled.title = QString(200, QChar(0x4F1A));
    titled.titleGenerated = 1;
    open({untitled, titled});
    const auto titleOf = [&](const char* id) {
        auto* item = m_page->findChild<RecentMeetingItem*>(QStringLiteral("home-recent-") + QString::fromLatin1(id));
        return item ? item->findChild<QLabel*>(QStringLiteral("home-recent-title")) : nullptr;
    };
    ASSERT_TRUE(titleOf("u") && titleOf("l"));
    EXPECT_EQ(titleOf("u")->text(), QStringLiteral("无标题会议"));
    EXPECT_EQ(titleOf("u")->parentWidget()->findChildren<MeetingAiBadge*>().size(), 0);
    EXPECT_EQ(titleOf("l")->parentWidget()->findChildren<MeetingAiBadge*>().size(), 1);
    // Polls until the title ends with an ellipsis (U+2026), then checks that the cut text fits the
    // label while the tool tip keeps the whole title.
    ASSERT_TRUE(waitUntil([&] { return titleOf("l")->text().endsWith(QChar(0x2026)); }));
    EXPECT_LE(titleOf("l")->fontMetrics().horizontalAdvance(titleOf("l")->text()), titleOf("l")->width());
    EXPECT_EQ(titleOf("l")->toolTip(), titled.title);
}

TEST_F(HomePageTest, AFailedImportTellsWhyInItsToolTipAsTheMeetingsPageDoes)
{
    Meeting heard = meeting("f1", MeetingStatus::aborted);
    heard.source = QStringLiteral("imported");
    Meeting unheard = meeting("f2", MeetingStatus::aborted);
    unheard.source = QStringLiteral("imported");
    // f1's reason is noted in the container's shared failure reasons before the page opens.
    m_container.read(importFailureReasonsProvider)
        ->note(MeetingState{QStringLiteral("f1"), MeetingStateStatus::aborted, false,
                            QStringLiteral("文件格式不支持"), false});
    open({heard, unheard, meeting("e1", MeetingStatus::ended)});
    const struct {
        const char* id;
        QString tip;
    } cases[] = {
        {"f1", QStringLiteral("会议 f1\n导入失败：文件格式不支持")},
        {"f2", QStringLiteral("会议 f2\n导入失败：导入未能完成，请重新导入该文件")},
        {"e1", QStringLiteral("会议 e1")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        auto* item = m_page->findChild<RecentMeetingItem*>(QStringLiteral("home-recent-") + QString::fromLatin1(c.id));
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->toolTip(), c.tip);
        // The row and its title label carry the same tool tip.
        EXPECT_EQ(item->findChild<QLabel*>(QStringLiteral("home-recent-title"))->toolTip(), c.tip);
    }
}

TEST_F(HomePageTest, ShowingThePageLoadsAListItDoesNotHoldOrThatFailed)
{
    EXPECT_CALL(m_port->meetings(), listMeetings()).WillOnce([] {
        return test::failing<QList<Meeting>>(ApiError(QStringLiteral("INTERNAL"), QStringLiteral("boom")));
    });
    m_page = test::buildRoutedPage<HomePage>(m_container, m_router, QString::fromLatin1(kHomeRoute), &m_window);
    m_window.show();
    ASSERT_TRUE(
        waitUntil([&] { return m_page->findChild<QWidget*>(QStringLiteral("home-recent-error"))->isVisible(); }));
    // Expectations are verified and cleared so that each visit below sets its own listMeetings
    // count.
    m_port->verifyAndClearExpectations();

    // A new visit after the failure loads again.
    delete m_page.data();
    EXPECT_CALL(m_port->meetings(), listMeetings()).WillOnce([] {
        return ready(QList<Meeting>{meeting("e1", MeetingStatus::ended)});
    });
    m_page = test::buildRoutedPage<HomePage>(m_container, m_router, QString::fromLatin1(kHomeRoute), &m_window);
    m_page->show();
    // After a failed load, the new visit loads again and shows e1.
    ASSERT_TRUE(waitUntil([&] { return recentIds() == QStringList{QStringLiteral("e1")}; }));
    m_port->verifyAndClearExpectations();

    // One that finds the list loaded keeps it.
    delete m_page.data();
    EXPECT_CALL(m_port->meetings(), listMeetings()).Times(0);
    m_page = test::buildRoutedPage<HomePage>(m_container, m_router, QString::fromLatin1(kHomeRoute), &m_window);
    m_page->show();
    // Events are drained so that any load the page deferred would have run before the check.
    test::drainEvents();
    EXPECT_EQ(recentIds(), QStringList{QStringLiteral("e1")});
}

TEST_F(HomePageTest, TheCardsAndViewAllGoToTheirPages)
{
    open({});
    const struct {
        const char* key;
        const char* location;
    } cases[] = {
        {"home-cta-new-meeting", "/pre-meeting"}, {"home-cta-import", "/importing"}, {"home-view-all", "/meetings"},
        {"home-todos", "/todos"}};
    for (const auto& c : cases) {
        // Each case starts again from /home so that the click is the only navigation.
        m_router.go(QStringLiteral("/home"));
        auto* target = m_page->findChild<QWidget*>(QString::fromLatin1(c.key));
        ASSERT_NE(target, nullptr) << c.key;
        QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
        EXPECT_EQ(m_router.current().location, QString::fromLatin1(c.location)) << c.key;
        // Every destination is reached with no string argument.
        EXPECT_FALSE(m_router.current().argument.as<QString>()) << c.key;
    }
}

// A keyboard user reaches the two cards with Tab and opens them with Enter
// or Space, as a click would.
TEST_F(HomePageTest, TheCardsOpenFromTheKeyboard)
{
    open({});
    const struct {
        const char* key;
        Qt::Key press;
        const char* location;
    } cases[] = {{"home-cta-new-meeting", Qt::Key_Return, "/pre-meeting"}, {"home-cta-import", Qt::Key_Space, "/importing"}};
    for (const auto& c : cases) {
        m_router.go(QStringLiteral("/home"));
        auto* card = m_page->findChild<QWidget*>(QString::fromLatin1(c.key));
        ASSERT_NE(card, nullptr) << c.key;
        // The card must take Tab focus before the key press is expected to open it.
        EXPECT_TRUE(card->focusPolicy() & Qt::TabFocus) << c.key;
        card->setFocus(Qt::TabFocusReason);
        QTest::keyClick(card, c.press);
        EXPECT_EQ(m_router.current().location, QString::fromLatin1(c.location)) << c.key;
    }
}

struct OpenCase {
    const char* name;
    MeetingStatus status;
    bool current;
    const char* location;
    // entry is checked only when set; it is the MeetingEntry argument that the route must carry.
    std::optional<MeetingEntry> entry;
    // importArgument is checked only when set; it is the string argument that the route must
    // carry.
    std::optional<QString> importArgument;
    const char* clock;

    // Prints the case name, so gtest output names the failing case instead of dumping its bytes.
    friend void PrintTo(const OpenCase& c, std::ostream* os) { *os << c.name; }
};

class HomePageOpenTest : public HomePageTest, public testing::WithParamInterface<OpenCase> {};

TEST_P(HomePageOpenTest, ARecentMeetingOpensTheScreenOfItsStatus)
{
    const OpenCase& c = GetParam();
    // For current cases, m1 is made the live recording before the page opens.
    if (c.current)
        live()->setCurrentRecording(QStringLiteral("m1"), true);
    Meeting m = meeting("m1", c.status);
    if (c.status != MeetingStatus::recording)
        m.endedAtMs = m.startedAtMs + 59'900;
    open({m});
    auto* clock = m_page->findChild<QLabel*>(QStringLiteral("home-recent-clock"));
    ASSERT_NE(clock, nullptr);
    EXPECT_EQ(clock->text(), QString::fromUtf8(c.clock));
    clickRecent("m1");
    EXPECT_EQ(m_router.current().location, QString::fromLatin1(c.location));
    if (c.entry) {
        EXPECT_EQ(m_router.current().argument.as<MeetingEntry>(), c.entry);
    }
    if (c.importArgument) {
        EXPECT_EQ(m_router.current().argument.as<QString>(), c.importArgument);
    }
    // Opening never shows a confirm dialog, whatever the status.
    EXPECT_EQ(m_window.findChild<AppConfirmDialog*>(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    ByStatus, HomePageOpenTest,
    testing::Values(
        OpenCase{"CurrentRecording", MeetingStatus::recording, true, "/meeting",
                 MeetingEntry(MeetingEntryResume{QStringLiteral("m1")}), std::nullopt, "录制中"},
        OpenCase{"Orphan", MeetingStatus::recording, false, "/meetings", std::nullopt, std::nullopt, "录制中"},
        OpenCase{"Paused", MeetingStatus::paused, true, "/meeting",
                 MeetingEntry(MeetingEntryResumePaused{QStringLiteral("m1")}), std::nullopt, "00:59"},
        OpenCase{"Importing", MeetingStatus::importing, false, "/importing", std::nullopt, QStringLiteral("m1"),
                 "00:59"},
        OpenCase{"Ended", MeetingStatus::ended, false, "/postmeeting/m1", std::nullopt, std::nullopt, "00:59"},
        OpenCase{"Archived", MeetingStatus::archived, false, "/postmeeting/m1", std::nullopt, std::nullopt, "00:59"},
        OpenCase{"Aborted", MeetingStatus::aborted, false, "/postmeeting/m1", std::nullopt, std::nullopt, "00:59"}),
    [](const testing::TestParamInfo<OpenCase>& row) { return row.param.name; });

TEST_F(HomePageTest, AnIdUnfitForARouteIsRefused)
{
    open({meeting("a/b", MeetingStatus::ended)});
    clickRecent("a/b");
    // The slash makes a1/b unfit for a route, so the router stays on /home and a snack bar gives
    // the refusal.
    EXPECT_EQ(m_router.current().location, QStringLiteral("/home"));
    ASSERT_TRUE(waitUntil([&] { return m_host.currentSnackBar() != nullptr; }));
    EXPECT_EQ(m_host.currentSnackBar()->message(), QStringLiteral("无法打开该会议"));
}

TEST_F(HomePageTest, TheBannerStandsForTheFirstOrphanUntilClosed)
{
    live()->setCurrentRecording(QStringLiteral("live"), true);
    open({meeting("live", MeetingStatus::recording), meeting("o1", MeetingStatus::recording),
          meeting("o2", MeetingStatus::recording)});
    EXPECT_EQ(bannerId(), QStringLiteral("o1"));
    EXPECT_EQ(bannerAction()->text(), QStringLiteral("恢复会议"));
    m_page->findChild<QToolButton*>(QStringLiteral("home-recovery-close"))->click();
    // The close button hides the banner at once and records o1 as dismissed on the page.
    EXPECT_EQ(bannerId(), QStringLiteral("none"));
    EXPECT_TRUE(m_page->dismissedRecoveryIds().contains(QStringLiteral("o1")));
    // A reload keeps it closed while o1 stays first.
    test::runTask(m_container.controller(meetingsListProvider)->load());
    EXPECT_EQ(bannerId(), QStringLiteral("none"));

    // A new page instance starts with nothing closed.
    delete m_page.data();
    m_page = test::buildRoutedPage<HomePage>(m_container, m_router, QString::fromLatin1(kHomeRoute), &m_window);
    // Dismissals belong to the page instance: a rebuilt page shows o1 again without any reload.
    EXPECT_EQ(bannerId(), QStringLiteral("o1"));
}

TEST_F(HomePageTest, TheBannerGoesWhenTheOrphanBecomesTheCurrentRecording)
{
    open({meeting("o1", MeetingStatus::recording)});
    EXPECT_EQ(bannerId(), QStringLiteral("o1"));
    live()->setCurrentRecording(QStringLiteral("o1"), true);
    // Once o1 becomes current the banner goes without a reload; the test polls because the page
    // takes the change later.
    ASSERT_TRUE(waitUntil([&] { return bannerId() == QStringLiteral("none"); }));
}

TEST_F(HomePageTest, AFailedLoadShowsTheErrorAndNoBanner)
{
    open({meeting("o1", MeetingStatus::recording)});
    EXPECT_CALL(m_port->meetings(), listMeetings()).WillRepeatedly([] {
        return test::failing<QList<Meeting>>(ApiError(QStringLiteral("INTERNAL"), QStringLiteral("boom")));
    });
    test::runTask(m_container.controller(meetingsListProvider)->load());
    EXPECT_EQ(bannerId(), QStringLiteral("none"));
    EXPECT_TRUE(m_page->findChild<QWidget*>(QStringLiteral("home-recent-error"))->isVisible());
    // A failed reload removes the banner and shows the error, while the new-meeting card stays
    // enabled.
    EXPECT_TRUE(m_page->findChild<QWidget*>(QStringLiteral("home-cta-new-meeting"))->isEnabled());
}

TEST_F(HomePageTest, AMeetingTheReloadNoLongerShowsRecordingStillGetsTheDialogWithTheReloadedValues)
{
    Meeting renamed = meeting("o1", MeetingStatus::ended, 2);
    renamed.title = QStringLiteral("改名后的会议");
    struct Case {
        const char* name;
        QList<Meeting> reloaded;
        QString message;
        const char* confirmKey;
    };
    const std::vector<Case> cases{
        // Ended meanwhile, e.g. from another screen, and resumed twice before.
        {"ended", {renamed}, QStringLiteral("会议「改名后的会议」已恢复过 2 次仍异常，建议归档。再次恢复可能仍会异常。"),
         "home-recovery-abort"},
        // Gone from the list: the banner's own meeting.
        {"gone", {}, QStringLiteral("会议「会议 o1」上次异常退出，是否恢复续采？"), "home-recovery-resume"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open({meeting("o1", MeetingStatus::recording)});
        ASSERT_EQ(bannerId(), QStringLiteral("o1"));
        // The list changes only after the banner is shown, so the dialog can only have read it
        // from the reload that the tap starts.
        setList(c.reloaded);
        bannerAction()->click();
        AppConfirmDialog* confirm = dialog();
        ASSERT_NE(confirm, nullptr);
        EXPECT_EQ(confirm->confirmButton()->objectName(), QString::fromLatin1(c.confirmKey));
        EXPECT_EQ(confirm->findChild<QLabel*>(QStringLiteral("app-confirm-dialog-message"))->text(), c.message);
        // Neither case is refused, so no snack bar appears.
        EXPECT_EQ(m_host.currentSnackBar(), nullptr);
        // Cancelling changes nothing.
        confirm->cancelButton()->click();
        // Flushes deferred deletions, so a dialog removed with deleteLater is gone before the
        // check and before the next case opens.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_EQ(m_window.findChild<AppConfirmDialog*>(), nullptr);
        // Each case ends by deleting its page, so the next open builds a fresh page.
        delete m_page.data();
    }
}

TEST_F(HomePageTest, TheBannerDoesNotOfferToRecoverTheMeetingThisRunRecords)
{
    open({meeting("o1", MeetingStatus::recording)});
    // The meeting became this run's current one while the list reloaded:
    // archiving it would abort the meeting being recorded.
    EXPECT_CALL(m_port->meetings(), listMeetings()).WillRepeatedly([this] {
        live()->setCurrentRecording(QStringLiteral("o1"), true);
        return ready(*m_meetings);
    });
    // Archiving must not happen; the tap instead reports that the meeting is running, through a
    // snack bar, and opens no dialog.
    EXPECT_CALL(m_port->meetings(), markMeetingAborted(_)).Times(0);
    bannerAction()->click();
    ASSERT_TRUE(waitUntil([&] { return m_host.currentSnackBar() != nullptr; }));
    EXPECT_EQ(m_host.currentSnackBar()->message(), QStringLiteral("这场会议正在进行中，无需恢复"));
    EXPECT_EQ(m_window.findChild<AppConfirmDialog*>(), nullptr);
}

TEST_F(HomePageTest, TheBannerReloadsThenOpensTheDialogWithTheReloadedMeeting)
{
    open({meeting("o1", MeetingStatus::recording)});
    // The reload shows the meeting as resumed once before: the archive-only form.
    setList({meeting("o1", MeetingStatus::recording, 1)});
    // Archiving rewrites the list to show o1 as aborted, so the reload that follows finds no
    // orphan.
    EXPECT_CALL(m_port->meetings(), markMeetingAborted(QString("o1"))).WillOnce([this](const QString&) {
        setList({meeting("o1", MeetingStatus::aborted, 1)});
        return readyVoid();
    });
    // Only o1 is archived; other orphans are left alone.
    EXPECT_CALL(m_port->meetings(), cleanupOtherOrphans(_)).Times(0);
    bannerAction()->click();
    AppConfirmDialog* confirm = dialog();
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->confirmButton()->objectName(), QStringLiteral("home-recovery-abort"));
    confirm->confirmButton()->click();
    // The archive reloads the list, and the banner leaves with the orphan.
    ASSERT_TRUE(waitUntil([&] { return bannerId() == QStringLiteral("none"); }));
}

TEST_F(HomePageTest, ResumingFromTheBannerNeverClosesTheLiveMeetingUnasked)
{
    live()->setCurrentRecording(QStringLiteral("live"), true);
    open({meeting("live", MeetingStatus::recording), meeting("o1", MeetingStatus::recording)});
    // Resuming o1 while live is current must neither end, abort nor clean up any meeting unless
    // the user agrees.
    EXPECT_CALL(m_port->meetings(), cleanupOtherOrphans(_)).Times(0);
    EXPECT_CALL(m_port->meetings(), meetingEndFast(_)).Times(0);
    EXPECT_CALL(m_port->meetings(), markMeetingAborted(_)).Times(0);
    bannerAction()->click();
    AppConfirmDialog* confirm = dialog();
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->confirmButton()->objectName(), QStringLiteral("home-recovery-resume"));
    confirm->confirmButton()->click();
    AppConfirmDialog* ask = nullptr;
    // Every dialog under the window is checked, because the first confirm may still exist; the one
    // wanted is the visible dialog whose confirm button asks to end the current meeting.
    ASSERT_TRUE(waitUntil([&] {
        for (AppConfirmDialog* candidate : m_window.findChildren<AppConfirmDialog*>()) {
            if (candidate->isVisible()
                && candidate->confirmButton()->objectName() == QStringLiteral("home-recovery-resume-end-current"))
                ask = candidate;
        }
        return ask != nullptr;
    }));
    // Cancelling that question must leave everything as it was.
    ask->cancelButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !m_page->recoveryBanner()->isBusy(); }));
    test::drainEvents();
    EXPECT_EQ(live()->state().currentRecordingId, QStringLiteral("live"));
    // live stays current and the banner still stands for o1.
    EXPECT_EQ(bannerId(), QStringLiteral("o1"));
}

TEST_F(HomePageTest, TheBannerIsBusyWhileTheArchiveRunsAndThenStandsForTheNextOrphan)
{
    open({meeting("o1", MeetingStatus::recording), meeting("o2", MeetingStatus::recording)});
    auto gate = std::make_shared<test::Completer<Unit>>();
    // Archiving o1 rewrites the list at once but finishes only when the gate completes, which
    // holds the banner busy.
    EXPECT_CALL(m_port->meetings(), markMeetingAborted(QString("o1"))).WillOnce([this, gate](const QString&) {
        setList({meeting("o1", MeetingStatus::aborted), meeting("o2", MeetingStatus::recording)});
        return whenCompleted(gate);
    });
    EXPECT_CALL(m_port->meetings(), cleanupOtherOrphans(_)).Times(0);
    bannerAction()->click();
    AppConfirmDialog* confirm = dialog();
    ASSERT_NE(confirm, nullptr);
    // In this form the archive action is the secondary button, so it is looked up there.
    ASSERT_NE(confirm->secondaryButton(), nullptr);
    EXPECT_EQ(confirm->secondaryButton()->objectName(), QStringLiteral("home-recovery-abort"));
    confirm->secondaryButton()->click();

    ASSERT_TRUE(waitUntil([&] { return m_page->recoveryBanner()->isBusy(); }));
    EXPECT_EQ(bannerAction()->text(), QStringLiteral("处理中..."));
    EXPECT_FALSE(bannerAction()->isEnabled());
    // While busy, the action reads a processing text and both the action and the close button are
    // disabled.
    EXPECT_FALSE(m_page->findChild<QToolButton*>(QStringLiteral("home-recovery-close"))->isEnabled());

    gate->complete(Unit{});
    // Once the archive finishes, the reload drops o1 and the banner moves on to o2 with its normal
    // action text.
    ASSERT_TRUE(waitUntil([&] { return bannerId() == QStringLiteral("o2"); }));
    EXPECT_FALSE(m_page->recoveryBanner()->isBusy());
    EXPECT_EQ(bannerAction()->text(), QStringLiteral("恢复会议"));
}

} // namespace
} // namespace cf
