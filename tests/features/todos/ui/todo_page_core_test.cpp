// The road a user takes on the stand-in core: a recorded meeting's note is
// generated, and the to-do page lists its action items under the meeting.

#include <chrono>
#include <memory>

#include <gmock/gmock.h>

#include <QDateTime>

#include "core/log_capture.h"
#include "core/providers/core_providers.h"
#include "core/services/meeting_service.h"
#include "features/todos/logic/todo_deadline.h"
#include "features/todos/logic/todo_list_controller.h"
#include "features/todos/logic/todo_list_model.h"
#include "features/todos/ui/todo_list_view.h"
#include "features/todos/ui/todo_page.h"
#include "features/todos/ui/todo_row_delegate.h"
#include "native/bridge/confera_api.h"
#include "platform/state/provider_container.h"
#include "support/core_test_hooks.h"
#include "support/run_task.h"
#include "support/stand_in_core.h"
#include "support/stand_in_meeting.h"

namespace cf {
namespace {

using test::runTask;
using test::waitUntil;

// Runs the to-do page on the in-process core set up by useSharedStandInCore. A meeting is recorded
// and ended, its note is generated, and the page is built over the same ProviderContainer. The
// first test compares each item row's deadline, and the card painted for it, with the core's own
// open items. The second saves a note with a to-do section and checks the owner and deadline each
// card shows. kUser and kTitle are the account id and meeting title the first test uses.
const QString kUser = QStringLiteral("5b2c7d1e-3f4a-4b5c-9d6e-7f8a9b0c1d2e");
const QString kTitle = QStringLiteral("季度规划会");

// Builds the page as a child of window at the window's full 900x700 size and shows the window;
// window owns the returned page.
TodoPage* showPage(ProviderContainer& container, QWidget& window)
{
    window.resize(900, 700);
    auto* page = new TodoPage(container, nullptr, &window);
    page->resize(window.size());
    window.show();
    return page;
}

// A meeting of `title` recorded and ended, once its note is generated;
// none when a step failed.
std::optional<QString> meetingWithNote(ProviderContainer& container, const QString& title)
{
    const std::shared_ptr<const ConferaApiPort> port = container.read(apiPortProvider);
    const std::optional<QString> id = test::recordEndedMeeting(container, title);
    // Ending starts the note's generation.
    if (!id || !waitUntil(
                   [&] {
                       (void)test::advanceCoreClock(1'000);
                       // Each poll moves the core's clock forward by 1'000 and then asks whether a
                       // note exists that is no longer being generated.
                       return runTask(port->hasNote(*id)) && !runTask(port->isNoteGenerating(*id));
                   },
                   std::chrono::seconds(60)))
        return std::nullopt;
    return id;
}

TEST(TodoPageCoreTest, ListsTheActionItemsOfAGeneratedNoteUnderItsMeeting)
{
    test::LogCapture log;
    ProviderContainer container;
    ASSERT_TRUE(test::useSharedStandInCore(container, kUser));
    const std::shared_ptr<const ConferaApiPort> port = container.read(apiPortProvider);
    runTask(port->setCloudFeaturesEnabled(true));

    const std::optional<QString> recorded = meetingWithNote(container, kTitle);
    ASSERT_TRUE(recorded);
    const QString id = *recorded;

    // The core's own open items are the reference for the page; with an empty list the loop below
    // would check nothing.
    const QList<ActionItemRow> items = runTask(port->listOpenActionItems());
    ASSERT_FALSE(items.isEmpty());

    QWidget window;
    TodoPage* page = showPage(container, window);
    // The provider is filled after the page is shown, so the test waits until it holds data before
    // reading groups.
    ASSERT_TRUE(waitUntil([&] { return TodoListController::holdsData(container.read(todoListProvider)); }));
    const QList<TodoGroup> groups = container.read(todoListProvider).value();
    ASSERT_EQ(groups.size(), 1);
    EXPECT_EQ(groups[0].meetingId, id);
    EXPECT_EQ(groups[0].title, kTitle);
    EXPECT_EQ(groups[0].items.size(), items.size());

    for (qsizetype i = 0; i < groups[0].items.size(); ++i) {
        const ActionItemRow& row = groups[0].items[i];
        SCOPED_TRACE(row.text.toStdString());
        // Item keys combine the meeting id and the item's index in its group, so the i-th item of
        // the group is found by key.
        const qsizetype at = page->model()->rowIndexOfKey(QStringLiteral("todo-item-%1-%2").arg(id).arg(i));
        ASSERT_GE(at, 0);
        const QModelIndex index = page->model()->index(static_cast<int>(at));
        EXPECT_EQ(index.data(TodoListModel::DeadlineRole).toString(), row.deadline);
        const TodoCardGeometry card = TodoRowDelegate::cardGeometry(page->listView()->visualRect(index), index);
        EXPECT_EQ(card.shownDeadline, row.deadline);
        // The deadline is drawn DemiBold exactly when isTodoOverdue says it has passed, whatever
        // deadline the core produced.
        EXPECT_EQ(card.deadlineFont.weight() == QFont::DemiBold, isTodoOverdue(row.deadline));
    }
}

// A to-do the user writes into the note names its owner and its deadline
// in its own words; the page shows them, not "待定".
TEST(TodoPageCoreTest, AToDoWrittenInTheNoteShowsTheOwnerAndDeadlineItNames)
{
    ProviderContainer container;
    ASSERT_TRUE(test::useSharedStandInCore(container, QStringLiteral("8d1f2e3a-4b5c-4d6e-8f7a-9b0c1d2e3f4a")));
    const std::shared_ptr<const ConferaApiPort> port = container.read(apiPortProvider);
    runTask(port->setCloudFeaturesEnabled(true));
    const std::optional<QString> recorded = meetingWithNote(container, QStringLiteral("导出评审"));
    ASSERT_TRUE(recorded);
    const QString id = *recorded;
    // The to-do section holds two numbered entries: the first names an owner and a relative
    // deadline in its own words, the second names neither.
    runTask(port->noteSave(id, QStringLiteral("# 导出评审\n\n## 待办\n\n1. 导出功能由王磊负责，先出设计稿，下周三前完成\n"
                                              "2. 整理用户反馈\n")));

    // "下周三" of the meeting's day.
    std::optional<QDate> day;
    for (const Meeting& meeting : runTask(port->listMeetings())) {
        if (meeting.id == id)
            day = QDateTime::fromMSecsSinceEpoch(meeting.startedAtMs).date();
    }
    ASSERT_TRUE(day);
    // dayOfWeek runs from 1 for Monday to 7 for Sunday, so 7 - (dayOfWeek - 1) reaches next week's
    // Monday and + 2 its Wednesday. A Friday meeting gives 7 - 4 + 2 = 5 days, a Wednesday one 7,
    // and a Sunday one 3.
    const QString nextWednesday = day->addDays(7 - (day->dayOfWeek() - 1) + 2).toString(Qt::ISODate);

    QWidget window;
    TodoPage* page = showPage(container, window);
    ASSERT_TRUE(waitUntil([&] { return TodoListController::holdsData(container.read(todoListProvider)); }));
    // Finds the first row whose card text, with its wrapped lines joined, starts with the given
    // words; headings are scanned too, and nullopt means no row matched.
    const auto cardOf = [&](const QString& text) -> std::optional<TodoCardGeometry> {
        for (int row = 0; row < page->model()->rowCount(); ++row) {
            const QModelIndex index = page->model()->index(row);
            const TodoCardGeometry card = TodoRowDelegate::cardGeometry(page->listView()->visualRect(index), index);
            if (card.textLines.join(QString()).startsWith(text))
                return card;
        }
        return std::nullopt;
    };
    const std::optional<TodoCardGeometry> named = cardOf(QStringLiteral("导出功能"));
    ASSERT_TRUE(named);
    EXPECT_EQ(named->shownOwner, QStringLiteral("王磊"));
    EXPECT_EQ(named->shownDeadline, nextWednesday);
    const std::optional<TodoCardGeometry> open = cardOf(QStringLiteral("整理用户反馈"));
    ASSERT_TRUE(open);
    EXPECT_EQ(open->shownOwner, QStringLiteral("待定"));
    // The second entry names neither an owner nor a deadline, so both fall back to 待定.
    EXPECT_EQ(open->shownDeadline, QStringLiteral("待定"));
}

} // namespace
} // namespace cf
