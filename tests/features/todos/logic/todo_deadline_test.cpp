// Reading a to-do's deadline text as a date, whether it is overdue, and the
// date shown over a meeting's group.

#include "features/todos/logic/todo_deadline.h"

#include <chrono>
#include <optional>
#include <ostream>

#include <gtest/gtest.h>

#include <QDate>
#include <QTime>

namespace cf {
namespace {

using std::chrono::year_month_day;

// Builds the std::chrono date that parseTodoDeadline returns; it does not check the date is valid.
year_month_day ymd(int year, unsigned month, unsigned day)
{
    return year_month_day{std::chrono::year{year}, std::chrono::month{month}, std::chrono::day{day}};
}

// Local time at a whole hour, noon by default, so a row's "now" sits midway through its day.
QDateTime at(int year, int month, int day, int hour = 12)
{
    return QDateTime(QDate(year, month, day), QTime(hour, 0));
}

struct ParseCase {
    const char* text;
    QDateTime now;
    std::optional<year_month_day> expected;
};

// Lets gtest print a failing row by its text.
std::ostream& operator<<(std::ostream& out, const ParseCase& row)
{
    return out << '"' << row.text << '"';
}

class ParseTodoDeadline : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseTodoDeadline, ReadsTheTextAsADateOrNone)
{
    const ParseCase& row = GetParam();
    // now is passed in so month-and-day forms resolve against a fixed moment, not the clock.
    EXPECT_EQ(parseTodoDeadline(QString::fromUtf8(row.text), row.now), row.expected);
}

// Both fixed moments are noon on the first of a month; which year a month-and-day form gets
// depends on which one is used.
const QDateTime kOctober = at(2025, 10, 1);
const QDateTime kJune = at(2025, 6, 1);

// Only whitespace at the ends is trimmed, so spaces inside a date, text before or after it,
// two-digit years and dot separators all give no date.
INSTANTIATE_TEST_SUITE_P(
    Table, ParseTodoDeadline,
    testing::Values(
        // No date at all.
        ParseCase{"", kOctober, std::nullopt}, ParseCase{"   ", kOctober, std::nullopt},
        ParseCase{"待定", kOctober, std::nullopt}, ParseCase{" 待定 ", kOctober, std::nullopt},
        ParseCase{"下周五", kOctober, std::nullopt}, ParseCase{"2025 -03-05", kOctober, std::nullopt},
        ParseCase{"2025-03 -05", kOctober, std::nullopt}, ParseCase{"3月 5日", kOctober, std::nullopt},
        ParseCase{"截止2025-03-05", kOctober, std::nullopt}, ParseCase{"2025-03-05前", kOctober, std::nullopt},
        ParseCase{"25-03-05", kOctober, std::nullopt}, ParseCase{"2025.03.05", kOctober, std::nullopt},
        // Digits of other scripts are not read.
        ParseCase{"２０２５-03-05", kOctober, std::nullopt},
        // Year, month, day with either separator, also mixed.
        ParseCase{"2025-03-05", kOctober, ymd(2025, 3, 5)}, ParseCase{"2025/3/5", kOctober, ymd(2025, 3, 5)},
        ParseCase{"2025-3/05", kOctober, ymd(2025, 3, 5)}, ParseCase{"2025/12-31", kOctober, ymd(2025, 12, 31)},
        ParseCase{"  2025-03-05\t", kOctober, ymd(2025, 3, 5)},
        // Any year, also one QDate has not.
        ParseCase{"0000-01-01", kOctober, ymd(0, 1, 1)}, ParseCase{"9999-12-31", kOctober, ymd(9999, 12, 31)},
        ParseCase{"2024-02-29", kOctober, ymd(2024, 2, 29)}, ParseCase{"0000-02-29", kOctober, ymd(0, 2, 29)},
        // The year form needs its last character.
        ParseCase{"2025年3月5日", kOctober, ymd(2025, 3, 5)}, ParseCase{"2025年03月05号", kOctober, ymd(2025, 3, 5)},
        ParseCase{"2025年3月5", kOctober, std::nullopt}, ParseCase{"2025年3月5天", kOctober, std::nullopt},
        // Impossible dates in every form.
        ParseCase{"2025-02-30", kOctober, std::nullopt}, ParseCase{"2025年2月30日", kOctober, std::nullopt},
        ParseCase{"2月30日", kOctober, std::nullopt}, ParseCase{"2025-13-01", kOctober, std::nullopt},
        ParseCase{"13月1日", kOctober, std::nullopt}, ParseCase{"2025-01-00", kOctober, std::nullopt},
        ParseCase{"1月0日", kOctober, std::nullopt}, ParseCase{"2025-00-10", kOctober, std::nullopt},
        ParseCase{"2025-04-31", kOctober, std::nullopt}, ParseCase{"2025-02-29", kOctober, std::nullopt},
        ParseCase{"1月32日", kOctober, std::nullopt},
        // Month and day: this year, or the next once more than 183 days past.
        ParseCase{"3月5日", kOctober, ymd(2026, 3, 5)}, ParseCase{"3月5", kOctober, ymd(2026, 3, 5)},
        ParseCase{"3月5号", kOctober, ymd(2026, 3, 5)}, ParseCase{"3月5日", kJune, ymd(2025, 3, 5)},
        ParseCase{"12月24日", kOctober, ymd(2025, 12, 24)}, ParseCase{"10月1日", kOctober, ymd(2025, 10, 1)},
        // 1 April 00:00 lies 183 days and 12 hours before 1 October noon;
        // 2 April 00:00 lies 182 days and 12 hours before.
        ParseCase{"4月1日", kOctober, ymd(2026, 4, 1)}, ParseCase{"4月2日", kOctober, ymd(2025, 4, 2)},
        // 29 February: read in a leap year; none when this year has it not,
        // and none when it is past and the next year has it not.
        ParseCase{"2月29日", at(2024, 3, 1), ymd(2024, 2, 29)},
        ParseCase{"2月29日", at(2025, 6, 1), std::nullopt},
        ParseCase{"2月29日", at(2023, 10, 1), std::nullopt},
        ParseCase{"2月29日", at(2024, 10, 1), std::nullopt}));

// name becomes the generated test name; deadline is the raw text.
struct OverdueCase {
    const char* name;
    const char* deadline;
    bool overdue;
};

class IsTodoOverdue : public testing::TestWithParam<OverdueCase> {};

TEST_P(IsTodoOverdue, OnlyDatesBeforeTodayAre)
{
    const OverdueCase& row = GetParam();
    // The current time is 23:00, late in the day, so a deadline dated today must still not count
    // as overdue.
    EXPECT_EQ(isTodoOverdue(QString::fromUtf8(row.deadline), at(2025, 6, 10, 23)), row.overdue);
}

// "3月5日" resolves to 5 March 2025, 97 days back from 10 June, so it is past; text that is no date,
// or an impossible date, is never overdue.
INSTANTIATE_TEST_SUITE_P(Table, IsTodoOverdue,
                         testing::Values(OverdueCase{"today", "2025-06-10", false},
                                         OverdueCase{"yesterday", "2025-06-09", true},
                                         OverdueCase{"tomorrow", "2025-06-11", false},
                                         OverdueCase{"year_zero", "0000-01-01", true},
                                         OverdueCase{"month_day_this_year_past", "3月5日", true},
                                         OverdueCase{"month_day_today", "6月10日", false},
                                         OverdueCase{"undecided", "待定", false},
                                         OverdueCase{"empty", "", false},
                                         OverdueCase{"free_text", "尽快", false},
                                         OverdueCase{"impossible", "2025-02-30", false}),
                         [](const testing::TestParamInfo<OverdueCase>& row) { return row.param.name; });

// The one-argument form reads against the clock; deadlines are built from today's date in the
// year-month-day form.
TEST(IsTodoOverdue, ReadsAgainstTheCurrentTime)
{
    const QDate today = QDate::currentDate();
    EXPECT_FALSE(isTodoOverdue(today.toString(QStringLiteral("yyyy-MM-dd"))));
    EXPECT_TRUE(isTodoOverdue(today.addDays(-1).toString(QStringLiteral("yyyy-MM-dd"))));
}

// A local moment and the date text it must be shown as.
struct DateFormatCase {
    QDateTime moment;
    const char* expected;
};

// Lets gtest print a failing row by its expected date.
std::ostream& operator<<(std::ostream& out, const DateFormatCase& row)
{
    return out << row.expected;
}

class FormatTodoGroupDate : public testing::TestWithParam<DateFormatCase> {};

TEST_P(FormatTodoGroupDate, GivesTheLocalDateWithPaddedMonthAndDay)
{
    const DateFormatCase& row = GetParam();
    // Passed as epoch milliseconds and read back as a local date, so the round trip must land on
    // the same calendar day.
    EXPECT_EQ(formatTodoGroupDate(row.moment.toMSecsSinceEpoch()), QString::fromLatin1(row.expected));
}

// The 23:00 and 00:00 rows straddle a year boundary; year 999 shows that the year is not padded to
// four digits while month and day are.
INSTANTIATE_TEST_SUITE_P(Table, FormatTodoGroupDate,
                         testing::Values(DateFormatCase{at(2025, 3, 5), "2025-03-05"},
                                         DateFormatCase{at(2025, 12, 31, 23), "2025-12-31"},
                                         DateFormatCase{at(2026, 1, 1, 0), "2026-01-01"},
                                         DateFormatCase{at(999, 7, 4), "999-07-04"}));

} // namespace
} // namespace cf
