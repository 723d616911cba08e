#pragma once

#include <QString>

namespace cf {

// The local date and time of an instant given in milliseconds since the
// epoch, as "2025-03-07 09:05": the year in plain digits, every other part
// in two. The same text on meeting cards, recordings and backups.
QString formatMeetingTime(qint64 ms);

} // namespace cf
