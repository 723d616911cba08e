/*
 * Defines the shared recovered-meeting start, empty until the meeting page sets it.
 */
#include "core/session/recovered_meeting_start.h"

namespace cf {

const StateProvider<std::optional<RecoveredMeetingStart>>
    recoveredMeetingStartProvider("recoveredMeetingStartProvider", std::optional<RecoveredMeetingStart>());

} // namespace cf
