#pragma once

#include <deque>
#include <optional>

#include <QString>

// moc cannot parse the concepts of the coroutine headers.
#ifndef Q_MOC_RUN
#include <coroutine>

#include <qcoro/qcorotask.h>

#include "core/errors/result.h"
#include "platform/state/providers.h"
#endif
#include "platform/state/state_controller.h"

namespace cf {

// What the rest of the application reads of the live meeting.
struct MeetingViewState {
    // True while a meeting is the current one, also while it is paused.
    bool isRecording = false;
    // The current (recording or paused) meeting of this run.
    std::optional<QString> currentRecordingId;
    bool isMeetingPaused = false;
    bool recordingPersistFailed = false;

    bool operator==(const MeetingViewState&) const = default;
};

class MeetingController;

// Waits until no other transition of the controller runs, then holds the lock.
class TransitionLockAwaiter final {
public:
    explicit TransitionLockAwaiter(MeetingController& controller) : m_controller(controller) {}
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

// The live meeting's controller. Transitions (start, end, abort) run one at
// a time under its transition lock.
class MeetingController final : public StateController<MeetingViewState> {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MeetingController)

public:
    explicit MeetingController(Ref ref);
    ~MeetingController() override;

    // Marks the current meeting aborted in the core and clears it; with no
    // current meeting it succeeds at once. A failed core call is a Fail and
    // the meeting stays current.
    QCoro::Task<Result<void>> abortCurrentMeeting();

    // The meeting screen publishes the state of its meeting through this.
    void publish(MeetingViewState next) { setState(std::move(next)); }

    // Await it, then keep a TransitionGuard for the transition's length.
    TransitionLockAwaiter lockTransition() { return TransitionLockAwaiter(*this); }

private:
    friend class TransitionLockAwaiter;
    friend class TransitionGuard;
    void unlockTransition();

    Ref m_ref;
    bool m_inTransition = false;
    std::deque<std::coroutine_handle<>> m_waiting;
};

// Per account: the clean-ups drop it first.
extern const ControllerProvider<MeetingController> meetingControllerProvider;

} // namespace cf
