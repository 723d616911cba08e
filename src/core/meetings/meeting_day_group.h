#pragma once

#include <variant>

#include <QDateTime>
#include <QList>
#include <QString>

#include "native/generated/core_types.h"

namespace cf {

// The day heading of a run of meetings in a list.
struct MeetingGroupHeader {
    QString label;
    friend bool operator==(const MeetingGroupHeader&, const MeetingGroupHeader&) = default;
};

struct MeetingRow {
    Meeting meeting;
    friend bool operator==(const MeetingRow&, const MeetingRow&) = default;
};

// One row of a list grouped by day.
using MeetingListItem = std::variant<MeetingGroupHeader, MeetingRow>;

// "今天", "昨天" or "更早" (future days too) for an instant in epoch
// milliseconds, by calendar date in local time: a day that lasts 23 or 25
// hours is still one day.
QString meetingDayLabel(qint64 timeMs);
// The same with `now` as the current time; its time zone is the one the
// dates are taken in.
QString meetingDayLabel(qint64 timeMs, const QDateTime& now);

// The meetings in the order given, with a header before each run of one
// day label; unsorted input can repeat a label.
QList<MeetingListItem> groupMeetingsByDay(const QList<Meeting>& meetings);
QList<MeetingListItem> groupMeetingsByDay(const QList<Meeting>& meetings, const QDateTime& now);

} // namespace cf
