// The road a user takes on the stand-in core: a recorded meeting's note is
// generated, and the to-do page lists its action items under the meeting.

#include <chrono>
#include <memory>

#include <gmock/gmock.h>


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

const QString kUser = QStringLiteral("5b2c7d1e-3f4a-4b5c-9d6e-7f8a9b0c1d2e");
const QString kTitle = QStringLiteral("季度规划会");

TEST(TodoPageCoreTest, ListsTheActionItemsOfAGeneratedNoteUnderItsMeeting)
{
    test::LogCapture log;
    ProviderContainer container;
    ASSERT_TRUE(test::useSharedStandInCore(container, kUser));
    const std::shared_ptr<const ConferaApiPort> port = container.read(apiPortProvider);
    runTask(port->setCloudFeaturesEnabled(true));

    const std::optional<QString> recorded = test::recordEndedMeeting(container, kTitle);
    ASSERT_TRUE(recorded);
    const QString id = *recorded;
    // Ending starts the note's generation.
    ASSERT_TRUE(waitUntil(
        [&] {
            (void)test::advanceCoreClock(1'000);
            return runTask(port->hasNote(id)) && !runTask(port->isNoteGenerating(id));
        },
        std::chrono::seconds(60)));

    const QList<ActionItemRow> items = runTask(port->listOpenActionItems());
    ASSERT_FALSE(items.isEmpty());

    QWidget window;
    window.resize(900, 700);
    auto* page = new TodoPage(container, nullptr, &window);
    page->resize(window.size());
    window.show();
    ASSERT_TRUE(waitUntil([&] { return TodoListController::holdsData(container.read(todoListProvider)); }));
    const QList<TodoGroup> groups = container.read(todoListProvider).value();
    ASSERT_EQ(groups.size(), 1);
    EXPECT_EQ(groups[0].meetingId, id);
    EXPECT_EQ(groups[0].title, kTitle);
    EXPECT_EQ(groups[0].items.size(), items.size());

    for (qsizetype i = 0; i < groups[0].items.size(); ++i) {
        const ActionItemRow& row = groups[0].items[i];
        SCOPED_TRACE(row.text.toStdString());
        const qsizetype at = page->model()->rowIndexOfKey(QStringLiteral("todo-item-%1-%2").arg(id).arg(i));
        ASSERT_GE(at, 0);
        const QModelIndex index = page->model()->index(static_cast<int>(at));
        EXPECT_EQ(index.data(TodoListModel::DeadlineRole).toString(), row.deadline);
        const TodoCardGeometry card = TodoRowDelegate::cardGeometry(page->listView()->visualRect(index), index);
        EXPECT_EQ(card.shownDeadline, row.deadline);
        EXPECT_EQ(card.deadlineFont.weight() == QFont::DemiBold, isTodoOverdue(row.deadline));
    }
}

} // namespace
} // namespace cf
