#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QList>
#include <QString>

// moc cannot parse the concepts of the coroutine headers.
#ifndef Q_MOC_RUN
#include <coroutine>

#include <qcoro/qcorotask.h>

#include "core/errors/result.h"
#include "platform/state/async_value.h"
#include "platform/state/providers.h"
#endif
#include "native/generated/core_types.h"
#include "platform/state/state_controller.h"

namespace cf {

class MeetingService;

// A registered list call that others may wait for; done once its result
// has been applied (or dropped).
class InflightLoad final {
public:
    InflightLoad() = default;
    InflightLoad(const InflightLoad&) = delete;
    InflightLoad& operator=(const InflightLoad&) = delete;

    bool isDone() const { return m_done; }
    void complete();

    class Awaiter {
    public:
        explicit Awaiter(InflightLoad& load) : m_load(load) {}
        bool await_ready() const noexcept { return m_load.m_done; }
        void await_suspend(std::coroutine_handle<> waiter) { m_load.m_waiters.push_back(waiter); }
        void await_resume() const noexcept {}

    private:
        InflightLoad& m_load;
    };
    Awaiter wait() { return Awaiter(*this); }

private:
    bool m_done = false;
    std::vector<std::coroutine_handle<>> m_waiters;
};

// All meetings of the account as the core lists them, for the meetings and
// home pages. Loading, data (the core's order) or error (a CfException);
// a reload keeps the last list inside the value while it runs or after it
// fails. Only the newest call (highest generation) applies its result.
class MeetingsListController final : public StateController<AsyncValue<QList<Meeting>>> {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MeetingsListController)

public:
    // The core's list, never throwing.
    using ListMeetings = std::function<QCoro::Task<Result<QList<Meeting>>>()>;

    explicit MeetingsListController(std::shared_ptr<const MeetingService> service);
    // With the list from elsewhere (scripted answers in tests).
    explicit MeetingsListController(ListMeetings listMeetings);
    ~MeetingsListController() override;

    // Shows loading, then the list or the error. Completes once its result
    // is applied or dropped as superseded.
    QCoro::Task<void> load();
    // Refreshes behind the list on screen (a plain load when there is
    // none). True when the list is up to date and the refresh did not fail;
    // a refresh overtaken by a newer call answers once the newest
    // registered call has settled, from the state that call left.
    QCoro::Task<bool> loadSilent();

    // Whether a meeting-state event asks for a refresh: another meeting id,
    // or another status. A missing previous has neither.
    static bool shouldRefreshOnState(const MeetingState& next, const std::optional<MeetingState>& previous);

    std::uint64_t generation() const { return m_generation; }
    bool lastLoadFailed() const { return m_lastLoadFailed; }
    // No list held yet, or the last load failed: a page opening asks for one.
    bool needsLoad() const { return !holdsData(state()) || m_lastLoadFailed; }

    // Holding data: neither loading nor failed.
    static bool holdsData(const AsyncValue<QList<Meeting>>& value);

private:
    void registerInflight(std::shared_ptr<InflightLoad> load, std::uint64_t generation);
    QCoro::Task<bool> judgeAfterSuperseded();

    ListMeetings m_listMeetings;
    std::uint64_t m_generation = 0;
    bool m_lastLoadFailed = false;
    std::shared_ptr<InflightLoad> m_inflightTail;
    std::uint64_t m_inflightGeneration = 0;
};

// Per account. Refreshes in the background when the meeting-state stream
// names another meeting or a new status; it does not load by itself.
extern const ControllerProvider<MeetingsListController> meetingsListProvider;

// The start, in epoch milliseconds, of the meeting being recorded, from the
// meetings list; none without a current recording or while the list does
// not hold it.
extern const Provider<std::optional<qint64>> currentRecordingStartedAtProvider;

} // namespace cf
