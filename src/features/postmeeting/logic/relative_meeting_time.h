#pragma once

#include <QDateTime>
#include <QString>

namespace cf {

// The toolbar's time text of a meeting start: "今天 09:05", "昨天 23:59",
// "3月3日 14:00" within this year, "2023年3月3日" before it. Both times are
// local; "yesterday" is the calendar day before today, not the last 24 hours.
QString relativeMeetingTime(const QDateTime& time, const QDateTime& now);
QString relativeMeetingTime(const QDateTime& time);

} // namespace cf
