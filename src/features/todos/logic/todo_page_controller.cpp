/*
 * Maps the shared to-do list's async state onto the page's view state, and turns page actions into
 * list loads or navigation through the host. The constructor takes the list's current state at
 * once and then recomputes the view on every stateChanged from the list. opened chooses between a
 * silent and a full load; reload always runs the full load. Navigation happens only when the
 * meeting id yields a location.
 */
#include "features/todos/logic/todo_page_controller.h"

#include <exception>
#include <utility>

#include "core/errors/cf_exception.h"
#include "core/logging/cf_log.h"
#include "core/routing/route_paths.h"
#include "features/todos/logic/todo_list_controller.h"
#include "features/todos/logic/todo_page_host.h"
#include "platform/async/spawn.h"
#include "platform/state/provider_container.h"

namespace cf {

namespace {

// Tag on this page's log lines.
const QString kTag = QStringLiteral("todos");

// The core's typed errors carry a text for the user; anything else is
// logged and told plainly.
QString errorTextOf(const std::exception_ptr& error)
{
    try {
        // Rethrowing the stored exception lets the catch clauses sort it by type: CfException,
        // then std::exception, then anything else.
        std::rethrow_exception(error);
    } catch (const CfException& failure) {
        return failure.userMessage();
    } catch (const std::exception& failure) {
        cfError(kTag, QStringLiteral("list load error: ") + QString::fromUtf8(failure.what()));
    } catch (...) {
        cfError(kTag, QStringLiteral("list load error: unknown"));
    }
    // Both untyped cases are logged first and end in this same fixed text.
    return QStringLiteral("加载失败，请重试");
}

TodoPageViewState viewOf(const AsyncValue<QList<TodoGroup>>& list)
{
    TodoPageViewState view;
    // Loading is tested first, so the view keeps its default Body::loading with no groups.
    if (list.isLoading())
        return view;
    if (list.hasError()) {
        view.body = TodoPageViewState::Body::error;
        view.errorText = errorTextOf(list.error());
        return view;
    }
    view.groups = list.value();
    // A successful but empty list shows the empty state, not a list without rows.
    view.body = view.groups.isEmpty() ? TodoPageViewState::Body::empty : TodoPageViewState::Body::list;
    return view;
}

} // namespace

TodoPageController::TodoPageController(std::shared_ptr<TodoListController> list, TodoPageHost& host)
    : StateController(viewOf(list->state()))
    , m_list(std::move(list))
    , m_host(host)
{
    // The page controller holds m_list by shared_ptr, so the list lives as long as this connection
    // does.
    connect(m_list.get(), &ControllerBase::stateChanged, this, &TodoPageController::follow);
}

TodoPageController::~TodoPageController() = default;

void TodoPageController::follow()
{
    setState(viewOf(m_list->state()));
}

void TodoPageController::opened()
{
    // A silent refresh runs only when groups are shown and the last load succeeded. After a
    // failure, the full load shows the spinner and the error again.
    if (TodoListController::holdsData(m_list->state()) && !m_list->lastLoadFailed())
        spawn(m_list->loadSilent());
    else
        spawn(m_list->load());
}

void TodoPageController::reload()
{
    spawn(m_list->load());
}

void TodoPageController::openMeeting(const QString& meetingId)
{
    const std::optional<QString> location = todoMeetingLocation(meetingId);
    // An empty id or one holding "/" yields no location; it is logged and nothing happens.
    if (!location) {
        cfWarn(kTag, QStringLiteral("refused to open a meeting with an unusable id"));
        return;
    }
    m_host.go(*location);
}

void TodoPageController::startMeeting()
{
    m_host.go(QString::fromLatin1(kPreMeetingRoute));
}

std::unique_ptr<TodoPageController> composeTodoPageController(ProviderContainer& container, TodoPageHost& host)
{
    return std::make_unique<TodoPageController>(container.controller(todoListProvider), host);
}

} // namespace cf
