/*
 * Holds the account's open action items, grouped by meeting, as an async state, and looks up the
 * meeting service anew on each load. fetch starts the meeting list and the item list together,
 * waits for both, and returns the meetings' failure, then the items' failure, or else the grouped
 * list. load and loadSilent each claim a new generation before awaiting, and drop their result if
 * a newer call has started or the controller is gone. load shows loading and ends in data or
 * error. loadSilent keeps the shown groups and only logs a failure.
 */
#include "features/todos/logic/todo_list_controller.h"

#include <exception>
#include <optional>
#include <stdexcept>
#include <utility>

#include <QPointer>

#include "core/errors/cf_exception.h"
#include "core/logging/cf_log.h"
#include "core/providers/per_account_providers.h"
#include "core/services/meeting_service.h"

namespace cf {

namespace {

using TodoValue = AsyncValue<QList<TodoGroup>>;

// Tag on this controller's log lines.
const QString kTag = QStringLiteral("todo_list");

// A failure that is not the core's typed error is no CfException here
// either, so the page tells the user something plainer than its text.
std::exception_ptr loadError(const Fail& failure)
{
    // An unexpected failure becomes a std::runtime_error holding only the error's text, so a catch
    // of CfException further on does not take it. A typed error is stored as the error object
    // itself.
    if (failure.isUnexpected())
        return std::make_exception_ptr(std::runtime_error(failure.error().toString().toStdString()));
    return std::make_exception_ptr(failure.error());
}

} // namespace

// A fixed service is wrapped in a source that hands back the same pointer at every load.
TodoListController::TodoListController(std::shared_ptr<const MeetingService> service)
    : TodoListController(ServiceSource([service = std::move(service)] { return service; }))
{
}

// Starts in loading, so a page built before the first load shows its spinner.
TodoListController::TodoListController(ServiceSource service)
    : StateController(TodoValue::loading())
    , m_service(std::move(service))
{
}

TodoListController::~TodoListController() = default;

bool TodoListController::holdsData(const AsyncValue<QList<TodoGroup>>& value)
{
    // Loading or an error rules out data even when a value is also present.
    return !value.isLoading() && !value.hasError() && value.hasValue();
}

QCoro::Task<Result<QList<TodoGroup>>> TodoListController::fetch()
{
    // Both calls are under way before either is awaited.
    const std::shared_ptr<const MeetingService> service = m_service();
    QCoro::Task<Result<QList<Meeting>>> meetingsCall = service->listMeetings();
    QCoro::Task<Result<QList<ActionItemRow>>> itemsCall = service->listOpenActionItems();
    const Result<QList<Meeting>> meetings = co_await std::move(meetingsCall);
    const Result<QList<ActionItemRow>> items = co_await std::move(itemsCall);
    // The meetings are checked first, so when both calls fail the meetings' failure is the one
    // returned.
    if (const Fail* failure = meetings.failure())
        co_return Result<QList<TodoGroup>>(*failure);
    if (const Fail* failure = items.failure())
        co_return Result<QList<TodoGroup>>(*failure);
    co_return Result<QList<TodoGroup>>(
        Success<QList<TodoGroup>>(groupTodoItems(items.success()->value(), meetings.success()->value())));
}

QCoro::Task<void> TodoListController::load()
{
    // The generation is claimed before any await. A later load or loadSilent raises it, and this
    // call's result is then dropped by the check after the await.
    const std::uint64_t generation = ++m_generation;
    // The QPointer becomes null if the controller is destroyed while fetch is pending, so the
    // check after the await never touches a dead object.
    const QPointer<TodoListController> self(this);
    setState(TodoValue::loading().withPrevious(state()));

    std::exception_ptr error;
    std::optional<QList<TodoGroup>> groups;
    try {
        // An exception thrown by fetch or the service calls lands in the catch below, just as a
        // failed Result lands in the else branch.
        const Result<QList<TodoGroup>> result = co_await fetch();
        if (const Success<QList<TodoGroup>>* success = result.success())
            groups = success->value();
        else
            error = loadError(*result.failure());
    } catch (...) {
        error = std::current_exception();
    }
    // Example: load takes generation 3 and loadSilent then takes 4. When the first load finishes,
    // 3 != 4, and it returns without setting state.
    if (!self || generation != m_generation)
        co_return;
    if (groups) {
        setState(TodoValue::data(std::move(*groups)));
        // Clearing the mark lets the page's next opened() refresh silently.
        m_lastLoadFailed = false;
    } else {
        setState(TodoValue::error(error).withPrevious(state()));
        // The mark makes the page's next opened() run a full load, so the spinner and the error
        // show again rather than a silent retry.
        m_lastLoadFailed = true;
    }
}

QCoro::Task<void> TodoListController::loadSilent()
{
    // Claiming a generation first means an older pending load drops its result even when this call
    // falls through to load(), which then claims the next generation.
    const std::uint64_t generation = ++m_generation;
    const QPointer<TodoListController> self(this);
    // With nothing shown (loading, an error, or no value) there are no groups to keep, so the full
    // load with its spinner runs instead.
    if (!holdsData(state())) {
        co_await load();
        co_return;
    }

    std::optional<QList<TodoGroup>> groups;
    QString error;
    try {
        const Result<QList<TodoGroup>> result = co_await fetch();
        if (const Success<QList<TodoGroup>>* success = result.success())
            groups = success->value();
        else
            error = result.failure()->error().toString();
    } catch (const std::exception& failure) {
        // Only std::exception is caught here. Its text is kept for the warning below.
        error = QString::fromUtf8(failure.what());
    }
    if (!self || generation != m_generation)
        co_return;
    if (groups) {
        setState(TodoValue::data(std::move(*groups)));
        m_lastLoadFailed = false;
    } else {
        // On failure the state is left untouched, so the old groups stay on screen.
        cfWarn(kTag, QStringLiteral("loadSilent 失败"), error);
        m_lastLoadFailed = true;
    }
}

// Built when the page first asks for it, after the core was opened; a new
// core (a new port) builds it anew.
const ControllerProvider<TodoListController> todoListProvider("todoListProvider", [](Ref ref) {
    // The meeting service provider is read inside the source, so each load takes the service
    // current at that time.
    return std::make_shared<TodoListController>(
        TodoListController::ServiceSource([ref] { return ref.read(meetingServiceProvider); }));
});

namespace {

const PerAccountRegistration todoListReset(PerAccountRank::todoList, todoListProvider);

} // namespace

} // namespace cf
