/*
 * Holds the account's meetings as an async value and reloads it, numbering each call with a
 * generation so only the newest call writes its result. Every load and silent refresh registers an
 * InflightLoad that completes once its result is applied or dropped. A refresh that another call
 * overtakes waits on the newest registered call and answers from the state that call left. The
 * provider spawns a silent refresh on meeting-state changes. A second provider takes the current
 * recording's start time from a recovered start or from the list.
 */
#include "core/meetings/meetings_list_controller.h"

#include <exception>
#include <utility>

#include <QPointer>

#include "core/errors/cf_exception.h"
#include "core/logging/cf_log.h"
#include "core/providers/core_providers.h"
#include "core/providers/per_account_providers.h"
#include "core/services/meeting_service.h"
#include "core/session/meeting_controller.h"
#include "core/session/recovered_meeting_start.h"
#include "platform/async/spawn.h"

namespace cf {

namespace {

const QString kTag = QStringLiteral("meetings_list");

using MeetingsValue = AsyncValue<QList<Meeting>>;

} // namespace

// Marks the load done before resuming anyone, so a resumed coroutine that waits on this load again
// passes straight through. The waiters are moved out of the member before the loop runs.
void InflightLoad::complete()
{
    if (m_done)
        return;
    m_done = true;
    const std::vector<std::coroutine_handle<>> waiters = std::exchange(m_waiters, {});
    for (std::coroutine_handle<> waiter : waiters)
        waiter.resume();
}

MeetingsListController::MeetingsListController(std::shared_ptr<const MeetingService> service)
    : MeetingsListController(ListMeetings([service = std::move(service)] { return service->listMeetings(); }))
{
}

MeetingsListController::MeetingsListController(ListMeetings listMeetings)
    : StateController(MeetingsValue::loading())
    , m_listMeetings(std::move(listMeetings))
{
}

MeetingsListController::~MeetingsListController() = default;

bool MeetingsListController::holdsData(const AsyncValue<QList<Meeting>>& value)
{
    return !value.isLoading() && !value.hasError() && value.hasValue();
}

// Previous {A, recording} to next {B, recording} refreshes. A next with no id and an unchanged
// status does not. A missing previous always refreshes.
bool MeetingsListController::shouldRefreshOnState(const MeetingState& next, const std::optional<MeetingState>& previous)
{
    const std::optional<QString> previousId = previous ? previous->meetingId : std::nullopt;
    if (next.meetingId && next.meetingId != previousId)
        return true;
    return !previous || next.status != previous->status;
}

// Only a higher generation takes the tail. loadSilent registers generation n, then its nested load
// registers n+1 and becomes the tail that loadSilent waits on.
void MeetingsListController::registerInflight(std::shared_ptr<InflightLoad> load, std::uint64_t generation)
{
    if (generation <= m_inflightGeneration)
        return;
    m_inflightTail = std::move(load);
    m_inflightGeneration = generation;
}

QCoro::Task<void> MeetingsListController::load()
{
    // Raising the generation first makes every earlier call drop its result after its await.
    const std::uint64_t generation = ++m_generation;
    const QPointer<MeetingsListController> self(this);
    setState(MeetingsValue::loading().withPrevious(state()));
    QCoro::Task<Result<QList<Meeting>>> call = m_listMeetings();
    const auto pending = std::make_shared<InflightLoad>();
    registerInflight(pending, generation);

    const Result<QList<Meeting>> result = co_await std::move(call);
    // The controller may be gone, or a newer call may have started; in either case the result is
    // dropped. The pending load still completes, so its waiters resume.
    if (self && generation == m_generation) {
        if (const Success<QList<Meeting>>* success = result.success()) {
            setState(MeetingsValue::data(success->value()));
            m_lastLoadFailed = false;
        } else {
            setState(MeetingsValue::error(std::make_exception_ptr(result.failure()->error())).withPrevious(state()));
            m_lastLoadFailed = true;
        }
    }
    pending->complete();
}

QCoro::Task<bool> MeetingsListController::loadSilent()
{
    const std::uint64_t generation = ++m_generation;
    const QPointer<MeetingsListController> self(this);
    const auto pending = std::make_shared<InflightLoad>();
    registerInflight(pending, generation);

    // There is no list to refresh behind, so a plain load runs. That load's newer generation
    // supersedes this call, so the answer comes from judgeAfterSuperseded.
    if (!holdsData(state())) {
        co_await load();
        pending->complete();
        if (!self)
            co_return false;
        co_return co_await judgeAfterSuperseded();
    }

    cfInfo(kTag, QStringLiteral("loadSilent: 后台刷新（保留旧 data）"));
    const Result<QList<Meeting>> result = co_await m_listMeetings();
    if (!self) {
        pending->complete();
        co_return false;
    }
    // A newer call started meanwhile: this result is dropped and the answer waits for that call.
    if (generation != m_generation) {
        pending->complete();
        co_return co_await judgeAfterSuperseded();
    }
    bool upToDate = false;
    if (const Success<QList<Meeting>>* success = result.success()) {
        setState(MeetingsValue::data(success->value()));
        m_lastLoadFailed = false;
        cfInfo(kTag, QStringLiteral("loadSilent 完成: ") + QString::number(success->value().size())
                         + QStringLiteral(" 场会议"));
        upToDate = true;
    } else {
        // The old list stays in state and only the flag records the failure, so needsLoad turns
        // true and this call answers false.
        cfWarn(kTag, QStringLiteral("loadSilent 失败"), result.failure()->error().toString());
        m_lastLoadFailed = true;
    }
    pending->complete();
    co_return upToDate;
}

// Waits on the tail again whenever a newer one was registered during the wait. Answers true only
// when the call that settled last left a list and did not fail.
QCoro::Task<bool> MeetingsListController::judgeAfterSuperseded()
{
    const QPointer<MeetingsListController> self(this);
    for (;;) {
        const std::shared_ptr<InflightLoad> tail = m_inflightTail;
        if (!tail) {
            cfWarn(kTag, QStringLiteral("loadSilent 裁定时无在途 tail（登记先于裁定不变量被破坏），按当前 state 猜测裁定"));
            break;
        }
        co_await tail->wait();
        if (!self)
            co_return false;
        if (m_inflightTail == tail)
            break;
    }
    co_return holdsData(state()) && !m_lastLoadFailed;
}

const ControllerProvider<MeetingsListController> meetingsListProvider(
    "meetingsListProvider", [](Ref ref) {
        auto controller = std::make_shared<MeetingsListController>(ref.read(meetingServiceProvider));
        std::weak_ptr<MeetingsListController> weak = controller;
        // The weak pointer keeps the listener from holding the controller alive. A previous
        // without a value counts as none, so the next value always triggers a refresh.
        ref.listen(meetingStateStreamProvider,
                   [weak](const std::optional<AsyncValue<MeetingState>>& previous, const AsyncValue<MeetingState>& next) {
                       if (next.isLoading() || next.hasError() || !next.hasValue())
                           return;
                       const auto self = weak.lock();
                       if (!self)
                           return;
                       std::optional<MeetingState> before;
                       if (previous && previous->hasValue())
                           before = previous->value();
                       if (MeetingsListController::shouldRefreshOnState(next.value(), before))
                           spawn(self->loadSilent());
                   });
        return controller;
    });

namespace {

const PerAccountRegistration meetingsListReset(PerAccountRank::meetingsList, meetingsListProvider);

// Only the id, so the start time below follows the current recording and
// not every change of the live meeting's state.
const Provider<std::optional<QString>> currentRecordingIdProvider(
    "currentRecordingIdProvider",
    [](Ref ref) { return ref.watch(meetingControllerProvider).currentRecordingId; });

} // namespace

// A recovered start wins when it names the current meeting. Otherwise the listed meeting with that
// id gives its startedAt, and the result is none while the list value holds no list or lacks that
// meeting.
const Provider<std::optional<qint64>> currentRecordingStartedAtProvider(
    "currentRecordingStartedAtProvider", [](Ref ref) -> std::optional<qint64> {
        const std::optional<QString> currentId = ref.watch(currentRecordingIdProvider);
        if (!currentId)
            return std::nullopt;
        const std::optional<RecoveredMeetingStart> recovered = ref.watch(recoveredMeetingStartProvider);
        if (recovered && recovered->meetingId == *currentId)
            return recovered->countedFromMs;
        const AsyncValue<QList<Meeting>> meetings = ref.watch(meetingsListProvider);
        const QList<Meeting>* list = meetings.valueOrNull();
        if (!list)
            return std::nullopt;
        for (const Meeting& meeting : *list) {
            if (meeting.id == *currentId)
                return meeting.startedAtMs;
        }
        return std::nullopt;
    });

} // namespace cf
