/*
 * Stateless rules for the home page: the greeting by hour, the date heading, a meeting's duration
 * clock, the recent list and the choice of the recovery banner among recordings left open. Each
 * result depends only on the function's arguments.
 */
#include "features/home/logic/home_page_rules.h"

#include "core/meetings/meeting_card_rules.h"

namespace cf {

QString homeGreeting(int hour)
{
    // Hours 0–5 give the night greeting, 6–11 morning, 12–17 afternoon, 18 and later evening; for
    // example hour 12 falls to the third branch.
    if (hour < 6)
        return QStringLiteral("夜深了");
    if (hour < 12)
        return QStringLiteral("早上好");
    if (hour < 18)
        return QStringLiteral("下午好");
    return QStringLiteral("晚上好");
}

QString homeDateString(const QDate& date)
{
    static const QString weekdays[] = {QStringLiteral("周一"), QStringLiteral("周二"), QStringLiteral("周三"),
                                       QStringLiteral("周四"), QStringLiteral("周五"), QStringLiteral("周六"),
                                       QStringLiteral("周日")};
    // dayOfWeek gives 1 for Monday through 7 for Sunday and 0 for an invalid date, which leaves
    // the weekday text empty.
    const int weekday = date.dayOfWeek();
    const QString weekdayText = weekday >= 1 && weekday <= 7 ? weekdays[weekday - 1] : QString();
    return QStringLiteral("%1 年 %2 月 %3 日 · %4").arg(date.year()).arg(date.month()).arg(date.day()).arg(weekdayText);
}

QString formatMeetingClock(qint64 startedAtMs, qint64 endedAtMs)
{
    // A missing end (passed as 0) or an end not after the start shows "--:--".
    if (endedAtMs == 0 || endedAtMs <= startedAtMs)
        return QStringLiteral("--:--");
    // For example 3725000 ms gives 3725 s, so hours 1, minutes 2, seconds 5, shown as 01:02:05.
    // Under an hour the hours are left out, so 65 s shows as 01:05.
    const qint64 seconds = (endedAtMs - startedAtMs) / 1000;
    const auto two = [](qint64 value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); };
    const qint64 hours = seconds / 3600;
    const qint64 minutes = seconds / 60 % 60;
    if (hours == 0)
        return two(minutes) + QLatin1Char(':') + two(seconds % 60);
    return two(hours) + QLatin1Char(':') + two(minutes) + QLatin1Char(':') + two(seconds % 60);
}

QString recentMeetingClock(const Meeting& meeting)
{
    if (meeting.status == MeetingStatus::recording)
        return QStringLiteral("录制中");
    return formatMeetingClock(meeting.startedAtMs, meeting.endedAtMs.value_or(0));
}

QList<Meeting> recentMeetings(const QList<Meeting>& meetings)
{
    QList<Meeting> recent;
    for (const Meeting& meeting : meetings) {
        // Stops once kRecentMeetingCount meetings are kept, in input order; planned meetings are
        // skipped and do not count.
        if (recent.size() == kRecentMeetingCount)
            break;
        if (meeting.status != MeetingStatus::planned)
            recent.append(meeting);
    }
    return recent;
}

QList<Meeting> orphanRecordings(const QList<Meeting>& meetings, const std::optional<QString>& currentRecordingId)
{
    QList<Meeting> orphans;
    for (const Meeting& meeting : meetings) {
        if (meeting.status == MeetingStatus::recording && !isCurrentMeeting(meeting, currentRecordingId))
            orphans.append(meeting);
    }
    return orphans;
}

std::optional<Meeting> recoveryBannerMeeting(const QList<Meeting>& meetings,
                                             const std::optional<QString>& currentRecordingId,
                                             const QSet<QString>& dismissedRecoveryIds)
{
    const QList<Meeting> orphans = orphanRecordings(meetings, currentRecordingId);
    // Only the first orphan is considered: if it was dismissed, no banner shows even when later
    // orphans exist.
    if (orphans.isEmpty() || dismissedRecoveryIds.contains(orphans.first().id))
        return std::nullopt;
    return orphans.first();
}

} // namespace cf
