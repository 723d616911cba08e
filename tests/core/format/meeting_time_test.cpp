/*
 * Checks that formatMeetingTime renders epoch milliseconds as local date and minute.
 */
#include "core/format/meeting_time.h"

#include <gtest/gtest.h>

#include <QDateTime>

namespace cf {
namespace {

// Converts a local wall-clock time to epoch ms, so the expectations hold in whatever time zone the
// test runs.
qint64 local(int year, int month, int day, int hour, int minute)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute), Qt::LocalTime).toMSecsSinceEpoch();
}

TEST(FormatMeetingTime, IsLocalTimeWithEveryPartButTheYearInTwoDigits)
{
    EXPECT_EQ(formatMeetingTime(local(2025, 3, 7, 9, 5)), QStringLiteral("2025-03-07 09:05"));
    EXPECT_EQ(formatMeetingTime(local(2024, 1, 1, 0, 5)), QStringLiteral("2024-01-01 00:05"));
    // Seconds and milliseconds are cut, not rounded: 23:59:59.999 still shows 23:59.
    EXPECT_EQ(formatMeetingTime(local(2024, 12, 31, 23, 59) + 59'999), QStringLiteral("2024-12-31 23:59"));
    // The year is not padded to four digits.
    EXPECT_EQ(formatMeetingTime(local(987, 6, 5, 4, 3)), QStringLiteral("987-06-05 04:03"));
}

} // namespace
} // namespace cf
