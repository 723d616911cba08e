// The to-do page over a scripted core: the groups and cards with their
// marks, the priority pill, the empty and error states, and opening a
// to-do's meeting by a safe location.

#include "features/todos/ui/todo_page.h"

#include <memory>
#include <ostream>
#include <stdexcept>

#include <gmock/gmock.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDate>
#include <QHelpEvent>
#include <QKeySequence>
#include <QLabel>
#include <QToolTip>
#include <QWheelEvent>
#include <QtTest/QTest>

#include "core/log_capture.h"
#include "core/port_override.h"
#include "core/ready_tasks.h"
#include "core/routing/route_paths.h"
#include "features/todos/logic/todo_list_controller.h"
#include "features/todos/logic/todo_list_model.h"
#include "features/todos/ui/priority_pill.h"
#include "features/todos/ui/todo_list_view.h"
#include "features/todos/ui/todo_row_delegate.h"
#include "native/api_error.h"
#include "native/generated/mock_area_ports.h"
#include "native/generated/mock_meetings_port.h"
#include "native/generated/mock_notes_port.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"
#include "support/app_pages.h"
#include "support/run_task.h"
#include "support/widget_lookup.h"
#include "ui/theme/app_design_tokens.h"
#include "ui/theme/app_theme.h"

namespace cf {
namespace {

using test::failing;
using test::ready;
using test::waitUntil;
using testing::NiceMock;

Meeting meeting(const QString& id, const QString& title, qint64 startedAtMs)
{
    Meeting m{};
    m.id = id;
    m.title = title;
    m.startedAtMs = startedAtMs;
    m.status = MeetingStatus::ended;
    return m;
}

// Owner defaults to 张三 and priority to 中, so a test passes only the fields it checks.
ActionItemRow item(const QString& meetingId, const QString& text, const QString& deadline,
                   const QString& priority = QStringLiteral("中"), const QString& owner = QStringLiteral("张三"))
{
    ActionItemRow row{};
    row.meetingId = meetingId;
    row.text = text;
    row.owner = owner;
    row.deadline = deadline;
    row.priority = priority;
    return row;
}

class TodoPageTest : public testing::Test {
protected:
    TodoPageTest()
    {
        // The container answers through m_port's mocks, which every test scripts before open().
        test::usePort(m_container, m_port);
        // The router starts on kTodosRoute, the location the refusal and empty-state tests compare
        // against.
        m_router.start();
        m_window.resize(900, 700);
    }

    // Deleting the page here removes it from m_window's children before the window member itself
    // is destroyed.
    ~TodoPageTest() override { delete m_page; }

    void script(QList<Meeting> meetings, QList<ActionItemRow> items)
    {
        // WillRepeatedly gives every load, including retries and reloads, the same lists.
        EXPECT_CALL(m_port->meetings(), listMeetings()).WillRepeatedly([meetings] { return ready(meetings); });
        EXPECT_CALL(m_port->notes(), listOpenActionItems()).WillRepeatedly([items] { return ready(items); });
    }

    void open()
    {
        // Builds the page through the router at the to-do route, with m_window as its parent.
        m_page = test::buildRoutedPage<TodoPage>(m_container, m_router, QString::fromLatin1(kTodosRoute), &m_window);
        m_page->resize(m_window.size());
        m_window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_window));
        // Waits for either outcome so the error tests open the same way; processEvents then lets
        // the page apply the final state before the test looks.
        ASSERT_TRUE(waitUntil([&] { return TodoListController::holdsData(m_container.read(todoListProvider))
                                           || m_container.read(todoListProvider).hasError(); }));
        QCoreApplication::processEvents();
    }

    TodoListModel& model() const { return *m_page->model(); }

    // The row with this key; invalid (and the test failed) when there is none.
    QModelIndex row(const QString& key) const
    {
        const qsizetype at = model().rowIndexOfKey(key);
        EXPECT_GE(at, 0) << key.toStdString();
        return at < 0 ? QModelIndex() : model().index(static_cast<int>(at));
    }

    // False when no page has been built, so it can be polled at any time.
    bool hasRow(const QString& key) const { return m_page && model().rowIndexOfKey(key) >= 0; }

    // The card as it is painted where the list lays it out.
    TodoCardGeometry card(const QString& key) const
    {
        const QModelIndex index = row(key);
        return TodoRowDelegate::cardGeometry(m_page->listView()->visualRect(index), index);
    }

    void clickRow(const char* key)
    {
        TodoListView* list = m_page->listView();
        // Scrolls the row into view, then clicks 8 pixels in from the top-left of the box
        // clickableRect gives for the key; an empty box fails the test.
        list->scrollTo(row(QString::fromUtf8(key)));
        const QRect box = list->clickableRect(QString::fromUtf8(key));
        ASSERT_FALSE(box.isEmpty()) << key;
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, box.topLeft() + QPoint(8, 8));
    }

    test::LogCapture m_log;
    std::shared_ptr<MockAreaPorts> m_port = std::make_shared<MockAreaPorts>();
    ProviderContainer m_container;
    Router m_router{appRoutes(), QString::fromLatin1(kTodosRoute), nullptr};
    QWidget m_window;
    TodoPage* m_page = nullptr;
};

// The same title size as the other pages of the sidebar.
TEST_F(TodoPageTest, TitleHasThePageTitleSize)
{
    script({}, {});
    open();
    auto* title = test::keyedChild<QLabel>(m_page, "todos-title");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->font().pixelSize(), 30);
    EXPECT_EQ(title->font().weight(), QFont::DemiBold);
}

TEST_F(TodoPageTest, ShowsGroupsWithTheirCardsAndMarksOverdueDeadlines)
{
    const qint64 started = QDateTime(QDate(2025, 3, 5), QTime(9, 30)).toMSecsSinceEpoch();
    // Only meeting B comes back from listMeetings, so A's group has no meeting behind it. B's two
    // items are not adjacent in the answer, yet its group holds both.
    script({meeting(QStringLiteral("B"), QStringLiteral("周例会"), started)},
           {item(QStringLiteral("B"), QStringLiteral("整理纪要"), QStringLiteral("待定")),
            item(QStringLiteral("A"), QStringLiteral("补交材料"), QStringLiteral("2020-01-01"), QStringLiteral("高"),
                 QString()),
            item(QStringLiteral("B"), QStringLiteral("发邮件"), QStringLiteral("2020/1/2"))});
    open();
    EXPECT_EQ(m_page->objectName(), QStringLiteral("page-todos"));
    EXPECT_TRUE(test::keyedChild<QWidget>(m_page, "todos-list")->isVisible());

    EXPECT_EQ(row(QStringLiteral("todo-group-B")).data(TodoListModel::SummaryRole).toString(),
              QStringLiteral("2025-03-05 · 2 项待办"));
    // A's meeting is not in the list, so only the count part of its summary is checked.
    EXPECT_THAT(row(QStringLiteral("todo-group-A")).data(TodoListModel::SummaryRole).toString().toStdString(),
                testing::EndsWith(" · 1 项待办"));

    // Dated items first within the group.
    const TodoCardGeometry overdue = card(QStringLiteral("todo-item-B-0"));
    const TodoCardGeometry undated = card(QStringLiteral("todo-item-B-1"));
    const TodoCardGeometry emptyOwner = card(QStringLiteral("todo-item-A-0"));
    // B-0 is 发邮件 although 整理纪要 came before it in the answer, because its deadline is dated. The
    // slash form 2020/1/2 is shown as given and still marked overdue in the error colour and
    // DemiBold.
    EXPECT_EQ(overdue.shownDeadline, QStringLiteral("2020/1/2"));
    EXPECT_EQ(overdue.deadlineColor, AppColorScheme::of().error);
    EXPECT_EQ(overdue.deadlineFont.weight(), QFont::DemiBold);
    EXPECT_EQ(undated.shownDeadline, QStringLiteral("待定"));
    EXPECT_EQ(undated.deadlineColor, AppDesignTokens::of().textSecondary);
    EXPECT_NE(undated.deadlineFont.weight(), QFont::DemiBold);
    // A's item has an empty owner, and the card shows an empty string rather than a placeholder.
    EXPECT_EQ(emptyOwner.shownDeadline, QStringLiteral("2020-01-01"));
    EXPECT_EQ(emptyOwner.shownOwner, QString());

    // The item's priority 高 gives the pill the danger text colour.
    const PriorityPill pill(row(QStringLiteral("todo-item-A-0")).data(TodoListModel::PriorityRole).toString());
    EXPECT_EQ(pill.textColor(), AppDesignTokens::of().dangerText);
}

struct PillCase {
    const char* priority;
    bool high;
};

std::ostream& operator<<(std::ostream& out, const PillCase& row)
{
    return out << '"' << row.priority << '"';
}

class PriorityPillLook : public testing::TestWithParam<PillCase> {};

TEST_P(PriorityPillLook, IsRedOnlyForExactlyHigh)
{
    const PriorityPill pill(QString::fromUtf8(GetParam().priority));
    const QColor text = GetParam().high ? AppDesignTokens::of().dangerText : AppDesignTokens::of().textSecondary;
    // The fill is the base colour at 0.15 alpha: the error colour for 高, textSecondary otherwise.
    QColor fill = GetParam().high ? AppColorScheme::of().error : AppDesignTokens::of().textSecondary;
    fill.setAlphaF(0.15F);
    EXPECT_EQ(pill.textColor(), text);
    EXPECT_EQ(pill.fillColor(), fill);
    EXPECT_EQ(pill.text(), QString::fromUtf8(GetParam().priority));
}

// Only the exact string 高 counts as high. Leading or trailing spaces, an empty string and 最高 do
// not, and the pill shows each text unchanged.
INSTANTIATE_TEST_SUITE_P(Table, PriorityPillLook,
                         testing::Values(PillCase{"高", true}, PillCase{"中", false}, PillCase{"低", false},
                                         PillCase{"", false}, PillCase{" 高", false}, PillCase{"高 ", false},
                                         PillCase{"最高", false}));

TEST_F(TodoPageTest, WithoutItemsOffersANewMeeting)
{
    // A meeting but no items gives the empty state, not a heading without cards.
    script({meeting(QStringLiteral("A"), QStringLiteral("会"), 0)}, {});
    open();
    QWidget* empty = test::keyedChild<QWidget>(m_page, "todos-empty");
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->isVisible());
    auto* action = empty->findChild<QAbstractButton*>(QStringLiteral("app-empty-state-action"));
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->text(), QStringLiteral("开始会议"));
    // The action navigates the real router, checked by its current location.
    action->click();
    EXPECT_EQ(m_router.current().location, QString::fromLatin1(kPreMeetingRoute));
}

TEST_F(TodoPageTest, AFailedListShowsTheCoreMessageAndRetries)
{
    // Only the first meetings request fails; the retry's request succeeds with no meetings.
    EXPECT_CALL(m_port->meetings(), listMeetings())
        .WillOnce([] { return failing<QList<Meeting>>(ApiError(QStringLiteral("BAD_REQUEST"), QStringLiteral("会议列表暂不可用"))); })
        .WillRepeatedly([] { return ready(QList<Meeting>{}); });
    EXPECT_CALL(m_port->notes(), listOpenActionItems()).WillRepeatedly([] {
        return ready(QList<ActionItemRow>{item(QStringLiteral("X"), QStringLiteral("t"), QString())});
    });
    open();
    QWidget* error = test::keyedChild<QWidget>(m_page, "todos-error");
    ASSERT_NE(error, nullptr);
    auto* message = error->findChild<QLabel*>(QStringLiteral("app-error-view-message"));
    ASSERT_NE(message, nullptr);
    // The shown text is 请求参数有误, not the error's own message, and it is set as plain text, so any
    // markup in it is not rendered.
    EXPECT_EQ(message->text(), QStringLiteral("请求参数有误"));
    EXPECT_EQ(message->textFormat(), Qt::PlainText);

    error->findChild<QAbstractButton*>(QStringLiteral("app-error-view-retry"))->click();
    ASSERT_TRUE(waitUntil([&] { return hasRow(QStringLiteral("todo-item-X-0")) && m_page->listView()->isVisible(); }));
    // Meeting X is not among the meetings answered, so its heading's tooltip is 已删除会议.
    EXPECT_EQ(row(QStringLiteral("todo-group-X")).data(Qt::ToolTipRole).toString(), QStringLiteral("已删除会议"));
}

TEST_F(TodoPageTest, AnUnexpectedFailureShowsAPlainMessageAndIsLoggedAsAnError)
{
    // Meetings load fine; only the items request fails, with an exception that is not an ApiError.
    EXPECT_CALL(m_port->meetings(), listMeetings()).WillRepeatedly([] { return ready(QList<Meeting>{}); });
    EXPECT_CALL(m_port->notes(), listOpenActionItems()).WillRepeatedly([] {
        return failing<QList<ActionItemRow>>(std::runtime_error("disk full"));
    });
    open();
    auto* message = test::keyedChild<QWidget>(m_page, "todos-error")->findChild<QLabel*>(QStringLiteral("app-error-view-message"));
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->text(), QStringLiteral("加载失败，请重试"));
    const std::vector<QString> lines = m_log.lines(QStringLiteral("todos"));
    ASSERT_EQ(lines.size(), 1u);
    // The log line starts with the ERROR level and the list load error prefix and carries the
    // exception's own text.
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("ERROR list load error: "))) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("disk full"))) << lines[0].toStdString();
}

TEST_F(TodoPageTest, ACardOpensItsMeetingByAnEncodedIdAndRefusesAnUnsafeOne)
{
    // Meeting ids that need care: one with a space and a question mark, one with a slash.
    script({}, {item(QStringLiteral("a b?"), QStringLiteral("一"), QString()),
                item(QStringLiteral("x/y"), QStringLiteral("二"), QString())});
    open();
    // Keys hold the raw id, space and question mark included.
    clickRow("todo-item-a b?-0");
    // The id is percent-encoded into the postmeeting location, and the router matches that
    // location to kPostMeetingRoute.
    EXPECT_EQ(m_router.current().location, QStringLiteral("/postmeeting/a%20b%3F"));
    EXPECT_EQ(m_router.current().pattern, QString::fromLatin1(kPostMeetingRoute));

    // Returns to the to-do page, so a refused click shows as the location not changing.
    m_router.go(QString::fromLatin1(kTodosRoute));
    clickRow("todo-item-x/y-0");
    EXPECT_EQ(m_router.current().location, QString::fromLatin1(kTodosRoute));
    EXPECT_FALSE(m_log.lines(QStringLiteral("todos")).empty());
}

TEST_F(TodoPageTest, AGroupHeaderOpensItsMeeting)
{
    script({meeting(QStringLiteral("m1"), QStringLiteral("会"), 0)},
           {item(QStringLiteral("m1"), QStringLiteral("一"), QString())});
    open();
    clickRow("todo-group-m1");
    // Clicking a heading opens the same meeting location an item of that group would.
    EXPECT_EQ(m_router.current().location, QStringLiteral("/postmeeting/m1"));
}

// A text cut short on its card shows in full as the pointer rests on it,
// as plain text even when it looks like markup.
TEST_F(TodoPageTest, AnItemsTextShowsInFullAsItsToolTip)
{
    // Markup-looking text followed by 200 copies of one character, far longer than a card can
    // show.
    const QString text = QStringLiteral("<b>整理纪要</b>") + QString(200, QChar(0x6587));
    script({}, {item(QStringLiteral("m1"), text, QString())});
    open();
    TodoListView* list = m_page->listView();
    const TodoCardGeometry geometry = card(QStringLiteral("todo-item-m1-0"));
    // The card cuts the text to two lines, the last ending in an ellipsis.
    ASSERT_EQ(geometry.textLines.size(), 2);
    EXPECT_TRUE(geometry.textLines.last().endsWith(QChar(0x2026)));
    // A tooltip help event at the centre of the text box, given in both viewport and global
    // coordinates.
    QHelpEvent help(QEvent::ToolTip, geometry.text.center(), list->viewport()->mapToGlobal(geometry.text.center()));
    QCoreApplication::sendEvent(list->viewport(), &help);
    ASSERT_TRUE(waitUntil([] { return QToolTip::isVisible(); }));
    // The tooltip holds the escaped &lt;b&gt;, so the text appears as written rather than in bold.
    EXPECT_TRUE(QToolTip::text().contains(QStringLiteral("&lt;b&gt;"))) << QToolTip::text().toStdString();
    QToolTip::hideText();
}

// As on the other lists, the row holding the keyboard focus opens with
// Enter; the arrows move the focus from row to row.
TEST_F(TodoPageTest, TheFocusedRowOpensItsMeetingWithEnter)
{
    script({meeting(QStringLiteral("m1"), QStringLiteral("会"), 0), meeting(QStringLiteral("m2"), QStringLiteral("会二"), 0)},
           {item(QStringLiteral("m1"), QStringLiteral("一"), QString()),
            item(QStringLiteral("m2"), QStringLiteral("二"), QString())});
    open();
    TodoListView* list = m_page->listView();
    // Tab focus on the list makes the first row current.
    list->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitUntil([&] { return list->hasFocus() && list->currentIndex().isValid(); }));
    EXPECT_EQ(list->currentIndex().data(RowKeyRole).toString(), QStringLiteral("todo-group-m1"));
    // Three Down presses go from m1's heading past its item and m2's heading to m2's item.
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(list->currentIndex().data(RowKeyRole).toString(), QStringLiteral("todo-item-m2-0"));
    // Enter opens the current row's meeting.
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(m_router.current().location, QStringLiteral("/postmeeting/m2"));
}

// A reload that brings one more item inserts its row and updates its
// heading; the rows on either side stay as they were, nothing is rebuilt.
TEST_F(TodoPageTest, AReloadWithOneMoreItemInsertsOnlyItsRow)
{
    QList<ActionItemRow> items{item(QStringLiteral("m1"), QStringLiteral("一"), QStringLiteral("2020-01-01")),
                               item(QStringLiteral("m2"), QStringLiteral("二"), QString())};
    EXPECT_CALL(m_port->meetings(), listMeetings()).WillRepeatedly([] { return ready(QList<Meeting>{}); });
    // items is captured by reference, so appending to it below changes what the next load returns.
    EXPECT_CALL(m_port->notes(), listOpenActionItems()).WillRepeatedly([&items] { return ready(items); });
    open();
    const QVariant kept = row(QStringLiteral("todo-item-m2-0")).data(RowIdentityRole);
    int resets = 0;
    QList<std::pair<int, int>> inserted;
    QObject::connect(&model(), &QAbstractItemModel::modelReset, [&] { ++resets; });
    QObject::connect(&model(), &QAbstractItemModel::rowsInserted,
            [&](const QModelIndex&, int first, int last) { inserted.append({first, last}); });

    items.append(item(QStringLiteral("m1"), QStringLiteral("三"), QStringLiteral("2020-01-02")));
    // loadSilent runs the refresh without the spinner; the wait that follows polls until the new
    // key has a row.
    test::runTask(m_container.controller(todoListProvider)->loadSilent());
    ASSERT_TRUE(waitUntil([&] { return hasRow(QStringLiteral("todo-item-m1-1")); }));
    EXPECT_EQ(resets, 0);
    // The new item 三, dated after 一, becomes m1's second item at row 2. m2's heading moves from
    // row 2 to 3 by the insert, not by a reset.
    EXPECT_EQ(inserted, (QList<std::pair<int, int>>{{2, 2}}));
    // m2's item was moved, not rebuilt: its identity value is the one read before the reload.
    EXPECT_EQ(row(QStringLiteral("todo-item-m2-0")).data(RowIdentityRole), kept);
    EXPECT_THAT(row(QStringLiteral("todo-group-m1")).data(TodoListModel::SummaryRole).toString().toStdString(),
                testing::EndsWith(" · 2 项待办"));
    // On an item row, TitleRole gives the item's text.
    EXPECT_EQ(row(QStringLiteral("todo-item-m1-1")).data(TodoListModel::TitleRole).toString(), QStringLiteral("三"));
}

// The same reload as the meetings page: "刷新" or F5 runs the full load,
// which shows the spinner until the new list arrives.
TEST_F(TodoPageTest, RefreshButtonAndF5RunTheFullLoad)
{
    script({}, {item(QStringLiteral("m1"), QStringLiteral("一"), QString())});
    open();
    auto* refresh = test::keyedChild<QAbstractButton>(m_page, "todos-refresh-btn");
    ASSERT_NE(refresh, nullptr);
    EXPECT_EQ(refresh->text(), QStringLiteral("刷新"));
    // The button carries the standard Refresh key sequence, which the test presses as F5.
    EXPECT_EQ(refresh->shortcut(), QKeySequence(QKeySequence::Refresh));

    int loadings = 0;
    // Counts provider updates in the loading state; the two full loads below are expected to give
    // exactly two.
    m_container.listen(todoListProvider, m_page,
                       [&](const std::optional<AsyncValue<QList<TodoGroup>>>&, const AsyncValue<QList<TodoGroup>>& now) {
                           loadings += now.isLoading() ? 1 : 0;
                       });
    // Each load started in these tests raises generation by one, so the click and F5 together give
    // before + 2.
    const std::uint64_t before = m_container.controller(todoListProvider)->generation();
    refresh->click();
    ASSERT_TRUE(waitUntil([&] { return TodoListController::holdsData(m_container.read(todoListProvider)); }));
    m_window.activateWindow();
    // The window is activated first and F5 is sent to the window, not to the button, so it reaches
    // the button through its shortcut.
    QTest::keyClick(&m_window, Qt::Key_F5);
    ASSERT_TRUE(waitUntil([&] { return m_container.controller(todoListProvider)->generation() == before + 2; }));
    ASSERT_TRUE(waitUntil([&] { return TodoListController::holdsData(m_container.read(todoListProvider)); }));
    EXPECT_EQ(loadings, 2);
    EXPECT_TRUE(hasRow(QStringLiteral("todo-item-m1-0")));
}

// Pulling the list down past its top runs the full load; a pull that turns
// back before it is far enough does nothing.
TEST_F(TodoPageTest, PullingTheListDownPastItsTopRunsTheFullLoad)
{
    script({}, {item(QStringLiteral("m1"), QStringLiteral("一"), QString())});
    open();
    TodoListView* list = m_page->listView();
    // Sends one wheel event 40 pixels below the viewport's top; a positive angle pulls the list
    // down, a negative one turns back.
    const auto wheel = [&](int angle) {
        const QPointF at(list->viewport()->width() / 2.0, 40);
        QWheelEvent event(at, list->viewport()->mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(list->viewport(), &event);
    };
    int loadings = 0;
    m_container.listen(todoListProvider, m_page,
                       [&](const std::optional<AsyncValue<QList<TodoGroup>>>&, const AsyncValue<QList<TodoGroup>>& now) {
                           loadings += now.isLoading() ? 1 : 0;
                       });
    const std::uint64_t before = m_container.controller(todoListProvider)->generation();
    const int notch = 120;
    // Integer division gives the number of whole 120-step notches in the pull distance; the pulls
    // below stop one notch short of it.
    const int notches = TodoListView::pullToRefreshDistance() / notch;

    for (int i = 0; i < notches - 1; ++i)
        wheel(notch);
    EXPECT_EQ(list->pullDistance(), (notches - 1) * notch) << "the ring shows the pull";
    // A single notch back drops the pull to 0, not by 120.
    wheel(-notch);
    EXPECT_EQ(list->pullDistance(), 0) << "turning back lets the pull go";
    for (int i = 0; i < notches - 1; ++i)
        wheel(notch);
    QCoreApplication::processEvents();
    // processEvents gives a load the chance to start before the test checks that none did.
    EXPECT_EQ(m_container.controller(todoListProvider)->generation(), before) << "not pulled far enough yet";

    // The last notch triggers the full load, and the pull goes back to 0.
    wheel(notch);
    EXPECT_EQ(list->pullDistance(), 0);
    ASSERT_TRUE(waitUntil([&] { return m_container.controller(todoListProvider)->generation() == before + 1; }));
    ASSERT_TRUE(waitUntil([&] { return TodoListController::holdsData(m_container.read(todoListProvider)); }));
    EXPECT_EQ(loadings, 1) << "the full load, with its spinner";
    EXPECT_TRUE(hasRow(QStringLiteral("todo-item-m1-0")));
}

TEST_F(TodoPageTest, ALaterVisitShowsTheKeptListAtOnceAndRefreshesSilently)
{
    script({}, {item(QStringLiteral("m1"), QStringLiteral("一"), QString())});
    open();
    // Deleting the page leaves the provider, with its loaded list, in the container.
    delete m_page;
    m_page = nullptr;

    const std::uint64_t before = m_container.controller(todoListProvider)->generation();
    // Rebuilt without open(), so the rows are checked before any wait.
    m_page = test::buildRoutedPage<TodoPage>(m_container, m_router, QString::fromLatin1(kTodosRoute), &m_window);
    EXPECT_TRUE(hasRow(QStringLiteral("todo-item-m1-0"))) << "the kept list is there before any reload";
    ASSERT_TRUE(waitUntil([&] { return m_container.controller(todoListProvider)->generation() > before; }));
    // Exactly one load follows the visit, and the provider still holds data afterwards.
    EXPECT_EQ(m_container.controller(todoListProvider)->generation(), before + 1) << "one silent load, not a full one";
    EXPECT_TRUE(TodoListController::holdsData(m_container.read(todoListProvider)));
}

} // namespace
} // namespace cf
