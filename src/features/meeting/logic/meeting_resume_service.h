#pragma once

#include <memory>
#include <optional>

#include <QString>

#include <qcoro/qcorotask.h>

#include "core/errors/result.h"
#include "core/session/recovered_meeting_start.h"
#include "features/meeting/logic/meeting_start_service.h"
#include "native/generated/core_types.h"
#include "platform/state/async_value.h"
#include "platform/state/providers.h"

namespace cf {

class CloudFeaturesService;
class MeetingController;
class MeetingService;

// What a resume asks of the screen that shows it while it runs, and tells
// it. The resume may outlive the screen: an implementation answers for
// itself once its screen is gone.
class MeetingResumeWatcher {
public:
    virtual ~MeetingResumeWatcher() = default;

    // Whether the screen still lives; a resume whose screen is gone stops
    // at its next step.
    virtual bool present() const = 0;
    // Whether it is still shown.
    virtual bool shown() const = 0;
    // Whether the user gives up the start or resume that runs, for this one.
    virtual QCoro::Task<bool> agreeToCancelTransition() = 0;
    // Whether another meeting that is current was ended first, or none was.
    virtual QCoro::Task<bool> endOtherCurrent(QString meetingId) = 0;
    // The meeting's recording had stopped: it is resumed through the core.
    virtual void interrupted() = 0;
    // The core's resume begins.
    virtual void resuming() = 0;
    // Whether the meeting that was current when the screen was entered has
    // to have its flags cleared; asked once, after the core's resume.
    virtual bool takeResetOnRelease() = 0;

protected:
    MeetingResumeWatcher() = default;
    MeetingResumeWatcher(const MeetingResumeWatcher&) = default;
    MeetingResumeWatcher& operator=(const MeetingResumeWatcher&) = default;
};

// Which of the three returns an entry takes: to the meeting that records,
// to a paused one, or through the core's resume.
enum class MeetingResumeFlow { active, paused, core };

// How a resume ended.
struct MeetingResumeOutcome {
    enum class Kind {
        // The meeting is the current one, to be shown: `meetingId`;
        // `interrupted` when the core resumed it after its recording stopped.
        shown,
        // The meeting is being imported: its import page shows it.
        importing,
        // The meeting is over: its minutes show it.
        ended,
        // The core refused the resume: `failure`, whose message the screen shows.
        refused,
        // The user declined, or nobody shows the resume any more.
        abandoned,
    };
    Kind kind = Kind::abandoned;
    QString meetingId;
    bool interrupted = false;
    std::optional<Fail> failure;
};

// The three returns to a meeting that did not end: to the one that records
// (its engine may have stopped meanwhile), to a paused one (which the
// core's last word may have moved on), and through the core's resume. Each
// gives the start or resume that runs up only when the user agrees, and
// hands over to another at most once. A meeting it makes current
// transcribes unless the cloud-features switch is off; one that is current
// already keeps what was decided for it.
class MeetingResumeService final {
public:
    MeetingResumeService(std::shared_ptr<const MeetingService> meetings,
                         std::shared_ptr<const CloudFeaturesService> cloud, Ref ref);

    QCoro::Task<MeetingResumeOutcome> resume(QString meetingId, MeetingResumeFlow flow, MeetingStartHolders holders,
                                             std::shared_ptr<MeetingResumeWatcher> watcher) const;

    // The latest item of the core's meeting-state stream.
    AsyncValue<MeetingState> latestMeetingState() const;
    // Where a resumed meeting's running time starts again.
    void setRecoveredStart(const RecoveredMeetingStart& start) const;

private:
    // Which flow handed over to the one being entered, so the active and
    // the paused return hand over at most once between them.
    enum class HandOver { none, fromActive, fromPaused };
    struct Run {
        MeetingStartHolders holders;
        std::shared_ptr<MeetingResumeWatcher> watcher;
    };

    // Whether `meetingId` transcribes once current: the current meeting
    // keeps what was decided when it became so; another goes by the switch
    // as it is now, one that could not be read counting as on, as at the
    // start's gate.
    QCoro::Task<bool> transcribes(const MeetingController& meeting, QString meetingId) const;
    QCoro::Task<MeetingResumeOutcome> runActive(QString meetingId, Run run, HandOver from) const;
    QCoro::Task<MeetingResumeOutcome> runPaused(QString meetingId, Run run, HandOver from) const;
    QCoro::Task<MeetingResumeOutcome> continuePaused(QString meetingId, Run run) const;
    QCoro::Task<MeetingResumeOutcome> runResume(QString meetingId, Run run) const;

    const std::shared_ptr<const MeetingService> m_meetings;
    const std::shared_ptr<const CloudFeaturesService> m_cloud;
    // Reads the core's stream and sets the recovered start, as long as the
    // container lives.
    const Ref m_ref;
};

extern const Provider<std::shared_ptr<const MeetingResumeService>> meetingResumeServiceProvider;

} // namespace cf
