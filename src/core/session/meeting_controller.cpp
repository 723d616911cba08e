#include "core/session/meeting_controller.h"

#include <memory>

#include <QTimer>

#include "core/errors/guard_service_call.h"
#include "core/providers/core_providers.h"
#include "core/providers/per_account_providers.h"

namespace cf {

bool TransitionLockAwaiter::await_ready() const noexcept
{
    if (m_controller.m_inTransition)
        return false;
    m_controller.m_inTransition = true;
    return true;
}

void TransitionLockAwaiter::await_suspend(std::coroutine_handle<> waiter)
{
    m_controller.m_waiting.push_back(waiter);
}

TransitionGuard::~TransitionGuard()
{
    m_controller.unlockTransition();
}

MeetingController::MeetingController(Ref ref)
    : StateController<MeetingViewState>(MeetingViewState{})
    , m_ref(std::move(ref))
{
}

MeetingController::~MeetingController() = default;

void MeetingController::unlockTransition()
{
    if (m_waiting.empty()) {
        m_inTransition = false;
        return;
    }
    // The lock passes straight to the next waiter, resumed on a later turn
    // so that the releasing transition finishes first.
    const std::coroutine_handle<> next = m_waiting.front();
    m_waiting.pop_front();
    QTimer::singleShot(0, this, [next] { next.resume(); });
}

QCoro::Task<Result<void>> MeetingController::abortCurrentMeeting()
{
    co_await lockTransition();
    const TransitionGuard guard(*this);
    const std::optional<QString> meetingId = state().currentRecordingId;
    if (!meetingId)
        co_return Result<void>(Success<void>());
    const std::shared_ptr<const ConferaApiPort> port = m_ref.read(apiPortProvider);
    const Result<void> outcome = co_await guardServiceCall(QStringLiteral("meeting"), QStringLiteral("markMeetingAborted"),
                                                           [&] { return port->markMeetingAborted(*meetingId); });
    if (!outcome.isSuccess())
        co_return outcome;
    MeetingViewState next = state();
    next.isRecording = false;
    next.isMeetingPaused = false;
    next.currentRecordingId.reset();
    setState(next);
    co_return outcome;
}

const ControllerProvider<MeetingController> meetingControllerProvider(
    "meetingControllerProvider", [](Ref ref) { return std::make_shared<MeetingController>(ref); });

namespace {
const PerAccountRegistration meetingControllerReset(PerAccountRank::meetingController, meetingControllerProvider);
} // namespace

} // namespace cf
