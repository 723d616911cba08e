/*
 * Table-tests formatElapsed, which turns a millisecond count into an hours:minutes:seconds string.
 */
#include "core/format/elapsed_format.h"

#include <ostream>

#include <gtest/gtest.h>

namespace cf {
namespace {

struct ElapsedCase {
    qint64 ms;
    const char* text;
};

// Names a failing case by its millisecond input in gtest output.
void PrintTo(const ElapsedCase& c, std::ostream* out)
{
    *out << c.ms << " ms";
}

class FormatElapsedTest : public testing::TestWithParam<ElapsedCase> {};

TEST_P(FormatElapsedTest, HoursMinutesSeconds)
{
    EXPECT_EQ(formatElapsed(GetParam().ms), QString::fromLatin1(GetParam().text));
}

// Sub-second parts are dropped (999 gives 00:00:00, 59'999 gives 00:00:59). Hours widen past two
// digits (360'000'000 ms is 100 h, giving 100:00:00). Negative counts such as -1 or -5'000 give
// 00:00:00.
INSTANTIATE_TEST_SUITE_P(Table, FormatElapsedTest,
                         testing::Values(ElapsedCase{0, "00:00:00"}, ElapsedCase{999, "00:00:00"},
                                         ElapsedCase{59'999, "00:00:59"}, ElapsedCase{60'000, "00:01:00"},
                                         ElapsedCase{3'599'999, "00:59:59"}, ElapsedCase{3'600'000, "01:00:00"},
                                         ElapsedCase{359'999'999, "99:59:59"}, ElapsedCase{360'000'000, "100:00:00"},
                                         ElapsedCase{-5'000, "00:00:00"}, ElapsedCase{-1, "00:00:00"}));

} // namespace
} // namespace cf
