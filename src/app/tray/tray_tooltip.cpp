/*
 * Builds the recording tooltip from the fixed text, appending formatElapsed(now - start) only when
 * the start is known and not later than now.
 */
#include "app/tray/tray_tooltip.h"

#include "core/format/elapsed_format.h"

namespace cf {

QString recordingTooltip(std::optional<qint64> startedAtMs, qint64 nowMs)
{
    const QString base = QStringLiteral("Confera - 会议进行中");
    if (!startedAtMs)
        return base;
    const qint64 elapsed = nowMs - *startedAtMs;
    if (elapsed < 0)
        return base;
    return base + QLatin1Char(' ') + formatElapsed(elapsed);
}

} // namespace cf
