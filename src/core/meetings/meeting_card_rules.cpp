/*
 * Rules for a meeting card: whether it is the meeting being recorded now, whether delete, resume
 * and rename are offered, what opening it does, and its title, tooltip and route. Each answer
 * comes from the Meeting and the optional current recording id; nothing is stored.
 */
#include "core/meetings/meeting_card_rules.h"

#include <QUrl>

#include "core/routing/route_paths.h"
#include "core/session/import_failures.h"

namespace cf {

bool isCurrentRecording(const Meeting& meeting, const std::optional<QString>& currentRecordingId)
{
    return meeting.status == MeetingStatus::recording && isCurrentMeeting(meeting, currentRecordingId);
}

bool isCurrentMeeting(const Meeting& meeting, const std::optional<QString>& currentRecordingId)
{
    // An absent or empty current id never matches, so a meeting with an empty id is never current.
    return currentRecordingId && !currentRecordingId->isEmpty() && *currentRecordingId == meeting.id;
}

bool canDeleteMeeting(const Meeting& meeting, const std::optional<QString>& currentRecordingId)
{
    // The current meeting can not be deleted whatever its status; any other meeting can.
    return !isCurrentMeeting(meeting, currentRecordingId);
}

QString deleteButtonTooltip(const Meeting& meeting, const std::optional<QString>& currentRecordingId)
{
    return canDeleteMeeting(meeting, currentRecordingId) ? QStringLiteral("删除") : QStringLiteral("请先结束会议");
}

bool showsResumeButton(const Meeting& meeting, const std::optional<QString>& currentRecordingId)
{
    // The current recording gets no resume button, since opening it already gives resumeCurrent.
    return meeting.status == MeetingStatus::recording && !isCurrentMeeting(meeting, currentRecordingId);
}

bool hasRenameMenu(MeetingStatus status)
{
    return status == MeetingStatus::ended || status == MeetingStatus::archived || status == MeetingStatus::aborted;
}

QString meetingDeletedPhase(MeetingStatus status)
{
    // The three finished statuses report "ended"; every other status reports "active".
    return hasRenameMenu(status) ? QStringLiteral("ended") : QStringLiteral("active");
}

MeetingOpenKind meetingOpenKind(const Meeting& meeting, const std::optional<QString>& currentRecordingId)
{
    // An id that can not go into a route refuses opening before the status is looked at.
    if (!routableMeetingId(meeting.id))
        return MeetingOpenKind::refused;
    switch (meeting.status) {
    case MeetingStatus::recording:
        return isCurrentRecording(meeting, currentRecordingId) ? MeetingOpenKind::resumeCurrent
                                                               : MeetingOpenKind::recoveryDialog;
    case MeetingStatus::paused:
        return MeetingOpenKind::resumePaused;
    case MeetingStatus::importing:
        return MeetingOpenKind::importing;
    case MeetingStatus::planned:
        return MeetingOpenKind::editDraft;
    case MeetingStatus::ended:
    case MeetingStatus::archived:
    case MeetingStatus::aborted:
        return MeetingOpenKind::postMeeting;
    }
    // Reached only for a status value outside the listed cases.
    return MeetingOpenKind::refused;
}

QString meetingDisplayTitle(const Meeting& meeting)
{
    return meeting.title.isEmpty() ? QStringLiteral("无标题会议") : meeting.title;
}

bool showsAiBadge(const Meeting& meeting)
{
    // titleGenerated must be exactly 1 and a title must exist, so an empty generated title shows
    // the placeholder with no badge.
    return meeting.titleGenerated == 1 && !meeting.title.isEmpty();
}

QString deleteMeetingMessage(const Meeting& meeting)
{
    return QStringLiteral("确定删除会议「%1」？录音、转写和纪要将永久删除，不可恢复。").arg(meetingDisplayTitle(meeting));
}

QString meetingCardToolTip(const Meeting& meeting, const std::optional<QString>& importFailureReason)
{
    const QString title = meetingDisplayTitle(meeting);
    // A card that is not a failed import shows the title alone; a failed one adds a second line
    // with the label and the reason's text.
    if (!isFailedImport(meeting))
        return title;
    return title + QStringLiteral("\n") + kImportFailedLabel + QStringLiteral("：") + importFailureText(importFailureReason);
}

std::optional<QString> routableMeetingId(const QString& meetingId)
{
    // A '/' would split the id across route segments, and an empty id names no meeting.
    if (meetingId.isEmpty() || meetingId.contains(QLatin1Char('/')))
        return std::nullopt;
    return meetingId;
}

std::optional<QString> postMeetingLocation(const QString& meetingId)
{
    if (!routableMeetingId(meetingId))
        return std::nullopt;
    // Percent-encoded so the id stays one route segment, e.g. "a b" becomes "a%20b".
    return postMeetingRoute(QString::fromLatin1(QUrl::toPercentEncoding(meetingId)));
}

} // namespace cf
