#pragma once

// A moment given in local time, for tests whose dates are read in the
// local day (a note's "下周三前").

#include <cstdint>
#include <ctime>

namespace cfcore::test {

// Epoch milliseconds of the local time; month 1 to 12.
inline std::int64_t localTimeMs(int year, int month, int day, int hour)
{
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&tm)) * 1000;
}

} // namespace cfcore::test
