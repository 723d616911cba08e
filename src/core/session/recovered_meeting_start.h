#pragma once

#include <optional>

#include <QString>

#include "platform/state/providers.h"

namespace cf {

// A meeting brought back after its recording was interrupted (the
// application was not running, or its engine had stopped) counts its
// running time from here instead of from its first start, so the time it
// did not record is left out, as the meeting's own clock leaves it out.
struct RecoveredMeetingStart {
    QString meetingId;
    // Milliseconds since the epoch: the resume less the meeting time
    // recorded before it.
    qint64 countedFromMs = 0;

    bool operator==(const RecoveredMeetingStart&) const = default;
};

// Set by the meeting page when it resumes an interrupted meeting; read for
// the current recording only, so an entry of an earlier meeting is inert.
extern const StateProvider<std::optional<RecoveredMeetingStart>> recoveredMeetingStartProvider;

} // namespace cf
