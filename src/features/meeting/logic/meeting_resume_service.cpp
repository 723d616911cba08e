/*
 * Drives the return to a meeting that did not end through coroutine flows chosen by resume():
 * runActive for a meeting that was recording, runPaused with continuePaused for a paused one, and
 * runResume for the core's resume. The flows pass control to each other: active falls to paused or
 * resume when the driver is dead, and paused goes to active, resume or an outcome depending on the
 * core's latest stream item. HandOver keeps active and paused from bouncing back and forth.
 * Between awaits each flow asks the watcher whether its screen is still there, and returns
 * abandoned when it is not.
 */
#include "features/meeting/logic/meeting_resume_service.h"

#include <utility>

#include "core/consent/start_gate.h"
#include "core/errors/guard_service_call.h"
#include "core/logging/cf_log.h"
#include "core/providers/core_providers.h"
#include "core/services/meeting_service.h"
#include "core/session/meeting_controller.h"
#include "core/transcript/transcript_controller.h"

namespace cf {

namespace {

const QString kTag = QStringLiteral("meeting");

using Kind = MeetingResumeOutcome::Kind;

// Builds an outcome with no interrupt flag and no failure; meetingId stays empty for abandoned.
MeetingResumeOutcome outcome(Kind kind, QString meetingId = {})
{
    return MeetingResumeOutcome{kind, std::move(meetingId), false, std::nullopt};
}

// A start or resume that runs is given up only when the user agrees; false
// when the user keeps it or the screen went meanwhile.
QCoro::Task<bool> cancelRunningTransition(std::shared_ptr<MeetingController> meeting,
                                          std::shared_ptr<MeetingResumeWatcher> watcher)
{
    // With nothing running, the caller may go on at once. Otherwise the user is asked, and after
    // an agreed cancel the transition is awaited to its end, so the flow only goes on once it has
    // finished; the final present() reports a screen that went during that wait.
    if (!meeting->isTransitionInProgress())
        co_return true;
    const bool agreed = co_await watcher->agreeToCancelTransition();
    if (!watcher->present() || !agreed)
        co_return false;
    meeting->cancelTransition();
    co_await meeting->waitForTransitionEnd();
    co_return watcher->present();
}

} // namespace

MeetingResumeService::MeetingResumeService(std::shared_ptr<const MeetingService> meetings,
                                           std::shared_ptr<const CloudFeaturesService> cloud, Ref ref)
    : m_meetings(std::move(meetings))
    , m_cloud(std::move(cloud))
    , m_ref(std::move(ref))
{
}

AsyncValue<MeetingState> MeetingResumeService::latestMeetingState() const
{
    return m_ref.read(meetingStateStreamProvider);
}

void MeetingResumeService::setRecoveredStart(const RecoveredMeetingStart& start) const
{
    m_ref.set(recoveredMeetingStartProvider, std::optional(start));
}

QCoro::Task<MeetingResumeOutcome> MeetingResumeService::resume(QString meetingId, MeetingResumeFlow flow,
                                                               MeetingStartHolders holders,
                                                               std::shared_ptr<MeetingResumeWatcher> watcher) const
{
    Run run{std::move(holders), std::move(watcher)};
    // Named before the co_await: see src/platform/async/README.md.
    QCoro::Task<MeetingResumeOutcome> running = flow == MeetingResumeFlow::active
        ? runActive(std::move(meetingId), std::move(run), HandOver::none)
        : flow == MeetingResumeFlow::paused ? runPaused(std::move(meetingId), std::move(run), HandOver::none)
                                            : runResume(std::move(meetingId), std::move(run));
    MeetingResumeOutcome ended = co_await running;
    co_return ended;
}

QCoro::Task<bool> MeetingResumeService::transcribes(const MeetingController& meeting, QString meetingId) const
{
    // A meeting already current keeps its own flag. When none is current, the optional never
    // equals the id, so that case goes to the switch. Any cloud state other than off counts as
    // transcribing.
    if (meeting.state().currentRecordingId == meetingId)
        co_return meeting.state().transcribing;
    const std::shared_ptr<const CloudFeaturesService> cloud = m_cloud;
    // Named before the co_await: see src/platform/async/README.md.
    QCoro::Task<CloudFeaturesState> reading = cloud->state();
    const CloudFeaturesState cloudFeatures = co_await reading;
    co_return cloudFeatures != CloudFeaturesState::off;
}

QCoro::Task<MeetingResumeOutcome> MeetingResumeService::runActive(QString meetingId, Run run, HandOver from) const
{
    const std::shared_ptr<MeetingController> meeting = run.holders.meeting;
    const std::shared_ptr<MeetingResumeWatcher> watcher = run.watcher;
    // Named before the co_await: see src/platform/async/README.md.
    QCoro::Task<bool> cancelling = cancelRunningTransition(meeting, watcher);
    const bool goOn = co_await cancelling;
    if (!goOn)
        co_return outcome(Kind::abandoned);
    const std::shared_ptr<const MeetingService> meetings = m_meetings;

    // Starts as true, so a failed check counts as a live driver: the meeting is then reattached as
    // recording instead of going through the core's resume, and the failure is only logged.
    bool alive = true;
    const Result<bool> driver = co_await meetings->isDriverAlive();
    if (const Success<bool>* answered = driver.success())
        alive = answered->value();
    else
        cfWarn(kTag, QStringLiteral("isDriverAlive failed, assume alive (fail-safe): ") + describeFailure(*driver.failure()));
    // Checked after the await, since the screen may have left while the driver was being asked.
    if (!watcher->shown())
        co_return outcome(Kind::abandoned);

    if (alive) {
        // Named before the co_await: see src/platform/async/README.md.
        QCoro::Task<bool> deciding = transcribes(*meeting, meetingId);
        const bool transcribing = co_await deciding;
        if (!watcher->shown())
            co_return outcome(Kind::abandoned);
        meeting->resumeActiveRecording(meetingId, transcribing);
        co_return outcome(Kind::shown, meetingId);
    }
    // The driver is dead while the controller holds the meeting as paused, so the paused flow
    // decides. When the paused flow sent us here (fromPaused), this branch is skipped: active →
    // paused → active never calls runPaused a second time and instead falls through to the core's
    // resume.
    if (meeting->state().isMeetingPaused && from != HandOver::fromPaused) {
        cfInfo(kTag, QStringLiteral("resume-active: driver dead but meeting paused, keep paused"));
        // Named before the co_await: see src/platform/async/README.md.
        QCoro::Task<MeetingResumeOutcome> paused = runPaused(meetingId, run, HandOver::fromActive);
        MeetingResumeOutcome ended = co_await paused;
        co_return ended;
    }
    watcher->interrupted();
    QCoro::Task<MeetingResumeOutcome> resumed = runResume(meetingId, run);
    MeetingResumeOutcome ended = co_await resumed;
    co_return ended;
}

QCoro::Task<MeetingResumeOutcome> MeetingResumeService::runPaused(QString meetingId, Run run, HandOver from) const
{
    const AsyncValue<MeetingState> latest = latestMeetingState();
    // Only the stream's latest item for this same meeting can override the paused return; no item
    // yet, or an item about another meeting, goes straight to continuePaused.
    if (latest.hasValue() && latest.value().meetingId == meetingId) {
        const MeetingState& last = latest.value();
        switch (last.status) {
        case MeetingStateStatus::recording:
        case MeetingStateStatus::durationLimitApproaching: {
            // A recording item flagged persistFailed is not taken as a resume elsewhere: break
            // leaves the switch and the flow continues as paused.
            if (last.persistFailed) {
                cfInfo(kTag, QStringLiteral("paused-return: recording is persist-placeholder broadcast, keep paused"));
                break;
            }
            cfInfo(kTag, QStringLiteral("paused-return: meeting resumed elsewhere, resume active UI"));
            if (from == HandOver::fromActive) {
                // The active return found the engine stopped and sent us
                // here; handing back would go round for ever.
                if (run.watcher->shown())
                    run.watcher->interrupted();
                // Named before the co_await: see src/platform/async/README.md.
                QCoro::Task<MeetingResumeOutcome> resumed = runResume(meetingId, run);
                MeetingResumeOutcome ended = co_await resumed;
                co_return ended;
            }
            // Coming from none, the paused flow hands to runActive with fromPaused, so that flow
            // cannot hand back here.
            QCoro::Task<MeetingResumeOutcome> active = runActive(meetingId, run, HandOver::fromPaused);
            MeetingResumeOutcome ended = co_await active;
            co_return ended;
        }
        // Import and end states send the screen to another page; the outcome carries the id for
        // it.
        case MeetingStateStatus::importing:
            co_return outcome(Kind::importing, meetingId);
        case MeetingStateStatus::ended:
        case MeetingStateStatus::archived:
        case MeetingStateStatus::aborted:
        case MeetingStateStatus::generating:
        case MeetingStateStatus::durationLimitReached:
            cfInfo(kTag, QStringLiteral("paused-return: meeting no longer paused (%1), go postmeeting")
                             .arg(toString(last.status)));
            co_return outcome(Kind::ended, meetingId);
        case MeetingStateStatus::paused:
            break;
        }
    }
    // Named before the co_await: see src/platform/async/README.md.
    QCoro::Task<MeetingResumeOutcome> paused = continuePaused(std::move(meetingId), std::move(run));
    MeetingResumeOutcome ended = co_await paused;
    co_return ended;
}

QCoro::Task<MeetingResumeOutcome> MeetingResumeService::continuePaused(QString meetingId, Run run) const
{
    const std::shared_ptr<MeetingController> meeting = run.holders.meeting;
    const std::shared_ptr<MeetingResumeWatcher> watcher = run.watcher;
    // While a different meeting is still current, this one is not shown as paused; it goes through
    // the core's resume, without the interrupted() notice the active flow gives.
    const std::optional<QString> current = meeting->state().currentRecordingId;
    if (current && *current != meetingId) {
        cfInfo(kTag, QStringLiteral("paused-return cross-meeting: prev=%1 target=%2, degrade resume")
                         .arg(*current, meetingId));
        // Named before the co_await: see src/platform/async/README.md.
        QCoro::Task<MeetingResumeOutcome> resumed = runResume(std::move(meetingId), std::move(run));
        MeetingResumeOutcome ended = co_await resumed;
        co_return ended;
    }
    // Named before the co_await: see src/platform/async/README.md.
    QCoro::Task<bool> cancelling = cancelRunningTransition(meeting, watcher);
    const bool goOn = co_await cancelling;
    // Unlike runResume, this flow requires the screen to be shown, not just present.
    if (!goOn || !watcher->shown())
        co_return outcome(Kind::abandoned);
    QCoro::Task<bool> deciding = transcribes(*meeting, meetingId);
    const bool transcribing = co_await deciding;
    if (!watcher->shown())
        co_return outcome(Kind::abandoned);
    // The transcript is cleared before the paused state is set, so earlier lines do not remain
    // beside this meeting.
    run.holders.transcript->reset();
    meeting->setPausedState(meetingId, transcribing);
    co_return outcome(Kind::shown, meetingId);
}

QCoro::Task<MeetingResumeOutcome> MeetingResumeService::runResume(QString meetingId, Run run) const
{
    const std::shared_ptr<MeetingController> meeting = run.holders.meeting;
    const std::shared_ptr<MeetingResumeWatcher> watcher = run.watcher;
    // Named before the co_await: see src/platform/async/README.md.
    QCoro::Task<bool> cancelling = cancelRunningTransition(meeting, watcher);
    const bool goOn = co_await cancelling;
    // The steps up to the core's resume only need the screen to exist; shown() is required after
    // the resume call, when its result is applied.
    if (!goOn || !watcher->present())
        co_return outcome(Kind::abandoned);
    QCoro::Task<bool> ending = watcher->endOtherCurrent(meetingId);
    const bool otherEnded = co_await ending;
    if (!otherEnded || !watcher->present())
        co_return outcome(Kind::abandoned);
    // A meeting the core does not record now was interrupted: the time up
    // to this resume is not the meeting's.
    // Unknown when the check fails: its running time counts from its first
    // start then.
    const std::shared_ptr<const MeetingService> meetings = m_meetings;
    const Result<bool> driver = co_await meetings->isDriverAlive();
    // True only for a successful check reporting a dead driver: Success(false) → true,
    // Success(true) → false, a failure → false.
    const bool interrupted = driver.isSuccess() && !driver.success()->value();
    // Named before the co_await: see src/platform/async/README.md.
    QCoro::Task<bool> deciding = transcribes(*meeting, meetingId);
    const bool transcribing = co_await deciding;
    if (!watcher->present())
        co_return outcome(Kind::abandoned);
    watcher->resuming();

    QCoro::Task<Result<void>> resuming = meeting->resumeMeeting(meetingId, transcribing);
    const Result<void> result = co_await resuming;
    if (!watcher->shown())
        co_return outcome(Kind::abandoned);
    // A refusal keeps the core's failure for the screen, with interrupted left false.
    if (const Fail* failure = result.failure())
        co_return MeetingResumeOutcome{Kind::refused, meetingId, false, *failure};
    // Asked only after a successful resume. reset() runs first and resumeActiveRecording after it,
    // so the meeting's id and transcribing flag are set again on the cleared controller.
    if (watcher->takeResetOnRelease()) {
        // The meeting current at entry was released by the resume; its
        // flags and lines must not show on this one.
        meeting->reset();
        meeting->resumeActiveRecording(meetingId, transcribing);
        run.holders.transcript->reset();
    }
    co_return MeetingResumeOutcome{Kind::shown, meetingId, interrupted, std::nullopt};
}

// Built from the meeting and cloud-features services the container provides; the Ref is kept for
// reading the state stream and setting the recovered start later.
const Provider<std::shared_ptr<const MeetingResumeService>> meetingResumeServiceProvider(
    "meetingResumeServiceProvider", [](Ref ref) -> std::shared_ptr<const MeetingResumeService> {
        return std::make_shared<MeetingResumeService>(ref.watch(meetingServiceProvider),
                                                      ref.watch(cloudFeaturesServiceProvider), ref);
    });

} // namespace cf
