/*
 * Maps a MeetingOpenKind to a router call. Live and paused resumes and draft edits pass a
 * MeetingEntry naming the meeting, an import passes the bare id, and the post-meeting page goes to
 * the location postMeetingLocation builds.
 */
#include "features/library/ui/meeting_open_route.h"

#include <optional>

#include "core/meetings/meeting_entry.h"
#include "core/routing/route_paths.h"
#include "platform/router/router.h"

namespace cf {

bool goToMeetingScreen(Router& router, MeetingOpenKind kind, const Meeting& meeting)
{
    switch (kind) {
    case MeetingOpenKind::resumeCurrent:
        router.go(QString::fromLatin1(kMeetingRoute), MeetingEntry(MeetingEntryResume{meeting.id}));
        return true;
    case MeetingOpenKind::resumePaused:
        router.go(QString::fromLatin1(kMeetingRoute), MeetingEntry(MeetingEntryResumePaused{meeting.id}));
        return true;
    case MeetingOpenKind::importing:
        router.go(QString::fromLatin1(kImportingRoute), meeting.id);
        return true;
    case MeetingOpenKind::editDraft:
        router.go(QString::fromLatin1(kPreMeetingRoute), MeetingEntry(MeetingEntryEditDraft{meeting.id}));
        return true;
    case MeetingOpenKind::postMeeting:
        // The only case that can fail after its route is chosen: with no location the router is
        // left alone, and false hands the decision back to the caller.
        if (const std::optional<QString> location = postMeetingLocation(meeting.id)) {
            router.go(*location);
            return true;
        }
        return false;
    case MeetingOpenKind::recoveryDialog:
    case MeetingOpenKind::refused:
        return false;
    }
    return false;
}

} // namespace cf
