#pragma once

// A stored note names the meeting and its speakers as they were when it was
// made; these keep it naming them as they are after a rename or a label.

#include <cstdint>
#include <optional>
#include <string>

#include "common/database.h"

namespace cfcore {

// Both are no-ops for a meeting without a note or a note whose heading or
// speaker names the user has written differently. A label also passes to
// the open action items still owned by the speaker's old caption.
void followMeetingRename(const Database& db, const std::string& meetingId, const std::string& oldTitle,
                         const std::string& newTitle);
void followSpeakerLabel(const Database& db, const std::string& meetingId, std::int32_t speakerId,
                        const std::optional<std::string>& oldLabel, const std::optional<std::string>& newLabel);

} // namespace cfcore
