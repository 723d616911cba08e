#pragma once

#include <optional>

#include <QDateTime>
#include <QList>
#include <QString>

#include "native/generated/core_types.h"

namespace cf {

// The open action items of one meeting, as the to-do page shows them.
struct TodoGroup {
    QString meetingId;
    // "无标题会议" for an untitled meeting, "已删除会议" for one that is gone.
    QString title;
    // The meeting's start; for a meeting that is gone, its earliest item.
    qint64 dateMs = 0;
    // Dated items first, earlier dates first; newer items first otherwise.
    QList<ActionItemRow> items;
};

// One group per meeting, in the order the core first names each meeting.
QList<TodoGroup> groupTodoItems(const QList<ActionItemRow>& items, const QList<Meeting>& meetings,
                                const QDateTime& now);
QList<TodoGroup> groupTodoItems(const QList<ActionItemRow>& items, const QList<Meeting>& meetings);

// Where a to-do of this meeting leads: the meeting's minutes, its id
// percent-encoded. None for an id that is empty or holds "/", which would
// name another route.
std::optional<QString> todoMeetingLocation(const QString& meetingId);

} // namespace cf
