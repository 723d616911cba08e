/*
 * Reads Chinese day words at the end or start of a UTF-32 string and turns them into a calendar
 * Day counted from a given today, along with the number of code points those words took. dayEnding
 * tries four readings in turn: a table of fixed words (明天, 月底, 周末), a weekday after 周/星期/礼拜 with
 * an optional 下 or 这 lead, a [年][月]日/号 date, and a dash- or slash-separated numeric date.
 * dayStarting finds the longest prefix that dayEnding reads whole. Days stay at local noon and
 * pass through std::mktime, so day and month arithmetic just overflows a std::tm field and lets
 * mktime carry it.
 */
#include "text/date_words.h"

#include <algorithm>
#include <cstdio>
#include <tuple>

namespace cfcore {

namespace {

using View = std::u32string_view;

// How fixed day words count from today: `amount` days ahead (a week's day
// from 6 on: counted from this week's Monday), to the end of the month
// `amount` months ahead, or to the end of the year.
enum class Reckoning { daysAhead, monthEnd, yearEnd };

// year, month 1-12, day 1-31 as a real date, or nothing (30 February).
std::optional<Day> makeDay(int year, int month, int dayOfMonth)
{
    // Ranges are checked first. mktime then normalizes a copy, and a day that rolls over no longer
    // has the month and day asked for, so it is refused: 30 February becomes early March. Noon
    // keeps the day away from midnight, where a daylight-saving shift could move it to a
    // neighbouring date.
    if (month < 1 || month > 12 || dayOfMonth < 1 || dayOfMonth > 31)
        return std::nullopt;
    Day day;
    day.tm.tm_year = year - 1900;
    day.tm.tm_mon = month - 1;
    day.tm.tm_mday = dayOfMonth;
    day.tm.tm_hour = 12;
    day.tm.tm_isdst = -1;
    std::tm check = day.tm;
    if (std::mktime(&check) == -1 || check.tm_mon != month - 1 || check.tm_mday != dayOfMonth)
        return std::nullopt;
    return day;
}

Day addDays(const Day& from, int days)
{
    Day day = from;
    // Overflowing tm_mday is allowed because mktime carries it into month and year: 30 January
    // plus 3 becomes 33 January, which becomes 2 February.
    day.tm.tm_mday += days;
    day.tm.tm_isdst = -1;
    std::mktime(&day.tm);
    return day;
}

Day lastDayOfMonth(const Day& from, int monthsAhead)
{
    Day day = from;
    // mktime normalizes day 0 of the month after the target to the target's last day. From 15
    // January with monthsAhead 1, tm_mon becomes March and day 0 becomes the last day of February.
    day.tm.tm_mon += monthsAhead + 1;
    day.tm.tm_mday = 0;
    day.tm.tm_isdst = -1;
    std::mktime(&day.tm);
    return day;
}

bool before(const Day& a, const Day& b)
{
    // Compares year, month and day in that order, so both days must already be normalized.
    return std::tie(a.tm.tm_year, a.tm.tm_mon, a.tm.tm_mday) < std::tie(b.tm.tm_year, b.tm.tm_mon, b.tm.tm_mday);
}


// Monday 0 … Sunday 6.
int weekdayIndex(const Day& day)
{
    // std::tm counts Sunday as 0. Adding 6 modulo 7 makes Monday 0 and Sunday (0 + 6) % 7 = 6.
    return (day.tm.tm_wday + 6) % 7;
}

std::optional<int> weekdayOf(char32_t c)
{
    // The position in this run is the weekday index, with 一 as Monday 0. 日 and 天 both name Sunday,
    // 6.
    static constexpr View kDays = U"一二三四五六";
    if (const std::size_t at = kDays.find(c); at != View::npos)
        return static_cast<int>(at);
    if (c == U'日' || c == U'天')
        return 6;
    return std::nullopt;
}

int digitOf(char32_t c)
{
    // The position in this run is the numeral's value, 零 at 0. ASCII digits and 两 are checked
    // before it, and -1 marks anything else.
    static constexpr View kDigits = U"零一二三四五六七八九";
    if (c >= U'0' && c <= U'9')
        return static_cast<int>(c - U'0');
    if (c == U'两')
        return 2;
    const std::size_t at = kDigits.find(c);
    return at == View::npos ? -1 : static_cast<int>(at);
}


// "18", "十八", "二十五", "三十一": 1 to 99, or nothing.
std::optional<int> numberOf(View text)
{
    // Takes up to four code points. A run made only of ASCII digits is read as a decimal number;
    // anything else must be a form with or without one 十.
    if (text.empty() || text.size() > 4)
        return std::nullopt;
    if (std::all_of(text.begin(), text.end(), [](char32_t c) { return c >= U'0' && c <= U'9'; })) {
        int value = 0;
        for (const char32_t c : text)
            value = value * 10 + static_cast<int>(c - U'0');
        return value;
    }
    const std::size_t ten = text.find(U'十');
    // Without 十 only a single numeral from 1 to 9 counts, so 零 alone gives nothing.
    if (ten == View::npos)
        return text.size() == 1 && digitOf(text[0]) > 0 ? std::optional<int>(digitOf(text[0])) : std::nullopt;
    // Allows at most one 十, with at most one numeral before it and one after. 二十五 has 十 at 1 and
    // one code point after it; 二二十 is refused.
    if (text.find(U'十', ten + 1) != View::npos || ten > 1 || text.size() - ten > 2)
        return std::nullopt;
    // A leading 十 means one ten: 十八 gives 1·10 + 8 = 18 and 二十 gives 2·10 + 0 = 20. A 零 in the
    // tens place is refused.
    const int tens = ten == 0 ? 1 : digitOf(text[0]);
    const int ones = ten + 1 < text.size() ? digitOf(text[ten + 1]) : 0;
    if (tens <= 0 || ones < 0)
        return std::nullopt;
    return tens * 10 + ones;
}

// The numeral run that ends `text`.
View trailingNumeral(View text)
{
    // Walks back over digits, Chinese numerals and 十. 12月12 gives 12, and text that ends in no
    // numeral gives an empty view.
    std::size_t start = text.size();
    while (start > 0 && isNumeral(text[start - 1]))
        --start;
    return text.substr(start);
}



// "下周三前", "12月20日之前".

} // namespace

bool isNumeral(char32_t c)
{
    // trailingNumeral uses this to find the runs numberOf reads, so 十 counts as a numeral here
    // even though digitOf has no value for it.
    return digitOf(c) >= 0 || c == U'十';
}

bool endsWith(View text, View suffix)
{
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

Day localDayOf(std::int64_t epochMs)
{
    // The milliseconds are truncated to seconds, then the time is fixed at local noon. tm_isdst -1
    // lets later mktime calls work out daylight saving themselves.
    const std::time_t seconds = static_cast<std::time_t>(epochMs / 1000);
    Day day;
    localtime_r(&seconds, &day.tm);
    day.tm.tm_hour = 12;
    day.tm.tm_min = 0;
    day.tm.tm_sec = 0;
    day.tm.tm_isdst = -1;
    return day;
}

std::string isoDate(const Day& day)
{
    char text[32];
    // Year, month and day are zero-padded to four, two and two digits; month and day are 1-based.
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", day.tm.tm_year + 1900, day.tm.tm_mon + 1, day.tm.tm_mday);
    return text;
}

// A day named by the words that end `text`, dated from `today`; the length
// of those words.
std::optional<std::pair<Day, std::size_t>> dayEnding(View text, const Day& today)
{
    // Monday-based weekday of today, used by the weekend rows and the weekday words.
    const int weekday = weekdayIndex(today);
    struct Fixed {
        View words;
        Reckoning reckoning;
        int amount;
    };
    // Order matters because each row is matched with endsWith and the first match wins: 大后天 must
    // come before 后天 and 下个月底 before 月底, or the longer words would be read as the shorter ones
    // with a shorter length. Rows with amount 6 or more count from this week's Monday: with today
    // a Wednesday (2), 周末 is 6 − 2 = 4 days ahead, a Sunday, and 下周末 is 13 − 2 = 11 days ahead.
    static const Fixed kFixed[] = {
        {U"下个月底", Reckoning::monthEnd, 1}, {U"下月底", Reckoning::monthEnd, 1},   {U"这个月底", Reckoning::monthEnd, 0}, {U"本月底", Reckoning::monthEnd, 0}, {U"月底", Reckoning::monthEnd, 0},
        {U"今年年底", Reckoning::yearEnd, 0}, {U"年底", Reckoning::yearEnd, 0},     {U"大后天", Reckoning::daysAhead, 3},   {U"后天", Reckoning::daysAhead, 2},   {U"明天", Reckoning::daysAhead, 1},
        {U"今天", Reckoning::daysAhead, 0},     {U"今晚", Reckoning::daysAhead, 0},     {U"下周末", Reckoning::daysAhead, 13},  {U"本周末", Reckoning::daysAhead, 6}, {U"这周末", Reckoning::daysAhead, 6},
        {U"周末", Reckoning::daysAhead, 6},
    };
    for (const Fixed& fixed : kFixed) {
        if (!endsWith(text, fixed.words))
            continue;
        Day day = fixed.reckoning == Reckoning::monthEnd  ? lastDayOfMonth(today, fixed.amount)
                  : fixed.reckoning == Reckoning::yearEnd ? *makeDay(today.tm.tm_year + 1900, 12, 31)
                                                          : addDays(today, fixed.amount >= 6 ? fixed.amount - weekday : fixed.amount);
        return std::make_pair(day, fixed.words.size());
    }

    if (!text.empty()) {
        // The last code point must be a weekday numeral and the words before it a week word. 下 or
        // 下个 before that means the following week: with today a Friday (4), 下周三 gives 7 − 4 + 2 =
        // 5 days ahead.
        if (const std::optional<int> target = weekdayOf(text.back())) {
            const View head = text.substr(0, text.size() - 1);
            for (const View week : {View(U"星期"), View(U"礼拜"), View(U"周")}) {
                if (!endsWith(head, week))
                    continue;
                const View lead = head.substr(0, head.size() - week.size());
                for (const View next : {View(U"下个"), View(U"下")}) {
                    if (endsWith(lead, next))
                        return std::make_pair(addDays(today, 7 - weekday + *target),
                                              next.size() + week.size() + 1);
                }
                // The match covers the week word and the weekday, plus 这个, 本 or 这 when one comes
                // before them. 这个 is tried before 这 so that the whole lead is counted.
                std::size_t length = week.size() + 1;
                for (const View current : {View(U"这个"), View(U"本"), View(U"这")}) {
                    if (endsWith(lead, current)) {
                        length += current.size();
                        break;
                    }
                }
                // Without 下, the day is the next such weekday on or after today: with today a
                // Friday (4), 周三 gives 2 − 4 = −2, plus 7, so 5 days ahead.
                int ahead = *target - weekday;
                if (ahead < 0)
                    ahead += 7;
                return std::make_pair(addDays(today, ahead), length);
            }
        }
    }

    // [YYYY年][M月]D日/号
    if (!text.empty() && (text.back() == U'日' || text.back() == U'号')) {
        const View head = text.substr(0, text.size() - 1);
        const View dayWords = trailingNumeral(head);
        // The numerals right before 日 or 号 are the day. If they do not form a number, the search
        // ends with nothing, so the numeric form below is never tried for text ending in 日 or 号.
        const std::optional<int> dayOfMonth = numberOf(dayWords);
        if (!dayOfMonth)
            return std::nullopt;
        std::size_t length = dayWords.size() + 1;
        View rest = head.substr(0, head.size() - dayWords.size());
        int year = today.tm.tm_year + 1900;
        int month = today.tm.tm_mon + 1;
        bool monthNamed = false;
        bool yearNamed = false;
        // An optional 月 with its numerals before the day sets the month. A 年 before that counts
        // only with exactly four ASCII digits, read as the first two times 100 plus the last two.
        if (!rest.empty() && rest.back() == U'月') {
            const View monthWords = trailingNumeral(rest.substr(0, rest.size() - 1));
            const std::optional<int> m = numberOf(monthWords);
            if (!m)
                return std::nullopt;
            month = *m;
            monthNamed = true;
            length += monthWords.size() + 1;
            rest = rest.substr(0, rest.size() - 1 - monthWords.size());
            if (!rest.empty() && rest.back() == U'年') {
                const View yearWords = trailingNumeral(rest.substr(0, rest.size() - 1));
                if (yearWords.size() == 4 && std::all_of(yearWords.begin(), yearWords.end(),
                                                         [](char32_t c) { return c >= U'0' && c <= U'9'; })) {
                    year = *numberOf(yearWords.substr(0, 2)) * 100 + *numberOf(yearWords.substr(2));
                    yearNamed = true;
                    // Four digits and 年.
                    length += 5;
                }
            }
        }
        std::optional<Day> day = makeDay(year, month, *dayOfMonth);
        if (!day)
            return std::nullopt;
        // Example: today 25 December, 20号 reads as 20 December, which is already past, so it
        // becomes 20 January of the next year; 3月1日 said on 5 March becomes 1 March of the next
        // year.
        if (!yearNamed && before(*day, today)) {
            // A day already past this month means the next month's, a month
            // already past this year the next year's.
            day = monthNamed ? makeDay(year + 1, month, *dayOfMonth)
                             : makeDay(month == 12 ? year + 1 : year, month == 12 ? 1 : month + 1, *dayOfMonth);
            if (!day)
                return std::nullopt;
        }
        return std::make_pair(*day, length);
    }

    // YYYY-MM-DD or YYYY/MM/DD
    std::size_t end = text.size();
    // Reads from the end backwards. Day and month take one or two ASCII digits and the year
    // exactly four, and each of the first two must be preceded by - or /. The separators may be
    // mixed, and a full form is 10 code points long.
    int parts[3] = {0, 0, 0};
    std::size_t pos = end;
    for (int part = 2; part >= 0; --part) {
        std::size_t digits = 0;
        int value = 0;
        int scale = 1;
        // Digits are read right to left, so each earlier digit is worth ten times the one after
        // it.
        while (pos > 0 && text[pos - 1] >= U'0' && text[pos - 1] <= U'9' && digits < 4) {
            value += static_cast<int>(text[pos - 1] - U'0') * scale;
            scale *= 10;
            --pos;
            ++digits;
        }
        if (digits == 0 || (part == 0 && digits != 4) || (part > 0 && digits > 2))
            return std::nullopt;
        parts[part] = value;
        if (part > 0) {
            if (pos == 0 || (text[pos - 1] != U'-' && text[pos - 1] != U'/'))
                return std::nullopt;
            --pos;
        }
    }
    if (const std::optional<Day> day = makeDay(parts[0], parts[1], parts[2]))
        return std::make_pair(*day, end - pos);
    return std::nullopt;
}

// The longest day words ("下周三", "2026年12月20日") that `text` starts
// with; their day and length.
std::optional<std::pair<Day, std::size_t>> dayStarting(View text, const Day& today)
{
    // "2026年12月20日" is the longest way of naming a day.
    constexpr std::size_t kLongestDayWords = 11;
    // Tries prefixes from the longest down and takes the first one dayEnding reads back to its
    // very start. 明天下午 gives 明天 with length 2, while 开会明天 does not count because its day words
    // begin later.
    for (std::size_t length = std::min(text.size(), kLongestDayWords); length > 0; --length) {
        if (const auto found = dayEnding(text.substr(0, length), today); found && found->second == length)
            return found;
    }
    return std::nullopt;
}

} // namespace cfcore
