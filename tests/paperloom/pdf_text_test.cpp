/*
 * Checks the PDF text helpers against tables of input and expected output: number formatting,
 * string escaping, list numerals, hex colours and Helvetica widths.
 */
#include <gmock/gmock.h>

#include "pdf/pdf_text.h"

namespace paperloom::pdf {
namespace {

TEST(FormatRealTest, ShortestFixedNotation)
{
    // Three subtractions of 1.4 * 12 gather rounding error, and formatReal's shortest round-trip
    // digits must keep it: 669.6000000000001, not 669.6.
    double y = 720.0;
    for (int i = 0; i < 3; ++i)
        y = y - 1.4 * 12;
    // Whole numbers keep one decimal, negative zero loses its sign, and no value switches to
    // exponent notation.
    const std::pair<double, const char *> cases[] = {
        {72.0, "72.0"},
        {720.0 - 1.4 * 12, "703.2"},
        {y, "669.6000000000001"},
        {0.4, "0.4"},
        {-0.0, "0.0"},
        {1e21, "1000000000000000000000.0"},
        {1.5e-7, "0.00000015"},
    };
    for (const auto &[value, text] : cases)
        EXPECT_EQ(formatReal(value), QByteArray(text));
}

TEST(EscapePdfStringTest, WritesWinAnsiAndReplacesTheRest)
{
    // Delimiters get a backslash, controls get letter escapes, WinAnsi characters become octal
    // bytes and Polish letters lose their marks; every other code point becomes one question mark.
    const std::pair<const char16_t *, const char *> cases[] = {
        {u"a(b)c\\", "a\\(b\\)c\\\\"},
        {u"\t\n\r", "\\t\\n\\r"},
        {u"é\u00A0ÿ", "\\351\\240\\377"},
        {u"\u2013\u2014\u2018\u2019\u201C\u201D\u2022\u2026\u20AC\u2122", "\\226\\227\\221\\222\\223\\224\\225\\205\\200\\231"},
        {u"ĄĆĘŁŃŚŹŻąćęłńśźż", "ACELNSZZacelnszz"},
        // One mark per character, also for one outside the BMP.
        {u"\u0001\u007F\u0085会\U0001F600", "?????"},
        {u"\U0001F600\U0001F600", "??"},
        // A lone half of a pair is a character of its own.
        {u"\xD83D\xD83D\xDE00", "??"},
    };
    for (const auto &[text, escaped] : cases)
        EXPECT_EQ(escapePdfString(QStringView(text)), QByteArray(escaped));
}

TEST(InfoStringTest, LiteralForLatinTextElseUtf16)
{
    EXPECT_EQ(infoString(QStringLiteral("Zoë (draft)")), QByteArray("(Zo\\353 \\(draft\\))"));
    // One character outside the literal form sends the whole value to UTF-16 hex after FEFF. Curly
    // quotes do this too, although escapePdfString has WinAnsi bytes for them.
    EXPECT_EQ(infoString(QStringLiteral("Confera 会议纪要")), QByteArray("<FEFF0043006F006E006600650072006100204F1A8BAE7EAA8981>"));
    EXPECT_EQ(infoString(QStringLiteral("“x”")), QByteArray("<FEFF201C0078201D>"));
}

TEST(ListNumeralsTest, RomanAndAlpha)
{
    const std::pair<int, const char *> roman[] = {{1, "I"}, {4, "IV"}, {9, "IX"}, {14, "XIV"}, {1994, "MCMXCIV"},
                                                  {3999, "MMMCMXCIX"}, {4000, "4000"}, {0, "0"}};
    for (const auto &[n, text] : roman)
        EXPECT_EQ(toRoman(n), QLatin1String(text)) << n;
    // Bijective base 26 with no zero digit: 26 is z, 27 is aa, 702 is zz.
    const std::pair<int, const char *> alpha[] = {{0, ""}, {1, "a"}, {26, "z"}, {27, "aa"}, {52, "az"}, {53, "ba"},
                                                  {702, "zz"}, {703, "aaa"}};
    for (const auto &[n, text] : alpha)
        EXPECT_EQ(toAlpha(n), QLatin1String(text)) << n;
}

TEST(HexToRgbTest, SixDigitsOrBlack)
{
    // Each hex pair is divided by 255, so 66 (102) gives 0.4; the three-digit short form yields
    // black.
    EXPECT_EQ(hexToRgb(QStringLiteral("666666")), (std::array<double, 3>{0.4, 0.4, 0.4}));
    EXPECT_EQ(hexToRgb(QStringLiteral("#FF0000")), (std::array<double, 3>{1.0, 0.0, 0.0}));
    EXPECT_EQ(hexToRgb(QStringLiteral("fff")), (std::array<double, 3>{0.0, 0.0, 0.0}));
}

TEST(LatinWidthTest, HelveticaMetrics)
{
    EXPECT_EQ(latinWidth(u' ', false), 278);
    EXPECT_EQ(latinWidth(u'i', false), 222);
    EXPECT_EQ(latinWidth(u'm', false), 833);
    EXPECT_EQ(latinWidth(u'W', false), 944);
    EXPECT_EQ(latinWidth(u'@', false), 1015);
    EXPECT_EQ(latinWidth(u'7', false), 556);
    EXPECT_EQ(latinWidth(u'\u00C6', false), 1000);
    // Drawn widths: bold glyphs are wider, and "?" stands in for the rest.
    EXPECT_EQ(latinWidth(u'm', true), 889);
    // Widths are in 1/1000 em; an ideograph has no glyph, so it measures as ?, at 556.
    EXPECT_EQ(latinWidth(u'\u2014', false), 1000);
    EXPECT_EQ(latinWidth(u'\u4F1A', false), 556);
}

} // namespace
} // namespace paperloom::pdf
