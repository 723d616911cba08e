/*
 * Keeps the live meeting's view state for the screens. It turns the core's meeting-state events
 * into flags and banner text for the current meeting, and wraps the service calls that end, abort
 * or resume a meeting and toggle the microphone. Ending, aborting and resuming hold one transition
 * lock: TransitionLockAwaiter takes it and TransitionGuard releases it. Queued waiters get the
 * lock in arrival order, each on a later event-loop turn. Only events for the current meeting
 * change the state. The account's storage notice, failed automatic ends and the reached duration
 * limit also go to the root notice.
 */
#include "core/session/meeting_controller.h"

#include <utility>

#include <QHashFunctions>
#include <QLoggingCategory>
#include <QTimer>

#include "core/errors/user_text.h"
#include "core/format/value_text.h"
#include "core/providers/core_providers.h"
#include "core/providers/per_account_providers.h"
#include "core/services/meeting_service.h"
#include "core/session/import_failures.h"
#include "core/session/live_storage_notice.h"
#include "core/session/note_generation_failures.h"

namespace cf {

namespace {

Q_LOGGING_CATEGORY(lcMeeting, "meeting")

const QString kReconnecting = QStringLiteral("转写已暂停，正在重连");
const QString kLimitApproaching = QStringLiteral("会议转写还剩约 10 分钟，达到单场 5 小时上限后将自动结束并保存");
const QString kLimitReached = QStringLiteral("已达单场 5 小时上限，正在自动结束并保存");
const QString kMicWithoutMeeting = QStringLiteral("会议未开始，无法切换麦克风");

// Writes an absent value as the word null, so toString tells an absent value from an empty one.
QString optionalText(const std::optional<QString>& value)
{
    return value ? *value : QStringLiteral("null");
}

// Resumes on a later turn of the event loop, so that whoever resumes it
// finishes first.
void resumeLater(QObject* context, std::coroutine_handle<> waiter)
{
    // A zero-delay timer bound to the context: if the context is destroyed before the timer fires,
    // the waiter is never resumed.
    QTimer::singleShot(0, context, [waiter] { waiter.resume(); });
}

// Whether a meeting transcribes is decided once, when it becomes current:
// coming back to the current one changes nothing of it.
void makeCurrent(MeetingViewState& next, const QString& meetingId, bool transcribing)
{
    // For example, setPausedState for the already current id with transcribing false keeps the
    // true it got when the meeting first became current.
    if (next.currentRecordingId != meetingId)
        next.transcribing = transcribing;
    next.currentRecordingId = meetingId;
}

} // namespace

QString MeetingViewState::toString() const
{
    return QStringLiteral("MeetingViewState(isRecording: ") + boolText(isRecording)
           + QStringLiteral(", isAsrConnected: ") + boolText(isAsrConnected) + QStringLiteral(", isPaused: ")
           + boolText(isPaused) + QStringLiteral(", isMeetingPaused: ") + boolText(isMeetingPaused)
           + QStringLiteral(", isMicMuted: ") + boolText(isMicMuted) + QStringLiteral(", recordingPersistFailed: ")
           + boolText(recordingPersistFailed) + QStringLiteral(", degradedMessage: ") + optionalText(degradedMessage)
           + QStringLiteral(", currentRecordingId: ") + optionalText(currentRecordingId)
           + QStringLiteral(", transcribing: ") + boolText(transcribing) + QStringLiteral(", recordingStopped: ")
           + boolText(recordingStopped) + QStringLiteral(", linesWaiting: ") + boolText(linesWaiting)
           + QLatin1Char(')');
}

// The has_value flags keep an absent text apart from an empty one, which value_or alone would hash
// the same.
std::size_t qHash(const MeetingViewState& state, std::size_t seed) noexcept
{
    return qHashMulti(seed, QStringLiteral("MeetingViewState"), state.isRecording, state.isAsrConnected, state.isPaused,
                      state.isMeetingPaused, state.isMicMuted, state.recordingPersistFailed,
                      state.degradedMessage.value_or(QString()), state.degradedMessage.has_value(),
                      state.currentRecordingId.value_or(QString()), state.currentRecordingId.has_value(),
                      state.transcribing, state.recordingStopped, state.linesWaiting);
}

// Takes the lock at once when it is free. Returning true skips suspension, so the caller holds the
// lock without waiting a turn of the event loop.
bool TransitionLockAwaiter::await_ready() const noexcept
{
    if (m_controller.m_inTransition)
        return false;
    m_controller.m_inTransition = true;
    return true;
}

// Queued in arrival order. releaseTransition hands the lock to the front waiter without ever
// clearing m_inTransition in between.
void TransitionLockAwaiter::await_suspend(std::coroutine_handle<> waiter)
{
    m_controller.m_lockWaiters.push_back(waiter);
}

// Ready when no transition runs. Otherwise it waits for the running one to release, without taking
// the lock itself.
bool TransitionEndAwaiter::await_ready() const noexcept
{
    return !m_controller.m_inTransition;
}

void TransitionEndAwaiter::await_suspend(std::coroutine_handle<> waiter)
{
    m_controller.m_endWaiters.push_back(waiter);
}

// Runs on every exit of a transition coroutine, including early co_returns and failed results, so
// the lock always passes on.
TransitionGuard::~TransitionGuard()
{
    m_controller.releaseTransition();
}

MeetingController::MeetingController(ServiceSource service, RootInfoNotice notice)
    : StateController<MeetingViewState>(MeetingViewState{})
    , m_serviceSource(std::move(service))
    , m_notice(std::move(notice))
{
}

// The service is fetched from the source on first use and then kept, so the provider is read once
// per controller.
std::shared_ptr<const MeetingService> MeetingController::service()
{
    if (!m_service)
        m_service = m_serviceSource();
    return m_service;
}

MeetingController::~MeetingController() = default;

void MeetingController::releaseTransition()
{
    // A cancel belongs to the transition that was running when it came.
    m_cancelled = false;
    // Every end waiter resumes, each on a later event-loop turn, after this release has finished.
    for (std::coroutine_handle<> waiter : std::exchange(m_endWaiters, {}))
        resumeLater(this, waiter);
    // With nobody queued, the lock simply opens.
    if (m_lockWaiters.empty()) {
        m_inTransition = false;
        return;
    }
    // The lock passes straight to the next waiter, so a transition that
    // arrives meanwhile queues behind it.
    const std::coroutine_handle<> next = m_lockWaiters.front();
    m_lockWaiters.pop_front();
    resumeLater(this, next);
}

// Only marks a transition that is running. releaseTransition clears the mark, and resumeMeeting
// checks it right after it gets the lock.
void MeetingController::cancelTransition()
{
    if (m_inTransition)
        m_cancelled = true;
}

// The notice callback answers whether it showed the message. When the callback is unset or
// declines, only a debug line is logged.
void MeetingController::showRootInfo(const QString& message, const char* what)
{
    if (m_notice && m_notice(message))
        return;
    qCDebug(lcMeeting).noquote() << QStringLiteral("#208 %1 snackbar 未发出：root messenger 未挂载").arg(QLatin1String(what));
}

void MeetingController::applyMeetingState(const MeetingState& event)
{
    // The core's word about the account's storage names no meeting and
    // changes none.
    if (event.meetingId && event.meetingId->isEmpty() && event.message && isUnreadChangesNotice(*event.message)) {
        showRootInfo(*event.message, "unreadChanges");
        return;
    }
    // An empty meeting id with the storage notice is the only event handled while no meeting is
    // current.
    const MeetingViewState& current = state();
    // Events of another meeting, and any event while no meeting is current,
    // would otherwise mark a meeting recording that this run does not hold.
    if (!current.currentRecordingId)
        return;
    // An event with no meeting id is taken as being about the current meeting.
    if (event.meetingId && *event.meetingId != *current.currentRecordingId)
        return;

    MeetingViewState next = current;
    // A storage notice says how the meeting's audio and lines are kept; the
    // meeting's own state and banner stay as they were. It names the whole
    // state, so a recording that goes on again is no longer failed.
    const std::optional<LiveStorageNotice> storage = liveStorageNoticeOf(event.message);
    // For example, persistFailed together with the linesSaved text first sets
    // recordingPersistFailed, then the {false, false} notice clears it, because the notice names
    // the whole storage state.
    if (event.persistFailed || storage) {
        if (event.persistFailed)
            next.recordingPersistFailed = true;
        if (storage) {
            next.recordingPersistFailed = storage->recordingStopped;
            next.recordingStopped = storage->recordingStopped;
            next.linesWaiting = storage->linesWaiting;
        }
        setState(std::move(next));
        return;
    }

    // Read from the state before this event. A recording event with the link down counts as a
    // transcription pause only if the previous state was recording or connected.
    const bool transcriptionPaused = event.status == MeetingStateStatus::recording && !event.asrConnected &&
                                     (current.isRecording || current.isAsrConnected);
    // Every non-storage event starts from cleared pause flags and banner, and each case sets only
    // what it shows.
    next.isPaused = false;
    next.isMeetingPaused = false;
    next.degradedMessage.reset();
    switch (event.status) {
    case MeetingStateStatus::paused:
        next.isRecording = true;
        next.isAsrConnected = false;
        next.isMeetingPaused = true;
        // A paused meeting's banner is the core's own message, which may be absent.
        next.degradedMessage = event.message;
        break;
    case MeetingStateStatus::durationLimitApproaching:
        next.isRecording = true;
        next.isAsrConnected = event.asrConnected;
        next.degradedMessage = kLimitApproaching;
        break;
    case MeetingStateStatus::durationLimitReached:
        next.isRecording = true;
        next.isAsrConnected = event.asrConnected;
        next.degradedMessage = kLimitReached;
        break;
    case MeetingStateStatus::recording:
        next.isRecording = true;
        next.isAsrConnected = event.asrConnected;
        next.isPaused = transcriptionPaused;
        if (transcriptionPaused)
            next.degradedMessage = event.message.value_or(kReconnecting);
        break;
    case MeetingStateStatus::importing:
    case MeetingStateStatus::archived:
    case MeetingStateStatus::generating:
        // These statuses keep the current id. Only ended and aborted drop it, along with every
        // per-meeting flag.
        next.isRecording = false;
        next.isAsrConnected = event.asrConnected;
        break;
    case MeetingStateStatus::ended:
    case MeetingStateStatus::aborted:
        // The core may still report the link of the meeting it just closed.
        next.isRecording = false;
        next.isAsrConnected = false;
        next.isMicMuted = false;
        next.recordingPersistFailed = false;
        next.currentRecordingId.reset();
        next.transcribing = false;
        next.recordingStopped = false;
        next.linesWaiting = false;
        break;
    }

    // The duration limit's end fails while the meeting records, a too long
    // pause's while it is paused.
    if ((transcriptionPaused || event.status == MeetingStateStatus::paused) && isAutoEndFailure(event.message))
        showRootInfo(*event.message, "autoEndFailed");
    // The state is set before the limit notice is shown, so anything that reacts to the notice
    // already sees the new state.
    setState(std::move(next));
    if (event.status == MeetingStateStatus::durationLimitReached)
        showRootInfo(kLimitReached, "durationLimitReached");
}

// Marks the meeting current and recording, leaving the pause, link and mute flags as they were.
void MeetingController::setCurrentRecording(const QString& meetingId, bool transcribing)
{
    MeetingViewState next = state();
    next.isRecording = true;
    makeCurrent(next, meetingId, transcribing);
    setState(std::move(next));
}

void MeetingController::clearRecording()
{
    // Passed positionally: isPaused, recordingPersistFailed and degradedMessage are kept, while
    // the current id and every other flag are cleared.
    const MeetingViewState& current = state();
    // No meeting is current any more, so no recognition link can be up.
    setState({false, false, current.isPaused, false, false, current.recordingPersistFailed, current.degradedMessage,
              std::nullopt, false, false, false});
}

// Like setCurrentRecording, but also lifts the meeting pause.
void MeetingController::resumeActiveRecording(const QString& meetingId, bool transcribing)
{
    MeetingViewState next = state();
    next.isRecording = true;
    next.isMeetingPaused = false;
    makeCurrent(next, meetingId, transcribing);
    setState(std::move(next));
}

// Shows the meeting as paused by the user: link down, with no transcription pause and no banner.
void MeetingController::setPausedState(const QString& meetingId, bool transcribing)
{
    MeetingViewState next = state();
    next.isRecording = true;
    next.isMeetingPaused = true;
    next.isAsrConnected = false;
    next.isPaused = false;
    next.degradedMessage.reset();
    makeCurrent(next, meetingId, transcribing);
    setState(std::move(next));
}

// Back to defaults, except for which meeting is current and whether it transcribes. Later events
// for that meeting are therefore still applied.
void MeetingController::reset()
{
    MeetingViewState next;
    next.currentRecordingId = state().currentRecordingId;
    next.transcribing = state().transcribing;
    setState(std::move(next));
}

QCoro::Task<Result<bool>> MeetingController::toggleMicMute()
{
    if (!state().isRecording)
        co_return Result<bool>(Fail(CfException(CfErrorCode::internalError, kMicWithoutMeeting)));
    const bool old = state().isMicMuted;
    const std::optional<QString> meetingId = state().currentRecordingId;
    // The flip shows at once, before the core answers.
    MeetingViewState optimistic = state();
    optimistic.isMicMuted = !old;
    setState(std::move(optimistic));

    const std::shared_ptr<const MeetingService> meetings = service();
    Result<bool> result = co_await meetings->setMicMuted(!old);
    const bool applied = result.isSuccess() && result.success()->value();
    // Rolled back only when the core did not apply the change (a failure, or success with false)
    // and the same meeting is still current. If another meeting became current meanwhile, the old
    // value would not be its own.
    if (!applied && state().currentRecordingId == meetingId) {
        MeetingViewState back = state();
        back.isMicMuted = old;
        setState(std::move(back));
    }
    co_return result;
}

QCoro::Task<Result<void>> MeetingController::reconnectNow()
{
    const std::optional<QString> meetingId = state().currentRecordingId;
    // With no current meeting there is nothing to reconnect, and that counts as success.
    if (!meetingId)
        co_return Result<void>(Success<void>());
    const std::shared_ptr<const MeetingService> meetings = service();
    co_return co_await meetings->reconnectNow(*meetingId);
}

QCoro::Task<Result<void>> MeetingController::endMeeting(QString meetingId)
{
    // Waits behind any running transition. The guard below releases the lock however the coroutine
    // ends.
    co_await TransitionLockAwaiter(*this);
    const TransitionGuard guard(*this);
    const std::shared_ptr<const MeetingService> meetings = service();
    Result<void> result = co_await meetings->endFast(meetingId);
    // The view clears only once the core confirms the end. On failure the meeting stays current.
    if (result.isSuccess())
        clearRecording();
    co_return result;
}

QCoro::Task<Result<void>> MeetingController::abortCurrentMeeting()
{
    co_await TransitionLockAwaiter(*this);
    const TransitionGuard guard(*this);
    // Read after the lock is held, so it reflects any transition that ran before this one.
    const std::optional<QString> meetingId = state().currentRecordingId;
    if (!meetingId)
        co_return Result<void>(Success<void>());
    const std::shared_ptr<const MeetingService> meetings = service();
    Result<void> result = co_await meetings->markAborted(*meetingId);
    if (result.isSuccess())
        clearRecording();
    co_return result;
}

QCoro::Task<Result<void>> MeetingController::resumeMeeting(QString meetingId, bool transcribing)
{
    co_await TransitionLockAwaiter(*this);
    const TransitionGuard guard(*this);
    // A cancel noted before this transition took the lock ends it without calling the core.
    if (m_cancelled)
        co_return Result<void>(
            Fail(CfException(CfErrorCode::internalError, userText(user_texts::Name::transitionCancelled))));
    const std::shared_ptr<const MeetingService> meetings = service();
    const std::optional<QString> other = state().currentRecordingId;
    // A different meeting that is still current is aborted first. Its result is ignored, so the
    // resume goes ahead even if that abort fails.
    if (other && *other != meetingId)
        (void)co_await meetings->markAborted(*other);
    Result<void> result = co_await meetings->resume(meetingId);
    if (result.isSuccess()) {
        MeetingViewState next = state();
        next.isRecording = true;
        next.isMeetingPaused = false;
        // A resumed meeting starts unmuted.
        next.isMicMuted = false;
        makeCurrent(next, meetingId, transcribing);
        setState(std::move(next));
    }
    co_return result;
}

// Builds the controller with a lazy service getter and subscribes it to the meeting-state stream.
// Each value goes first to the import and note failure holders, which get it even after the
// controller is gone. It then reaches the controller through a weak pointer, so the listener does
// not keep the controller alive.
const ControllerProvider<MeetingController> meetingControllerProvider(
    "meetingControllerProvider", [](Ref ref) {
        auto controller =
            std::make_shared<MeetingController>([ref] { return ref.read(meetingServiceProvider); },
                                                ref.read(rootInfoNoticeProvider));
        const std::shared_ptr<ImportFailureReasons> importFailures = ref.read(importFailureReasonsProvider);
        const std::shared_ptr<NoteGenerationFailures> noteFailures = ref.read(noteGenerationFailuresProvider);
        ref.listen(meetingStateStreamProvider,
                   [weak = std::weak_ptr<MeetingController>(controller), importFailures,
                    noteFailures](const std::optional<AsyncValue<MeetingState>>&, const AsyncValue<MeetingState>& next) {
                       // Loading and error states are skipped: only delivered values reach the
                       // holders and the controller.
                       if (next.isLoading() || next.hasError() || !next.hasValue())
                           return;
                       importFailures->note(next.value());
                       noteFailures->note(next.value());
                       if (auto target = weak.lock())
                           target->applyMeetingState(next.value());
                   });
        return controller;
    });

namespace {
// Ties the controller provider to per-account handling at the meetingController rank.
const PerAccountRegistration meetingControllerReset(PerAccountRank::meetingController, meetingControllerProvider);
} // namespace

} // namespace cf
