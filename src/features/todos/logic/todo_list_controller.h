#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include <QList>

// moc cannot parse the concepts of the coroutine headers.
#ifndef Q_MOC_RUN
#include <qcoro/qcorotask.h>

#include "core/errors/result.h"
#include "platform/state/async_value.h"
#include "platform/state/providers.h"
#endif
#include "features/todos/logic/todo_groups.h"
#include "native/generated/core_types.h"
#include "platform/state/state_controller.h"

namespace cf {

class MeetingService;

// The open action items of the account, grouped by meeting: loading, data
// or error (a CfException for the core's typed errors, another exception
// for anything else). Only the newest load or
// silent load (highest generation) applies its result. Outlives the page,
// so a later visit shows the last list at once.
class TodoListController final : public StateController<AsyncValue<QList<TodoGroup>>> {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TodoListController)

public:
    // Reads the service at each load, so that building the list needs no
    // core yet.
    using ServiceSource = std::function<std::shared_ptr<const MeetingService>()>;

    explicit TodoListController(std::shared_ptr<const MeetingService> service);
    explicit TodoListController(ServiceSource service);
    ~TodoListController() override;

    // Shows loading, then the groups or the error.
    QCoro::Task<void> load();
    // Keeps the groups on screen until new ones arrive; a failure only
    // marks lastLoadFailed. A plain load when no groups are shown.
    QCoro::Task<void> loadSilent();
    // Both lists asked for at once, grouped; the meetings' failure wins.
    QCoro::Task<Result<QList<TodoGroup>>> fetch();

    std::uint64_t generation() const { return m_generation; }
    bool lastLoadFailed() const { return m_lastLoadFailed; }

    // Holding data: neither loading nor failed.
    static bool holdsData(const AsyncValue<QList<TodoGroup>>& value);

private:
    ServiceSource m_service;
    std::uint64_t m_generation = 0;
    bool m_lastLoadFailed = false;
};

// Per account; built over the meeting service of the core at hand.
extern const ControllerProvider<TodoListController> todoListProvider;

} // namespace cf
