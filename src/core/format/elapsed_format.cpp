/*
 * Splits milliseconds into hours, minutes and seconds by integer division and drops any part of a
 * second.
 */
#include "core/format/elapsed_format.h"

namespace cf {

QString formatElapsed(qint64 elapsedMs)
{
    // For example, 3,725,999 ms gives 3725 s, which shows as 01:02:05.
    const qint64 totalSeconds = elapsedMs < 0 ? 0 : elapsedMs / 1000;
    const qint64 hours = totalSeconds / 3600;
    const qint64 minutes = (totalSeconds % 3600) / 60;
    const qint64 seconds = totalSeconds % 60;
    return QStringLiteral("%1:%2:%3")
        .arg(hours, 2, 10, QLatin1Char('0'))
        .arg(minutes, 2, 10, QLatin1Char('0'))
        .arg(seconds, 2, 10, QLatin1Char('0'));
}

} // namespace cf
