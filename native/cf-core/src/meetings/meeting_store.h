#pragma once

// The account database's meetings table.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cfcore/generated/core_types.h"
#include "common/database.h"

namespace cfcore {

const char* meetingStatusText(MeetingStatus status);

struct StoredMeeting {
    Meeting meeting;
    // Where the meeting clock stood at the last stored final or pause.
    std::int64_t positionMs = 0;
};

std::optional<StoredMeeting> findMeeting(const Database& db, const std::string& meetingId);
// Newest first.
std::vector<Meeting> listStoredMeetings(const Database& db);

// Inserts the meeting, or overwrites the planned draft of that id.
void writeMeeting(const Database& db, const Meeting& meeting);
void setMeetingStatus(const Database& db, const std::string& meetingId, MeetingStatus status,
                      std::optional<std::int64_t> endedAtMs);
void setMeetingPosition(const Database& db, const std::string& meetingId, std::int64_t positionMs);
void countMeetingResume(const Database& db, const std::string& meetingId);
// false when there is no such meeting.
bool renameMeeting(const Database& db, const std::string& meetingId, const std::string& title);
// The meeting with its segments, speakers and gaps; false when there was none.
bool deleteStoredMeeting(const Database& db, const std::string& meetingId);
// The ids of the meetings left recording or paused.
std::vector<std::string> unfinishedMeetingIds(const Database& db);

} // namespace cfcore
