#pragma once

#include <QString>
#include <QtGlobal>

namespace cf {

// The running time of a meeting as "HH:MM:SS": hours take more digits from
// 100 hours on, a negative duration shows as zero.
QString formatElapsed(qint64 elapsedMs);

} // namespace cf
