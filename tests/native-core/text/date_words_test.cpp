// Day words counted from a Wednesday: fixed words, week days of this and
// the next week, month and year ends, days of the month already past, full
// dates in words and digits, impossible dates and text that names no day.

#include <optional>
#include <ostream>
#include <string>

#include <gmock/gmock.h>

#include "text/date_words.h"

namespace cfcore {
namespace {

// Wednesday, 14 January 2026.
Day today()
{
    // Noon, with tm_isdst at -1 so mktime chooses daylight saving itself, keeps any
    // daylight-saving adjustment mktime makes from moving the time onto another day.
    Day day;
    day.tm.tm_year = 2026 - 1900;
    day.tm.tm_mon = 0;
    day.tm.tm_mday = 14;
    day.tm.tm_hour = 12;
    day.tm.tm_isdst = -1;
    // The return value is ignored; mktime is called to normalise day.tm and fill in its week day
    // and day of the year.
    std::mktime(&day.tm);
    return day;
}

struct DayCase {
    const char* name;
    std::u32string text;
    // Empty: no day.
    std::string date;
    // Code points the day words span at the end of the text. For "请明天" this is 2, because the
    // leading "请" is not part of the words.
    std::size_t length = 0;
};

// Lets gtest print a failing parameter by its case name instead of its bytes.
std::ostream& operator<<(std::ostream& out, const DayCase& c)
{
    return out << c.name;
}

class DayEnding : public testing::TestWithParam<DayCase> {};

TEST_P(DayEnding, NamesTheDayAndTheLengthOfItsWords)
{
    const DayCase& c = GetParam();
    const auto found = dayEnding(c.text, today());
    // An empty expected date means no day should be found, so the length is not checked.
    if (c.date.empty()) {
        EXPECT_FALSE(found.has_value());
        return;
    }
    // ASSERT rather than EXPECT, so found-> is never dereferenced when nothing was found.
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(isoDate(found->first), c.date);
    EXPECT_EQ(found->second, c.length);
}

// Traced from Wednesday 14 January: Monday of this week is already past, so "星期一" gives the 19th.
// Day 3 is before the 14th, so "3号" moves to 3 February. January 5 is before today, so "一月五日"
// moves to 2027. A named year is kept even when that date is past. The last lambda names each
// instantiated test after its case.
INSTANTIATE_TEST_SUITE_P(
    Words, DayEnding,
    testing::Values(DayCase{"today", U"今天", "2026-01-14", 2}, DayCase{"tomorrow", U"请明天", "2026-01-15", 2},
                    DayCase{"inThreeDays", U"大后天", "2026-01-17", 3},
                    DayCase{"thisFriday", U"我们周五", "2026-01-16", 2},
                    DayCase{"thisMondayIsNextWeeks", U"星期一", "2026-01-19", 3},
                    DayCase{"nextWednesday", U"下周三", "2026-01-21", 3},
                    DayCase{"nextWeekSunday", U"下个礼拜天", "2026-01-25", 5},
                    DayCase{"thisWeekend", U"本周末", "2026-01-18", 3},
                    DayCase{"nextWeekend", U"下周末", "2026-01-25", 3},
                    DayCase{"monthEnd", U"月底", "2026-01-31", 2},
                    DayCase{"nextMonthEnd", U"下个月底", "2026-02-28", 4},
                    DayCase{"yearEnd", U"今年年底", "2026-12-31", 4},
                    DayCase{"dayOfMonthAhead", U"20日", "2026-01-20", 3},
                    DayCase{"dayOfMonthPastIsNextMonths", U"3号", "2026-02-03", 2},
                    DayCase{"monthPastIsNextYears", U"一月五日", "2027-01-05", 4},
                    DayCase{"monthAndDayInWords", U"十二月二十日", "2026-12-20", 6},
                    DayCase{"yearNamedStaysPast", U"2025年12月20日", "2025-12-20", 11},
                    DayCase{"isoDate", U"2026-03-01", "2026-03-01", 10},
                    DayCase{"slashDate", U"2026/3/1", "2026-03-01", 8},
                    DayCase{"impossibleDate", U"2026-02-30", "", 0},
                    DayCase{"impossibleDayOfMonth", U"2月30日", "", 0}, DayCase{"noDay", U"随便说说", "", 0},
                    DayCase{"empty", U"", "", 0}),
    [](const testing::TestParamInfo<DayCase>& param) { return std::string(param.param.name); });

TEST(DayStarting, TakesTheLongestDayWordsAtTheStart)
{
    // Only the words at the start are taken, and the longest form wins: "下周三" gives 3 code points,
    // not the 2 of "下周", and the trailing "之前交" is ignored.
    const auto week = dayStarting(U"下周三之前交", today());
    ASSERT_TRUE(week.has_value());
    EXPECT_EQ(isoDate(week->first), "2026-01-21");
    EXPECT_EQ(week->second, 3u);

    const auto full = dayStarting(U"2026年12月20日前", today());
    ASSERT_TRUE(full.has_value());
    EXPECT_EQ(isoDate(full->first), "2026-12-20");
    EXPECT_EQ(full->second, 11u);

    // Text that does not begin with day words gives no value, even though later text follows.
    EXPECT_FALSE(dayStarting(U"之后再说", today()).has_value());
}

} // namespace
} // namespace cfcore
