#include "core/meetings/meeting_day_group.h"

#include <QDate>
#include <QTimeZone>

namespace cf {

namespace {

// The start of a calendar day in the time zone of `now`; startOfDay copes
// with days whose midnight a clock change skips.
qint64 startOfDayMs(const QDate& day, const QDateTime& now)
{
    if (now.timeSpec() == Qt::TimeZone)
        return day.startOfDay(now.timeZone()).toMSecsSinceEpoch();
    return day.startOfDay(now.timeSpec(), now.offsetFromUtc()).toMSecsSinceEpoch();
}

// The labels of one "now". Yesterday is the calendar day before today, not
// today less 24 hours, so the day of a clock change is still one day. The
// bounds are worked out once for a whole list instead of per meeting.
class DayLabeler final {
public:
    explicit DayLabeler(const QDateTime& now)
        : m_yesterdayStart(startOfDayMs(now.date().addDays(-1), now))
        , m_todayStart(startOfDayMs(now.date(), now))
        , m_tomorrowStart(startOfDayMs(now.date().addDays(1), now))
    {
    }

    QString labelOf(qint64 timeMs) const
    {
        if (timeMs >= m_todayStart && timeMs < m_tomorrowStart)
            return QStringLiteral("今天");
        if (timeMs >= m_yesterdayStart && timeMs < m_todayStart)
            return QStringLiteral("昨天");
        return QStringLiteral("更早");
    }

private:
    qint64 m_yesterdayStart;
    qint64 m_todayStart;
    qint64 m_tomorrowStart;
};

} // namespace

QString meetingDayLabel(qint64 timeMs)
{
    return meetingDayLabel(timeMs, QDateTime::currentDateTime());
}

QString meetingDayLabel(qint64 timeMs, const QDateTime& now)
{
    return DayLabeler(now).labelOf(timeMs);
}

QList<MeetingListItem> groupMeetingsByDay(const QList<Meeting>& meetings)
{
    return groupMeetingsByDay(meetings, QDateTime::currentDateTime());
}

QList<MeetingListItem> groupMeetingsByDay(const QList<Meeting>& meetings, const QDateTime& now)
{
    QList<MeetingListItem> items;
    if (meetings.isEmpty())
        return items;
    const DayLabeler labeler(now);
    items.reserve(meetings.size() + 3);
    QString previous;
    bool first = true;
    for (const Meeting& meeting : meetings) {
        QString label = labeler.labelOf(meeting.startedAtMs);
        if (first || label != previous) {
            items.push_back(MeetingGroupHeader{label});
            previous = std::move(label);
            first = false;
        }
        items.push_back(MeetingRow{meeting});
    }
    return items;
}

} // namespace cf
