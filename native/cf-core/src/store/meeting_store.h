#pragma once

// The account database's meetings table.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cfcore/generated/core_types.h"
#include "cfcore/generated/user_texts.h"
#include "common/database.h"

namespace cfcore {

// Said to the user as it stands, as a refused resume is.
inline constexpr const char* kNoSuchMeetingMessage = user_texts::meetingNotFound;

// Throws BAD_REQUEST unless `meetingId` is a UUID v4.
void requireMeetingId(const std::string& meetingId);

const char* meetingStatusText(MeetingStatus status);
// A hotword list as stored: a JSON array of {"word", "weight"}.
std::string hotwordsJson(const std::vector<Hotword>& hotwords);

struct StoredMeeting {
    Meeting meeting;
    // Where the meeting clock stood at the last stored final or pause.
    std::int64_t positionMs = 0;
    // The title is one the core made (an import's file name): not generated,
    // but a note may give a better one.
    bool placeholderTitle = false;
};

std::optional<StoredMeeting> findMeeting(const Database& db, const std::string& meetingId);
// Newest first.
std::vector<Meeting> listStoredMeetings(const Database& db);

// Inserts the meeting, or overwrites the stored fields of the planned draft
// of that id; what belongs to the row (its materials) stays.
void writeMeeting(const Database& db, const Meeting& meeting);
void setMeetingStatus(const Database& db, const std::string& meetingId, MeetingStatus status,
                      std::optional<std::int64_t> endedAtMs);
// An import that ended without a transcript, with the reason it is told by.
void markImportFailed(const Database& db, const std::string& meetingId, const std::string& reason,
                      std::int64_t endedAtMs);
struct ImportFailure {
    std::string meetingId;
    std::string reason;
};
// The failed imports whose reason is known (earlier versions kept none),
// oldest first.
std::vector<ImportFailure> storedImportFailures(const Database& db);
void setMeetingPosition(const Database& db, const std::string& meetingId, std::int64_t positionMs);
void countMeetingResume(const Database& db, const std::string& meetingId);
// false when there is no such meeting.
bool renameMeeting(const Database& db, const std::string& meetingId, const std::string& title);
// A title the note generation made; false when there is no such meeting.
bool setGeneratedTitle(const Database& db, const std::string& meetingId, const std::string& title);
// Marks the stored title as one the core made for the meeting (see
// StoredMeeting::placeholderTitle).
void markPlaceholderTitle(const Database& db, const std::string& meetingId);
// The meeting with its segments, speakers, gaps, materials, phrase tables,
// note, action items, shares and the reason its import failed; false when
// there was none.
bool deleteStoredMeeting(Database& db, const std::string& meetingId);
// The phrase table and hotwords a meeting's recognition uses; an empty
// phrase id stores none. false when there is no such meeting.
bool setMeetingPhrases(const Database& db, const std::string& meetingId, const std::string& phraseId,
                       const std::optional<std::vector<Hotword>>& hotwords);
// The ids of the meetings left recording or paused.
std::vector<std::string> unfinishedMeetingIds(const Database& db);

} // namespace cfcore
