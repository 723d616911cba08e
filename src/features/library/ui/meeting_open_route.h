#pragma once

#include "core/meetings/meeting_card_rules.h"
#include "native/generated/core_types.h"

namespace cf {

class Router;

// Goes to the screen that opens `meeting` as `kind` asks: the live meeting,
// the paused one, its import, its draft or its post-meeting page. False,
// and nowhere, for the recovery dialog, for a refused meeting and for a
// post-meeting page its id can not name: the caller decides then.
bool goToMeetingScreen(Router& router, MeetingOpenKind kind, const Meeting& meeting);

} // namespace cf
