/*
 * Table-tests runeCount and leftRunes, which count and cut text by Unicode code point rather than
 * by UTF-16 unit.
 */
#include "core/format/rune_text.h"

#include <ostream>

#include <gtest/gtest.h>

namespace cf {
namespace {

// runes is the expected code-point count of text. left is what leftRunes keeps for limit. A limit
// above the length keeps the whole text, and zero keeps nothing. For example, a plus the emoji
// with limit 2 keeps both, three UTF-16 units.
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
