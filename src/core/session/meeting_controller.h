#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

#include <QString>

// moc cannot parse the concepts of the coroutine headers.
#ifndef Q_MOC_RUN
#include <coroutine>

#include <qcoro/qcorotask.h>

#include "core/errors/result.h"
#include "core/session/root_notice.h"
#include "native/generated/core_types.h"
#include "platform/state/providers.h"
#endif
#include "platform/state/state_controller.h"

namespace cf {

class MeetingService;

// What the rest of the application reads of the live meeting.
struct MeetingViewState {
    // A meeting is current, also while the user has paused it.
    bool isRecording = false;
    bool isAsrConnected = false;
    // Transcription is interrupted while recording and the core reconnects;
    // not the user's pause.
    bool isPaused = false;
    bool isMeetingPaused = false;
    bool isMicMuted = false;
    // Sticky until the meeting ends or is aborted, or the core's storage
    // notice says that the recording goes on again.
    bool recordingPersistFailed = false;
    // The banner of a degraded, paused or duration-limit state.
    std::optional<QString> degradedMessage;
    // The current (recording or paused) meeting of this run.
    std::optional<QString> currentRecordingId;
    // Whether the current meeting has live transcription: decided by the
    // start or resume that made it current and kept while it stays so (the
    // cloud-features switch cannot change meanwhile); false without one.
    bool transcribing = false;
    // What the core's latest storage notice said of the current meeting:
    // its recording stopped (it may go on again once writes succeed), and
    // transcript lines wait for space to be stored. Cleared when no meeting
    // is current.
    bool recordingStopped = false;
    bool linesWaiting = false;

    bool operator==(const MeetingViewState&) const = default;

    QString toString() const;
};

std::size_t qHash(const MeetingViewState& state, std::size_t seed = 0) noexcept;

class MeetingController;

// Waits until no other transition of the controller runs, then holds the
// lock. Waiters get it in the order they arrived.
class TransitionLockAwaiter final {
public:
    explicit TransitionLockAwaiter(MeetingController& controller) : m_controller(controller) {}
    bool await_ready() const noexcept;
    void await_suspend(std::coroutine_handle<> waiter);
    void await_resume() const noexcept {}

private:
    MeetingController& m_controller;
};

// Completes when the transition holding the lock at the time of the call
// has released it; at once while the lock is free.
class TransitionEndAwaiter final {
public:
    explicit TransitionEndAwaiter(MeetingController& controller) : m_controller(controller) {}
    bool await_ready() const noexcept;
    void await_suspend(std::coroutine_handle<> waiter);
    void await_resume() const noexcept {}

private:
    MeetingController& m_controller;
};

// Releases the transition lock when it goes, also when a transition throws.
class TransitionGuard final {
public:
    explicit TransitionGuard(MeetingController& controller) : m_controller(controller) {}
    ~TransitionGuard();
    TransitionGuard(const TransitionGuard&) = delete;
    TransitionGuard& operator=(const TransitionGuard&) = delete;

private:
    MeetingController& m_controller;
};

// The one holder of the live-meeting state. Folds the core's meeting-state
// events into it and runs the transitions (start, resume, end, abort) one
// at a time under its transition lock. Every core call goes through the
// MeetingService.
class MeetingController final : public StateController<MeetingViewState> {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MeetingController)

public:
    // The service comes from `service` at its first use and is kept: the
    // controller may be read before the core is open.
    using ServiceSource = std::function<std::shared_ptr<const MeetingService>()>;
    MeetingController(ServiceSource service, RootInfoNotice notice);
    ~MeetingController() override;

    void applyMeetingState(const MeetingState& event);

    // Runs body under the lock and hands back its result or its error. Not
    // re-entrant: the body may call only the operations that take no lock.
    template <typename Body>
    auto withTransitionLock(Body body) -> std::invoke_result_t<Body&>
    {
        co_await TransitionLockAwaiter(*this);
        const TransitionGuard guard(*this);
        co_return co_await body();
    }

    TransitionEndAwaiter waitForTransitionEnd() { return TransitionEndAwaiter(*this); }
    // Asks the running transition to stop at its next decision point; with
    // no transition running there is nothing to cancel.
    void cancelTransition();
    bool isTransitionInProgress() const { return m_inTransition; }
    bool isTransitionCancelled() const { return m_cancelled; }

    // `transcribing` is taken by a meeting that becomes current here; one
    // that is current already keeps its own.
    void setCurrentRecording(const QString& meetingId, bool transcribing);
    void clearRecording();
    void resumeActiveRecording(const QString& meetingId, bool transcribing);
    void setPausedState(const QString& meetingId, bool transcribing);
    // Clears the flags and the banner; the current meeting stays, and so
    // does whether it transcribes.
    void reset();

    // Optimistic: the view changes at once and goes back when the core does
    // not apply it, unless another meeting became current meanwhile.
    QCoro::Task<Result<bool>> toggleMicMute();
    QCoro::Task<Result<void>> reconnectNow();

    QCoro::Task<Result<void>> endMeeting(QString meetingId);
    // Marks the current meeting aborted in the core and clears it; with no
    // current meeting it succeeds at once. A failed core call is a Fail and
    // the meeting stays current.
    QCoro::Task<Result<void>> abortCurrentMeeting();
    // Marks another current meeting aborted first (its outcome ignored);
    // `transcribing` as for the setters above.
    QCoro::Task<Result<void>> resumeMeeting(QString meetingId, bool transcribing);

private:
    friend class TransitionLockAwaiter;
    friend class TransitionEndAwaiter;
    friend class TransitionGuard;
    void releaseTransition();
    void showRootInfo(const QString& message, const char* what);
    std::shared_ptr<const MeetingService> service();

    ServiceSource m_serviceSource;
    std::shared_ptr<const MeetingService> m_service;
    RootInfoNotice m_notice;
    bool m_inTransition = false;
    bool m_cancelled = false;
    std::deque<std::coroutine_handle<>> m_lockWaiters;
    std::vector<std::coroutine_handle<>> m_endWaiters;
};

// Per account: the clean-ups drop it first. Fed by meetingStateStreamProvider.
extern const ControllerProvider<MeetingController> meetingControllerProvider;

} // namespace cf
