/*
 * Table tests for formatElapsed, which turns milliseconds into zero-padded hours:minutes:seconds,
 * and for runeCount and leftRunes, which count and cut a UTF-16 string by code points rather than
 * code units.
 */
#include "core/format/elapsed_format.h"
#include "core/format/rune_text.h"

#include <ostream>

#include <gtest/gtest.h>

namespace cf {
namespace {

struct ElapsedCase {
    qint64 ms;
    const char* text;
};

void PrintTo(const ElapsedCase& c, std::ostream* out)
{
    *out << c.ms << " ms";
}

class FormatElapsedTest : public testing::TestWithParam<ElapsedCase> {};

TEST_P(FormatElapsedTest, HoursMinutesSeconds)
{
    EXPECT_EQ(formatElapsed(GetParam().ms), QString::fromLatin1(GetParam().text));
}

// Part-seconds are dropped (999 gives 00:00:00) and negative inputs give zero. Hours widen past
// two digits: 360,000,000 ms is 100:00:00.
INSTANTIATE_TEST_SUITE_P(Table, FormatElapsedTest,
                         testing::Values(ElapsedCase{0, "00:00:00"}, ElapsedCase{999, "00:00:00"},
                                         ElapsedCase{59'999, "00:00:59"}, ElapsedCase{60'000, "00:01:00"},
                                         ElapsedCase{3'599'999, "00:59:59"}, ElapsedCase{3'600'000, "01:00:00"},
                                         ElapsedCase{359'999'999, "99:59:59"}, ElapsedCase{360'000'000, "100:00:00"},
                                         ElapsedCase{-5'000, "00:00:00"}, ElapsedCase{-1, "00:00:00"}));

// UTF-16 literals let surrogate pairs and lone surrogates be written directly. runes is the
// expected count, and left is the expected leftRunes(text, limit).
struct RuneCase {
    const char16_t* text;
    qsizetype runes;
    qsizetype limit;
    const char16_t* left;
};

void PrintTo(const RuneCase& c, std::ostream* out)
{
    *out << QString::fromUtf16(c.text).toStdString() << " up to " << c.limit;
}

class RuneTextTest : public testing::TestWithParam<RuneCase> {};

TEST_P(RuneTextTest, CountsAndCutsCodePoints)
{
    const QString text = QString::fromUtf16(GetParam().text);
    EXPECT_EQ(runeCount(text), GetParam().runes);
    // With limit 2, "a", U+1F600, "b" keeps both halves of the pair. A limit above the count
    // returns the text unchanged, and a limit of 0 returns it empty.
    EXPECT_EQ(leftRunes(text, GetParam().limit), QString::fromUtf16(GetParam().left));
}

// U+1F600 is one code point in two UTF-16 units; a lone surrogate counts
// as one code point of its own.
INSTANTIATE_TEST_SUITE_P(Table, RuneTextTest,
                         testing::Values(RuneCase{u"", 0, 3, u""}, RuneCase{u"会议纪要", 4, 2, u"会议"},
                                         RuneCase{u"a\U0001F600b", 3, 2, u"a\U0001F600"},
                                         RuneCase{u"\U0001F600\U0001F600", 2, 1, u"\U0001F600"},
                                         RuneCase{u"ab", 2, 5, u"ab"}, RuneCase{u"ab", 2, 0, u""},
                                         RuneCase{u"x\xD800y", 3, 2, u"x\xD800"}));

} // namespace
} // namespace cf
