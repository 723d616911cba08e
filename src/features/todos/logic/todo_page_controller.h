#pragma once

#include <memory>

#include <QList>
#include <QString>

#include "features/todos/logic/todo_groups.h"
#include "platform/state/state_controller.h"

namespace cf {

class ProviderContainer;
class TodoListController;
class TodoPageHost;

// What the to-do page shows: a spinner, the error with its retry, the empty
// state, or the groups.
struct TodoPageViewState {
    enum class Body { loading, error, empty, list };

    Body body = Body::loading;
    // The error's text for the user; only with Body::error.
    QString errorText;
    // The groups shown; only with Body::list.
    QList<TodoGroup> groups;

    bool operator==(const TodoPageViewState&) const = default;
};

// The to-do page without its widgets: follows the account's to-do list
// (which outlives the page, so a later visit shows the last list at once
// and refreshes it behind it) and sends the user on through the host.
class TodoPageController final : public StateController<TodoPageViewState> {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TodoPageController)

public:
    TodoPageController(std::shared_ptr<TodoListController> list, TodoPageHost& host);
    ~TodoPageController() override;

    // After the first frame: a silent refresh of a list that is shown and
    // did not fail last, a full load otherwise.
    void opened();
    // The refresh button, the pull past the top and the error's retry: the
    // full load with its spinner.
    void reload();
    // A group or an item: its meeting's minutes; an id that cannot make a
    // safe location is refused.
    void openMeeting(const QString& meetingId);
    // The empty state's "开始会议".
    void startMeeting();

private:
    void follow();

    std::shared_ptr<TodoListController> m_list;
    TodoPageHost& m_host;
};

// The page's controller over the account's to-do list in the container.
std::unique_ptr<TodoPageController> composeTodoPageController(ProviderContainer& container, TodoPageHost& host);

} // namespace cf
