#pragma once

#include <chrono>
#include <optional>

#include <QDateTime>
#include <QString>

namespace cf {

// A deadline as the core wrote it, read as a local calendar date: a full
// year-month-day, or a month and day whose year follows from `now` (this
// year, or the next once the date lies more than half a year back). Any
// year is accepted, also those QDate cannot hold. No date for "待定", an
// empty text or anything else.
std::optional<std::chrono::year_month_day> parseTodoDeadline(const QString& text, const QDateTime& now);
std::optional<std::chrono::year_month_day> parseTodoDeadline(const QString& text);

// The deadline's date lies before the local date of `now`; never for a text
// without a date.
bool isTodoOverdue(const QString& deadline, const QDateTime& now);
bool isTodoOverdue(const QString& deadline);

// The local date of an epoch time as "<year>-MM-DD", the year unpadded.
QString formatTodoGroupDate(qint64 epochMs);

} // namespace cf
