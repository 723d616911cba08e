// The meetings page over a scripted port: the list states, opening a card
// by its status, the delete gate and confirmation, and the recovery
// dialog's choices.

#include "features/library/ui/meetings_page.h"

#include <memory>
#include <ostream>
#include <utility>

#include <gmock/gmock.h>

#include <QApplication>
#include <QDateTime>
#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QToolTip>
#include <QPushButton>
#include <QtTest/QTest>

#include "core/log_capture.h"
#include "core/meetings/meeting_entry.h"
#include "core/meetings/meetings_list_controller.h"
#include "core/port_override.h"
#include "core/ready_tasks.h"
#include "core/routing/route_paths.h"
#include "core/session/meeting_controller.h"
#include "features/library/logic/meeting_list_model.h"
#include "features/library/ui/meeting_list_view.h"
#include "features/postmeeting/ui/meeting_rename_dialog.h"
#include "native/api_error.h"
#include "native/generated/mock_area_ports.h"
#include "native/generated/mock_meetings_port.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"
#include "support/app_pages.h"
#include "support/meeting_samples.h"
#include "support/run_task.h"
#include "support/widget_lookup.h"
#include "ui/widgets/app_confirm_dialog.h"
#include "ui/widgets/app_snack_bar.h"

namespace cf {
namespace {

using test::failingVoid;
using test::meeting;
using test::ready;
using test::readyVoid;
using test::waitUntil;
using testing::_;

// Fixture that installs a mock port in a provider container and starts a router over a 900 by 700
// top-level window. Most tests build the page through open(); the load-failure test builds it
// directly.
class MeetingsPageTest : public testing::Test {
protected:
    MeetingsPageTest()
    {
        // The scripted port goes into the container before the router starts and before any page
        // is built.
        test::usePort(m_container, m_port);
        m_router.start();
        m_window.resize(900, 700);
    }

    // The body runs before any member is destroyed, so the page goes while the container, router
    // and port it was built on still exist. m_page is null when a test already deleted the page,
    // and deleting null does nothing.
    ~MeetingsPageTest() override { delete m_page.data(); }

    // Scripts every list call to return the given meetings, builds and shows the page, then loads
    // the shared list controller again and requires it to hold data before flushing the model. A
    // test that needs another answer later adds a newer expectation, which gmock tries first.
    void open(const QList<Meeting>& meetings)
    {
        EXPECT_CALL(m_port->meetings(), listMeetings()).WillRepeatedly([meetings] { return ready(meetings); });
        m_page =
            test::buildRoutedPage<MeetingsPage>(m_container, m_router, QString::fromLatin1(kMeetingsRoute), &m_window);
        // Sized to the window so the card rects fall inside the viewport that tap() clicks.
        m_page->resize(m_window.size());
        m_window.show();
        // The list outlives a page: load it afresh for this one.
        test::runTask(m_container.controller(meetingsListProvider)->load());
        ASSERT_TRUE(MeetingsListController::holdsData(m_container.read(meetingsListProvider)));
        m_page->model()->flush();
    }

    // The shared live meeting controller. Tests set its current or paused meeting before open() so
    // the page lays out the cards with that state already in place.
    std::shared_ptr<MeetingController> live() { return m_container.controller(meetingControllerProvider); }

    // Waits until the card part has a non-empty rect, that is until the row is laid out, then
    // left-clicks its centre in viewport coordinates. An empty rect also means the part is not
    // drawn, which the delete-gate test relies on for the resume button.
    void tap(const QString& meetingId, MeetingCardPart part)
    {
        MeetingListView* list = m_page->listView();
        QRect rect;
        ASSERT_TRUE(waitUntil([&] { return !(rect = list->partRect(meetingId, part)).isEmpty(); }))
            << meetingId.toStdString();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    }

    // Returns the first confirm dialog found under the window, so tests that can have two dialogs
    // alive use dialogWithConfirm instead.
    AppConfirmDialog* dialog() { return test::waitForChild<AppConfirmDialog>(m_window); }

    // The open dialog whose confirm button has this key; closed ones linger
    // until deleted.
    AppConfirmDialog* dialogWithConfirm(const QString& key)
    {
        AppConfirmDialog* found = nullptr;
        // Each pass scans every child and keeps the last visible match. The result of waitUntil is
        // ignored: the EXPECT below reports a miss, and null is returned for the caller to assert
        // on.
        waitUntil([&] {
            for (AppConfirmDialog* candidate : m_window.findChildren<AppConfirmDialog*>()) {
                if (candidate->isVisible() && candidate->confirmButton()->objectName() == key)
                    found = candidate;
            }
            return found != nullptr;
        });
        EXPECT_NE(found, nullptr) << key.toStdString();
        return found;
    }

    // Reads the message label by its object name.
    static QString messageOf(AppConfirmDialog* dialog)
    {
        return dialog->findChild<QLabel*>(QStringLiteral("app-confirm-dialog-message"))->text();
    }

    // Empty when no snack bar is up, so tests wait for a non-empty text before comparing it.
    QString snackBar() const
    {
        AppSnackBar* bar = m_host.currentSnackBar();
        return bar ? bar->message() : QString();
    }

    test::LogCapture m_log;
    // Shared with the container through usePort, so every EXPECT_CALL on it scripts what the page
    // and the controllers receive.
    std::shared_ptr<MockAreaPorts> m_port = std::make_shared<MockAreaPorts>();
    ProviderContainer m_container;
    // Starts at /meetings. The third argument returns an empty optional for every route state.
    Router m_router{appRoutes(), QStringLiteral("/meetings"),
                    [](const RouteState&) { return std::optional<QString>(); }};
    QWidget m_window;
    // Declared after the window it is parented to, so it is destroyed before the window.
    AppSnackBarHost m_host{&m_window};
    // A QPointer, so a page deleted in the middle of a test reads back as null.
    QPointer<MeetingsPage> m_page;
};

TEST_F(MeetingsPageTest, ShowsTheEmptyStateOrTheCards)
{
    // With no meetings the empty state is shown, and its call-to-action routes to the pre-meeting
    // screen.
    open({});
    EXPECT_TRUE(m_window.findChild<QWidget*>(QStringLiteral("meetings-empty"))->isVisible());
    auto* cta = m_window.findChild<QPushButton*>(QStringLiteral("meetings-empty-cta"));
    ASSERT_NE(cta, nullptr);
    EXPECT_EQ(cta->text(), QStringLiteral("开始第一场会议"));
    cta->click();
    EXPECT_EQ(m_router.current().location, QStringLiteral("/pre-meeting"));
}

// One row of the open-by-status table. current says whether the live controller marks m1 as its
// recording before the page opens. entry and importArgument, when set, are the route argument the
// tap must produce, as a MeetingEntry or as a plain QString.
struct OpenCase {
    const char* name;
    MeetingStatus status;
    bool current;
    const char* location;
    std::optional<MeetingEntry> entry;
    std::optional<QString> importArgument;

    // Lets gtest print a case by its name in failure output.
    friend void PrintTo(const OpenCase& c, std::ostream* os) { *os << c.name; }
};

class MeetingsPageOpenTest : public MeetingsPageTest, public testing::WithParamInterface<OpenCase> {};

TEST_P(MeetingsPageOpenTest, ATapOpensTheScreenOfTheStatus)
{
    const OpenCase& c = GetParam();
    // Set before open() so the card is built knowing that m1 is the live meeting. The Paused row
    // sets only current, so its paused entry has to follow from the row's status.
    if (c.current)
        live()->setCurrentRecording(QStringLiteral("m1"), true);
    open({meeting("m1", c.status)});
    tap(QStringLiteral("m1"), MeetingCardPart::body);
    EXPECT_EQ(m_router.current().location, QString::fromLatin1(c.location));
    // For example, the Planned row expects /pre-meeting with MeetingEntryEditDraft for m1, and the
    // Importing row expects /importing with the bare id as a QString. The finished rows check only
    // the location.
    if (c.entry) {
        const std::optional<MeetingEntry> entry = m_router.current().argument.as<MeetingEntry>();
        ASSERT_TRUE(entry);
        EXPECT_EQ(*entry, *c.entry);
    }
    if (c.importArgument) {
        EXPECT_EQ(m_router.current().argument.as<QString>(), c.importArgument);
    }
}

// The name generator turns each case name into the instance name, for example
// ByStatus/MeetingsPageOpenTest.ATapOpensTheScreenOfTheStatus/Paused.
INSTANTIATE_TEST_SUITE_P(
    ByStatus, MeetingsPageOpenTest,
    testing::Values(
        OpenCase{"CurrentRecording", MeetingStatus::recording, true, "/meeting",
                 MeetingEntry(MeetingEntryResume{QStringLiteral("m1")}), std::nullopt},
        OpenCase{"Paused", MeetingStatus::paused, true, "/meeting",
                 MeetingEntry(MeetingEntryResumePaused{QStringLiteral("m1")}), std::nullopt},
        OpenCase{"Planned", MeetingStatus::planned, false, "/pre-meeting",
                 MeetingEntry(MeetingEntryEditDraft{QStringLiteral("m1")}), std::nullopt},
        OpenCase{"Importing", MeetingStatus::importing, false, "/importing", std::nullopt, QStringLiteral("m1")},
        OpenCase{"Archived", MeetingStatus::archived, false, "/postmeeting/m1", std::nullopt, std::nullopt},
        OpenCase{"Ended", MeetingStatus::ended, false, "/postmeeting/m1", std::nullopt, std::nullopt}),
    [](const testing::TestParamInfo<OpenCase>& row) { return row.param.name; });

TEST_F(MeetingsPageTest, TheCurrentMeetingCannotBeDeletedAlsoWhilePaused)
{
    for (const MeetingStatus status : {MeetingStatus::recording, MeetingStatus::paused}) {
        SCOPED_TRACE(static_cast<int>(status));
        // Each pass builds a fresh page, so the recording pass's page does not carry into the
        // paused pass.
        delete m_page.data();
        live()->setCurrentRecording(QStringLiteral("m1"), true);
        if (status == MeetingStatus::paused)
            live()->setPausedState(QStringLiteral("m1"), true);
        // The delete must never reach the port in either pass. verifyAndClearExpectations at the
        // end of the pass closes this expectation before the next pass sets its own.
        EXPECT_CALL(m_port->meetings(), deleteMeeting(_)).Times(0);
        open({meeting("m1", status)});
        // The live meeting's card draws no resume button, even though its status is recording or
        // paused.
        EXPECT_TRUE(m_page->listView()->partRect(QStringLiteral("m1"), MeetingCardPart::resumeButton).isEmpty());
        tap(QStringLiteral("m1"), MeetingCardPart::deleteButton);
        // Gives any dialog the tap might open the chance to appear before the check.
        test::drainEvents();
        EXPECT_EQ(m_window.findChild<AppConfirmDialog*>(), nullptr);
        // Asked directly, as the shortcut of a stale card could.
        test::runTask(m_page->deleteMeeting(QStringLiteral("m1")));
        EXPECT_EQ(m_window.findChild<AppConfirmDialog*>(), nullptr);
        m_port->verifyAndClearExpectations();
    }
}

TEST_F(MeetingsPageTest, DeletingAfterConfirmationCallsTheCoreAndReloads)
{
    open({meeting("m2", MeetingStatus::ended)});
    EXPECT_CALL(m_port->meetings(), deleteMeeting(QString("m2"))).WillOnce([](const QString&) { return readyVoid(); });
    // This newer expectation answers the reload after the delete with an empty list, so the page
    // ends on its empty state.
    EXPECT_CALL(m_port->meetings(), listMeetings()).WillRepeatedly([] { return ready(QList<Meeting>{}); });
    tap(QStringLiteral("m2"), MeetingCardPart::deleteButton);
    AppConfirmDialog* confirm = dialog();
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(messageOf(confirm), QStringLiteral("确定删除会议「会议 m2」？录音、转写和纪要将永久删除，不可恢复。"));
    // The button object names embed the meeting id, so each card's dialog has its own keys.
    EXPECT_EQ(confirm->confirmButton()->objectName(), QStringLiteral("meetings-item-m2-delete-confirm"));
    EXPECT_EQ(confirm->cancelButton()->objectName(), QStringLiteral("meetings-item-m2-delete-cancel"));
    confirm->confirmButton()->click();
    EXPECT_TRUE(waitUntil([&] { return m_window.findChild<QWidget*>(QStringLiteral("meetings-empty"))->isVisible(); }));
}

TEST_F(MeetingsPageTest, AFailedDeleteTellsAndClearsTheBusyFlag)
{
    open({meeting("m2", MeetingStatus::ended)});
    // The delete fails with an ApiError. The page must report it in a snack bar with the failure
    // prefix and clear the card's delete-busy flag again.
    EXPECT_CALL(m_port->meetings(), deleteMeeting(QString("m2"))).WillOnce([](const QString&) {
        return failingVoid(ApiError(QStringLiteral("BAD_REQUEST"), QStringLiteral("会议不存在")));
    });
    tap(QStringLiteral("m2"), MeetingCardPart::deleteButton);
    dialog()->confirmButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !snackBar().isEmpty(); }));
    EXPECT_TRUE(snackBar().startsWith(QStringLiteral("删除失败："))) << snackBar().toStdString();
    EXPECT_FALSE(m_page->model()->isDeleteBusy(QStringLiteral("m2")));
}

TEST_F(MeetingsPageTest, CancellingTheDeleteLeavesTheMeeting)
{
    open({meeting("m2", MeetingStatus::ended)});
    EXPECT_CALL(m_port->meetings(), deleteMeeting(_)).Times(0);
    tap(QStringLiteral("m2"), MeetingCardPart::deleteButton);
    dialog()->cancelButton()->click();
    // Lets a delete run, if one had been started, before the model is checked.
    test::drainEvents();
    EXPECT_TRUE(m_page->model()->hasMeeting(QStringLiteral("m2")));
}

TEST_F(MeetingsPageTest, ResumingAnOrphanCleansUpAndOpensTheMeeting)
{
    // m3 is recording but is not the live meeting, so its card offers recovery. Confirming cleans
    // up the other orphans for m3 and opens /meeting with a resume entry.
    open({meeting("m3", MeetingStatus::recording)});
    EXPECT_CALL(m_port->meetings(), cleanupOtherOrphans(QString("m3"))).WillOnce([](const QString&) { return readyVoid(); });
    tap(QStringLiteral("m3"), MeetingCardPart::resumeButton);
    AppConfirmDialog* confirm = dialog();
    EXPECT_EQ(messageOf(confirm), QStringLiteral("会议「会议 m3」上次异常退出，是否恢复续采？"));
    EXPECT_EQ(confirm->confirmButton()->objectName(), QStringLiteral("meetings-resume-confirm"));
    EXPECT_EQ(confirm->secondaryButton()->objectName(), QStringLiteral("meetings-resume-abort"));
    confirm->confirmButton()->click();
    ASSERT_TRUE(waitUntil([&] { return m_router.current().location == QStringLiteral("/meeting"); }));
    EXPECT_EQ(m_router.current().argument.as<MeetingEntry>(), MeetingEntry(MeetingEntryResume{QStringLiteral("m3")}));
}

TEST_F(MeetingsPageTest, ArchivingAnOrphanNeverCleansUpTheLiveMeeting)
{
    live()->setCurrentRecording(QStringLiteral("live"), true);
    open({meeting("live", MeetingStatus::recording), meeting("m3", MeetingStatus::recording)});
    EXPECT_CALL(m_port->meetings(), markMeetingAborted(QString("m3"))).WillOnce([](const QString&) { return readyVoid(); });
    EXPECT_CALL(m_port->meetings(), cleanupOtherOrphans(_)).Times(0);
    EXPECT_CALL(m_port->meetings(), markMeetingAborted(QString("live"))).Times(0);
    // Tapping the orphan's body opens the same recovery dialog. Its secondary button archives m3
    // through markMeetingAborted only; the live meeting is neither aborted nor cleaned up and
    // keeps its id.
    tap(QStringLiteral("m3"), MeetingCardPart::body);
    dialog()->secondaryButton()->click();
    // The resume-busy flag dropping marks the end of the archive. Events are then drained before
    // the live state is read.
    ASSERT_TRUE(waitUntil([&] { return !m_page->model()->isResumeBusy(QStringLiteral("m3")); }));
    test::drainEvents();
    EXPECT_EQ(live()->state().currentRecordingId, QStringLiteral("live"));
}

TEST_F(MeetingsPageTest, ResumingWhileAnotherMeetingIsCurrentAsksAndEndsItFirst)
{
    live()->setCurrentRecording(QStringLiteral("live"), true);
    open({meeting("live", MeetingStatus::recording), meeting("m3", MeetingStatus::recording)});

    // Declining the second question leaves both meetings alone.
    EXPECT_CALL(m_port->meetings(), meetingEndFast(_)).Times(0);
    EXPECT_CALL(m_port->meetings(), cleanupOtherOrphans(_)).Times(0);
    // Both questions can be alive at once, and closed dialogs linger, so each one is found by its
    // confirm key rather than through dialog().
    const QString resumeKey = QStringLiteral("meetings-resume-confirm");
    const QString endKey = QStringLiteral("meetings-resume-confirm-end-current");
    tap(QStringLiteral("m3"), MeetingCardPart::resumeButton);
    dialogWithConfirm(resumeKey)->confirmButton()->click();
    AppConfirmDialog* ask = dialogWithConfirm(endKey);
    ASSERT_NE(ask, nullptr);
    ask->cancelButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !m_page->model()->isResumeBusy(QStringLiteral("m3")); }));
    test::drainEvents();
    // Clears the Times(0) expectations so the second round can expect both calls.
    m_port->verifyAndClearExpectations();
    EXPECT_EQ(live()->state().currentRecordingId, QStringLiteral("live"));

    // InSequence requires the live meeting to be ended before m3's orphans are cleaned up; the two
    // calls in the other order fail the test.
    testing::InSequence order;
    EXPECT_CALL(m_port->meetings(), meetingEndFast(QString("live"))).WillOnce([](const QString&) { return readyVoid(); });
    EXPECT_CALL(m_port->meetings(), cleanupOtherOrphans(QString("m3"))).WillOnce([](const QString&) { return readyVoid(); });
    tap(QStringLiteral("m3"), MeetingCardPart::resumeButton);
    dialogWithConfirm(resumeKey)->confirmButton()->click();
    ask = dialogWithConfirm(endKey);
    ASSERT_NE(ask, nullptr);
    ask->confirmButton()->click();
    ASSERT_TRUE(waitUntil([&] { return m_router.current().location == QStringLiteral("/meeting"); }));
}

TEST_F(MeetingsPageTest, OnlyFinishedCardsHaveTheRenameMenu)
{
    // Seven statuses. Only the ended, archived and aborted cards get a context menu, and that menu
    // has the rename action alone.
    const struct {
        const char* id;
        MeetingStatus status;
        bool menu;
    } cases[] = {
        {"rec", MeetingStatus::recording, false}, {"pau", MeetingStatus::paused, false},
        {"pla", MeetingStatus::planned, false},   {"imp", MeetingStatus::importing, false},
        {"end", MeetingStatus::ended, true},      {"arc", MeetingStatus::archived, true},
        {"abo", MeetingStatus::aborted, true},
    };
    QList<Meeting> meetings;
    for (const auto& c : cases)
        meetings.append(meeting(c.id, c.status));
    open(meetings);
    MeetingListView* list = m_page->listView();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const QString id = QString::fromLatin1(c.id);
        QRect body;
        ASSERT_TRUE(waitUntil([&] { return !(body = list->partRect(id, MeetingCardPart::body)).isEmpty(); }));
        // A card below the visible area is scrolled to first, through its row key, which is the id
        // prefixed with m:. The rect is read again after the scroll because the card has moved.
        if (!list->viewport()->rect().contains(body.center()))
            list->scrollTo(m_page->model()->index(int(m_page->model()->rowIndexOfKey(QStringLiteral("m:") + id))));
        QTest::mouseClick(list->viewport(), Qt::RightButton, {}, list->partRect(id, MeetingCardPart::body).center());
        // The menu is looked up by an object name carrying the id, so a missing menu reads as
        // null.
        auto* menu = m_page->findChild<QMenu*>(QStringLiteral("meetings-item-%1-menu").arg(id));
        EXPECT_EQ(menu != nullptr, c.menu);
        if (menu) {
            ASSERT_EQ(menu->actions().size(), 1);
            EXPECT_EQ(menu->actions().at(0)->text(), QStringLiteral("重命名"));
            // Closed and deleted so it does not linger under the page while the next case is
            // checked.
            menu->close();
            delete menu;
        }
    }
}

TEST_F(MeetingsPageTest, RenameOpensTheRenameDialogWithTheCurrentTitle)
{
    open({meeting("m2", MeetingStatus::ended)});
    // Opens the menu directly at a global point instead of through a right-click. The only action
    // is rename, and the dialog starts with m2's sample title.
    m_page->showCardContextMenu(QStringLiteral("m2"), m_window.mapToGlobal(QPoint(20, 20)));
    auto* menu = m_page->findChild<QMenu*>(QStringLiteral("meetings-item-m2-menu"));
    ASSERT_NE(menu, nullptr);
    menu->actions().at(0)->trigger();
    auto* dialog = test::waitForChild<MeetingRenameDialog>(m_window);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->text(), QStringLiteral("会议 m2"));
    // Rejected, so no rename goes on after the check.
    dialog->reject();
}

TEST_F(MeetingsPageTest, TheCurrentRecordingsDeleteButtonSaysToEndItFirst)
{
    live()->setCurrentRecording(QStringLiteral("m1"), true);
    open({meeting("m1", MeetingStatus::recording), meeting("m2", MeetingStatus::ended)});
    // Sends a synthetic tooltip help event at the delete button's centre and returns the tooltip
    // text, or an empty string when none is shown. The live meeting's button and the ended
    // meeting's button must show different texts.
    const auto toolTipOn = [&](const char* id) {
        QWidget* viewport = m_page->listView()->viewport();
        const QPoint at =
            m_page->listView()->partRect(QString::fromLatin1(id), MeetingCardPart::deleteButton).center();
        QHelpEvent help(QEvent::ToolTip, at, viewport->mapToGlobal(at));
        QApplication::sendEvent(viewport, &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    EXPECT_EQ(toolTipOn("m1"), QStringLiteral("请先结束会议"));
    EXPECT_EQ(toolTipOn("m2"), QStringLiteral("删除"));
}

TEST_F(MeetingsPageTest, ACardWithAnUnusableIdOpensNothing)
{
    // An ended card normally opens /postmeeting/ followed by its id. With a slash in the id the
    // page stays on /meetings and shows a snack bar instead.
    open({meeting("a/b", MeetingStatus::ended)});
    tap(QStringLiteral("a/b"), MeetingCardPart::body);
    EXPECT_EQ(m_router.current().location, QStringLiteral("/meetings"));
    ASSERT_TRUE(waitUntil([&] { return !snackBar().isEmpty(); }));
    EXPECT_EQ(snackBar(), QStringLiteral("无法打开该会议"));
}

TEST_F(MeetingsPageTest, TheRepeatedFormOffersArchiveOnlyAndCancelChangesNothing)
{
    // The third sample argument is the count the message quotes, here 2. This form has no
    // secondary button: its confirm button archives under the abort key, and cancelling calls
    // neither port method and leaves the route alone.
    open({meeting("m3", MeetingStatus::recording, 2)});
    EXPECT_CALL(m_port->meetings(), markMeetingAborted(_)).Times(0);
    EXPECT_CALL(m_port->meetings(), cleanupOtherOrphans(_)).Times(0);
    tap(QStringLiteral("m3"), MeetingCardPart::body);
    AppConfirmDialog* confirm = dialog();
    EXPECT_EQ(messageOf(confirm),
              QStringLiteral("会议「会议 m3」已恢复过 2 次仍异常，建议归档。再次恢复可能仍会异常。"));
    EXPECT_EQ(confirm->secondaryButton(), nullptr);
    EXPECT_EQ(confirm->confirmButton()->text(), QStringLiteral("归档"));
    EXPECT_EQ(confirm->confirmButton()->objectName(), QStringLiteral("meetings-resume-abort"));
    confirm->cancelButton()->click();
    test::drainEvents();
    EXPECT_EQ(m_router.current().location, QStringLiteral("/meetings"));
}

TEST_F(MeetingsPageTest, AFailedLoadShowsTheErrorAndRetries)
{
    // The first list call fails and every later call succeeds. open() is not used here because it
    // asserts that the first load holds data.
    EXPECT_CALL(m_port->meetings(), listMeetings())
        .WillOnce([] {
            return test::failing<QList<Meeting>>(ApiError(QStringLiteral("INTERNAL_ERROR"), QStringLiteral("database is locked")));
        })
        .WillRepeatedly([] { return ready(QList<Meeting>{meeting("m1", MeetingStatus::ended)}); });
    m_page = test::buildRoutedPage<MeetingsPage>(m_container, m_router, QString::fromLatin1(kMeetingsRoute), &m_window);
    m_window.show();
    ASSERT_TRUE(waitUntil([&] { return m_window.findChild<QWidget*>(QStringLiteral("meetings-error"))->isVisible(); }));
    // Retry loads again, and the second, successful answer brings up the list with m1.
    m_window.findChild<QPushButton*>(QStringLiteral("meetings-retry"))->click();
    ASSERT_TRUE(waitUntil([&] { return m_window.findChild<QWidget*>(QStringLiteral("meetings-list"))->isVisible(); }));
    EXPECT_TRUE(m_page->model()->hasMeeting(QStringLiteral("m1")));
}

// A long library scrolled down stays where the user is when a reload adds
// a meeting above (an import started elsewhere) or drops one (a delete).
TEST_F(MeetingsPageTest, AReloadThatAddsOrDropsAMeetingKeepsTheScrolledPlace)
{
    QList<Meeting> meetings;
    // Creates 600 ended meetings, m0 to m599, so the list scrolls far and a shift by one row is
    // visible.
    for (int i = 0; i < 600; ++i)
        meetings.append(meeting(QByteArray("m" + QByteArray::number(i)).constData(), MeetingStatus::ended));
    open(meetings);
    MeetingListView* list = m_page->listView();
    // Every row laid out: the last one has its place.
    const auto laidOut = [&] {
        const int rows = list->model()->rowCount();
        return list->isVisible() && rows > 0 && list->visualRect(list->model()->index(rows - 1, 0)).isValid();
    };
    ASSERT_TRUE(waitUntil(laidOut));
    // Scrolled to row 300, the row under the viewport centre has a key such as m:m3xx, or an m:m2
    // key if it sits higher; the ASSERT accepts both.
    list->scrollToRowAt(300, 0);
    ASSERT_TRUE(waitUntil(laidOut));
    const QPoint probe(list->viewport()->width() / 2, list->viewport()->height() / 2);
    const auto shownKey = [&] { return list->indexAt(probe).data(RowKeyRole).toString(); };
    const QString before = shownKey();
    ASSERT_TRUE(before.startsWith(QStringLiteral("m:m2")) || before.startsWith(QStringLiteral("m:m3")))
        << before.toStdString();

    QList<Meeting> added = meetings;
    // fresh goes above every row, so the shown meeting's index moves down by one. The key under
    // the probe must stay the same all the same.
    added.prepend(meeting("fresh", MeetingStatus::ended));
    EXPECT_CALL(m_port->meetings(), listMeetings()).WillRepeatedly([added] { return ready(added); });
    // loadSilent must report success; the model is flushed, as open() does, before the rows are
    // read.
    EXPECT_TRUE(test::runTask(m_container.controller(meetingsListProvider)->loadSilent()));
    m_page->model()->flush();
    ASSERT_TRUE(waitUntil(laidOut));
    EXPECT_EQ(shownKey(), before);

    QList<Meeting> dropped = added;
    // Index 1 holds m0, because fresh sits at 0, so this drops a row above the shown one. A full
    // load must also keep the place.
    dropped.removeAt(1);
    EXPECT_CALL(m_port->meetings(), listMeetings()).WillRepeatedly([dropped] { return ready(dropped); });
    test::runTask(m_container.controller(meetingsListProvider)->load());
    m_page->model()->flush();
    ASSERT_TRUE(waitUntil(laidOut));
    EXPECT_EQ(shownKey(), before);
}

} // namespace
} // namespace cf
