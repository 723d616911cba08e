/*
 * Checks cfBeijingTimestamp, which writes a system-clock instant as ISO 8601 text fixed at UTC+8.
 * The table fixes the fraction width: three digits for whole milliseconds and six when
 * microseconds are present. It also covers the roll-over of the date and the year. A separate test
 * switches TZ to another zone and shows that the machine's zone has no effect on the text.
 */
#include "core/logging/log_timestamp.h"

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <ostream>

#include <gtest/gtest.h>

#include <QByteArray>

namespace cf {
namespace {

using namespace std::chrono;

struct TimestampCase {
    // Microsecond precision lets rows carry parts below a millisecond; "+ 0us" turns a plain
    // sys_days into this type.
    sys_time<microseconds> at;
    const char* expected;
};

// Labels a row by its expected text, which also shows the instant in readable form.
void PrintTo(const TimestampCase& row, std::ostream* out)
{
    *out << row.expected;
}

class BeijingTimestampTest : public ::testing::TestWithParam<TimestampCase> {};

TEST_P(BeijingTimestampTest, WritesUtcPlusEightHours)
{
    EXPECT_EQ(cfBeijingTimestamp(GetParam().at), QString::fromLatin1(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(
    Readings, BeijingTimestampTest,
    ::testing::Values(TimestampCase{sys_days{1970y / 1 / 1} + 0us, "1970-01-01T08:00:00.000+08:00"},
                      TimestampCase{sys_days{2026y / 3 / 1} + 1h + 30min + 123ms, "2026-03-01T09:30:00.123+08:00"},
                      // A clock reading with microseconds gets a six-digit fraction.
                      TimestampCase{sys_days{2026y / 3 / 1} + 1h + 123456us, "2026-03-01T09:00:00.123456+08:00"},
                      TimestampCase{sys_days{2026y / 3 / 1} + 5us, "2026-03-01T08:00:00.000005+08:00"},
                      // Late evening in UTC is already the next day, and year, in UTC+8.
                      TimestampCase{sys_days{2025y / 12 / 31} + 16h + 1s, "2026-01-01T00:00:01.000+08:00"}));

TEST(BeijingTimestamp, IgnoresTheMachinesTimeZone)
{
    // isNull tells an unset TZ from one set to an empty value, so the variable is restored exactly
    // as it was.
    const QByteArray previous = qgetenv("TZ");
    qputenv("TZ", "America/New_York");
    // tzset makes the C library read TZ again; without it the new zone would not take effect in
    // this process.
    tzset();
    const QString text = cfBeijingTimestamp(sys_days{2026y / 7 / 1} + 12h + 0us);
    if (previous.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", previous);
    tzset();
    // The check runs after TZ is restored, so the environment is reset whatever the result. 12:00
    // UTC plus eight hours gives 20:00, whereas New York in July would read 08:00.
    EXPECT_EQ(text, QStringLiteral("2026-07-01T20:00:00.000+08:00"));
}

} // namespace
} // namespace cf
