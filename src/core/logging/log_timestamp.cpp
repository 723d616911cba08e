/*
 * Formats a system_clock time as UTC+8 by adding eight hours to the milliseconds since the epoch
 * and formatting in UTC.
 */
#include "core/logging/log_timestamp.h"

#include <QDateTime>

namespace cf {

namespace {

constexpr qint64 kBeijingOffsetMs = 8LL * 60 * 60 * 1000;

} // namespace

QString cfBeijingTimestamp()
{
    return cfBeijingTimestamp(std::chrono::system_clock::now());
}

QString cfBeijingTimestamp(std::chrono::system_clock::time_point at)
{
    using std::chrono::microseconds;
    using std::chrono::milliseconds;
    const auto sinceEpoch = at.time_since_epoch();
    const auto wholeMs = std::chrono::floor<milliseconds>(sinceEpoch);
    // The part below a millisecond: 1,234,567 µs after the epoch gives 1234 ms and 567, printed as
    // "1970-01-01T08:00:01.234567+08:00"; the appended digits are zero-padded to three.
    const auto extraMicros = std::chrono::duration_cast<microseconds>(sinceEpoch - wholeMs).count();

    const QDateTime shifted = QDateTime::fromMSecsSinceEpoch(wholeMs.count() + kBeijingOffsetMs, Qt::UTC);
    QString text = shifted.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz"));
    if (extraMicros != 0)
        text += QStringLiteral("%1").arg(extraMicros, 3, 10, QLatin1Char('0'));
    return text + QStringLiteral("+08:00");
}

} // namespace cf
