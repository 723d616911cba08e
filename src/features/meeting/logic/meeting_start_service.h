#pragma once

#include <memory>
#include <optional>
#include <utility>

#include <QString>

#include <qcoro/qcorotask.h>

#include "core/consent/start_gate_pass.h"
#include "core/errors/result.h"
#include "features/preparation/logic/pre_meeting_form_controller.h"
#include "platform/state/providers.h"

namespace cf {

class HotwordService;
class MeetingController;
class MeetingService;
class TranscriptController;

// What a start tells the screen that shows it while it runs, and asks of
// it. The start may outlive the screen: an implementation answers for
// itself once its screen is gone.
class MeetingStartWatcher {
public:
    virtual ~MeetingStartWatcher() = default;

    // Whether the start is still shown; a meeting nobody shows must not
    // record on unseen.
    virtual bool shown() const = 0;
    // The line under the starting view.
    virtual void status(const QString& text) = 0;
    // Whether the meeting that was current when the screen was entered has
    // to have its flags cleared; asked once, inside the transition.
    virtual bool takeResetOnRelease() = 0;

protected:
    MeetingStartWatcher() = default;
    MeetingStartWatcher(const MeetingStartWatcher&) = default;
    MeetingStartWatcher& operator=(const MeetingStartWatcher&) = default;
};

// The holders a start works on; they outlive the screen that started it.
struct MeetingStartHolders {
    std::shared_ptr<MeetingController> meeting;
    std::shared_ptr<TranscriptController> transcript;
};

// How a start ended.
struct MeetingStartOutcome {
    enum class Kind {
        // The meeting records: `meetingId`.
        started,
        // The core refused the start: `failure`, whose message the screen shows.
        refused,
        // The start could not get as far as the core's start: `failure`.
        failed,
        // Nobody shows the start any more, or it was cancelled.
        abandoned,
    };
    Kind kind = Kind::abandoned;
    QString meetingId;
    std::optional<Fail> failure;
};

// The meeting start: the recipe from the pre-meeting form to a recording
// meeting inside the meeting's transition (the previous meeting released,
// the id, the hotwords, the core's start, a start nobody shows aborted
// again).
class MeetingStartService final {
public:
    MeetingStartService(std::shared_ptr<const MeetingService> meetings, std::shared_ptr<const HotwordService> hotwords);

    // `pass` is how the start came through its gate: the meeting it makes
    // current transcribes unless the user started it without the cloud
    // features.
    QCoro::Task<MeetingStartOutcome> start(PreMeetingForm form, StartGatePass pass, MeetingStartHolders holders,
                                           std::shared_ptr<MeetingStartWatcher> watcher) const;

private:
    std::shared_ptr<const MeetingService> m_meetings;
    std::shared_ptr<const HotwordService> m_hotwords;
};

extern const Provider<std::shared_ptr<const MeetingStartService>> meetingStartServiceProvider;

} // namespace cf
