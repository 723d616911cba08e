#pragma once

#include "platform/state/providers.h"
#include "platform/state/unit.h"

namespace cf {

// Passes every item of the core's transcript stream to the transcript
// holder for as long as the container lives, so the current meeting's lines
// keep arriving while its page is not shown. Read it once to start it.
extern const Provider<Unit> liveTranscriptFeedProvider;

} // namespace cf
