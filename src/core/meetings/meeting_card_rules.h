#pragma once

#include <optional>

#include <QString>

#include "native/generated/core_types.h"

namespace cf {

// What tapping a meeting's card opens.
enum class MeetingOpenKind {
    // "/meeting" showing the meeting that records now.
    resumeCurrent,
    // A recording left over from an earlier run: the recovery dialog.
    recoveryDialog,
    resumePaused,
    importing,
    editDraft,
    postMeeting,
    // The id cannot be used in a route.
    refused,
};

MeetingOpenKind meetingOpenKind(const Meeting& meeting, const std::optional<QString>& currentRecordingId);

// The meeting records in this run right now.
bool isCurrentRecording(const Meeting& meeting, const std::optional<QString>& currentRecordingId);
// The meeting is this run's current one in any status, also while paused:
// the controller, the sidebar and the tray hold it.
bool isCurrentMeeting(const Meeting& meeting, const std::optional<QString>& currentRecordingId);
bool canDeleteMeeting(const Meeting& meeting, const std::optional<QString>& currentRecordingId);
QString deleteButtonTooltip(const Meeting& meeting, const std::optional<QString>& currentRecordingId);
// The "恢复" button: a recording that is not this run's.
bool showsResumeButton(const Meeting& meeting, const std::optional<QString>& currentRecordingId);
// Only finished meetings have the "重命名" menu.
bool hasRenameMenu(MeetingStatus status);
// The "phase" of the "meeting_deleted" event.
QString meetingDeletedPhase(MeetingStatus status);

// The title, or "无标题会议" for an empty one.
QString meetingDisplayTitle(const Meeting& meeting);
// The "AI" badge beside the title: only a title the AI generated has it.
bool showsAiBadge(const Meeting& meeting);
QString deleteMeetingMessage(const Meeting& meeting);
// The card's tooltip: the title, and for a failed import why it failed.
QString meetingCardToolTip(const Meeting& meeting, const std::optional<QString>& importFailureReason);

// An id from the core fit for a route: none when it is empty or holds "/".
std::optional<QString> routableMeetingId(const QString& meetingId);
// "/postmeeting/<id>" with the id percent-encoded; none for an unfit id.
std::optional<QString> postMeetingLocation(const QString& meetingId);

} // namespace cf
