/*
 * Formats a meeting start as today, yesterday, a date within the year with a clock time, or a full
 * date without a time. It decides by comparing the calendar dates of the two times.
 */
#include "features/postmeeting/logic/relative_meeting_time.h"

namespace cf {

namespace {

QString clockText(const QTime& time)
{
    return QStringLiteral("%1:%2").arg(time.hour(), 2, 10, QLatin1Char('0')).arg(time.minute(), 2, 10, QLatin1Char('0'));
}

} // namespace

QString relativeMeetingTime(const QDateTime& time, const QDateTime& now)
{
    const QDate date = time.date();
    const QDate today = now.date();
    if (date == today)
        return QStringLiteral("今天 ") + clockText(time.time());
    if (date == today.addDays(-1))
        return QStringLiteral("昨天 ") + clockText(time.time());
    // A day two days back that falls in the previous year skips this branch and gets the full
    // form, with no time.
    if (date.year() == today.year())
        return QStringLiteral("%1月%2日 ").arg(date.month()).arg(date.day()) + clockText(time.time());
    return QStringLiteral("%1年%2月%3日").arg(date.year()).arg(date.month()).arg(date.day());
}

QString relativeMeetingTime(const QDateTime& time)
{
    // The meeting time is converted to local time, so both dates are read in the same zone.
    return relativeMeetingTime(time.toLocalTime(), QDateTime::currentDateTime());
}

} // namespace cf
