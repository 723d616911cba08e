/*
 * Formats an epoch instant in the local time zone by joining the date and time fields, so the text
 * does not depend on the locale.
 */
#include "core/format/meeting_time.h"

#include <QDateTime>

namespace cf {

namespace {

QString twoDigits(int value)
{
    // Pads to two digits with zeros, so 7 gives "07".
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

} // namespace

QString formatMeetingTime(qint64 ms)
{
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(ms).toLocalTime();
    const QDate date = local.date();
    const QTime time = local.time();
    return QString::number(date.year()) + QLatin1Char('-') + twoDigits(date.month()) + QLatin1Char('-')
           + twoDigits(date.day()) + QLatin1Char(' ') + twoDigits(time.hour()) + QLatin1Char(':')
           + twoDigits(time.minute());
}

} // namespace cf
