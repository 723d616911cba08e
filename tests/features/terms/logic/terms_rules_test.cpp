/*
 * Checks the pure term rules against fixed tables. termScore counts two for each code point in
 * U+3400–U+4DBF or U+4E00–U+9FFF and one for every other code point. validateTerm returns
 * std::nullopt for an acceptable term, or one message, checking in turn for an empty term, a list
 * already holding 60, a score over 10 and an exact duplicate. quotedTermForMessage keeps at most
 * twenty whole code points and adds an ellipsis when it cuts. splitTerms cuts text at ASCII and
 * full-width commas and semicolons, the enumeration comma and line breaks, trims each piece and
 * drops the empty ones.
 */
#include "features/terms/logic/terms_rules.h"

#include <gtest/gtest.h>

namespace cf {
namespace {

// One row: a UTF-16 literal and the score termScore must give it.
struct ScoreCase {
    const char16_t* term;
    int score;
};

class TermScoreTest : public testing::TestWithParam<ScoreCase> {};

TEST_P(TermScoreTest, CountsIdeographsTwiceAndEveryOtherCodePointOnce)
{
    // The literal is converted from UTF-16, so the surrogate pair of the Extension B row reaches
    // termScore as one code point.
    EXPECT_EQ(termScore(QString::fromUtf16(GetParam().term)), GetParam().score);
}

// Worked examples: "KPI报表" is three letters at 1 plus two ideographs at 2, giving 7; "张 总" is two
// ideographs plus a space, giving 5. U+4DC0 and U+A000 sit just outside the wide ranges, so they
// count 1.
INSTANTIATE_TEST_SUITE_P(Terms, TermScoreTest,
                         testing::Values(ScoreCase{u"", 0}, ScoreCase{u"AI", 2}, ScoreCase{u"项目管理", 8},
                                         ScoreCase{u"人工智能大模型", 14}, ScoreCase{u"KPI报表", 7},
                                         // Extension B: two UTF-16 units, one code point, not counted wide.
                                         ScoreCase{u"\U00020000", 1},
                                         // Extension A and the edges of both wide ranges.
                                         ScoreCase{u"\u3400", 2}, ScoreCase{u"\u4DBF", 2}, ScoreCase{u"\u4DC0", 1},
                                         ScoreCase{u"\u4E00", 2}, ScoreCase{u"\u9FFF", 2}, ScoreCase{u"\uA000", 1},
                                         ScoreCase{u"张 总", 5}));

// Distinct placeholder terms "t0" to "t{count-1}", used to fill the list to a given size without
// ever matching the term under test.
QList<QString> numberedTerms(int count)
{
    QList<QString> terms;
    for (int i = 0; i < count; ++i)
        terms.append(QStringLiteral("t%1").arg(i));
    return terms;
}

TEST(ValidateTermTest, AcceptsATermThatFits)
{
    // 59 terms leave one slot free. "五个汉字啊" is five ideographs and "abcdefghij" ten letters, both
    // scoring exactly 10, the highest score accepted.
    EXPECT_EQ(validateTerm(QStringLiteral("五个汉字啊"), numberedTerms(59)), std::nullopt);
    EXPECT_EQ(validateTerm(QStringLiteral("abcdefghij"), {}), std::nullopt);
}

// Each call breaks more than one rule, so the message returned shows which rule is checked first.
TEST(ValidateTermTest, ChecksInOrderEmptyFullTooLongDuplicate)
{
    const QList<QString> full = numberedTerms(60);
    // Whitespace alone counts as empty, and the empty check wins over a full list.
    EXPECT_EQ(validateTerm(QStringLiteral("  "), full), QStringLiteral("术语不能为空"));
    // Ten ideographs score 20, but the full list is reported first.
    EXPECT_EQ(validateTerm(QStringLiteral("大型语言模型训练平台"), full), QStringLiteral("最多添加 60 个术语"));

    // The list already holds this term, so it is both too long and a duplicate; the length message
    // wins.
    const QList<QString> withLong{QStringLiteral("大型语言模型训练平台")};
    EXPECT_EQ(validateTerm(QStringLiteral("大型语言模型训练平台"), withLong),
              QStringLiteral("「大型语言模型训练平台」太长：术语限 5 个汉字或 10 个字母以内"));
    EXPECT_EQ(validateTerm(QStringLiteral("AI"), {QStringLiteral("AI")}), QStringLiteral("「AI」已添加，已自动去重"));
}

TEST(ValidateTermTest, QuotesALongPasteShortened)
{
    // A 10000-letter paste is quoted as its first twenty letters plus an ellipsis.
    const QString paste(10000, QLatin1Char('a'));
    EXPECT_EQ(validateTerm(paste, {}), QStringLiteral("「aaaaaaaaaaaaaaaaaaaa…」太长：术语限 5 个汉字或 10 个字母以内"));
}

// name becomes the generated test name through the lambda at the end of the instantiation.
struct QuoteCase {
    const char* name;
    QString term;
    QString quoted;
};

class QuotedTermTest : public ::testing::TestWithParam<QuoteCase> {};

TEST_P(QuotedTermTest, KeepsAtMostTwentyWholeCodePoints)
{
    EXPECT_EQ(quotedTermForMessage(GetParam().term), GetParam().quoted);
}

// A four-byte UTF-8 sequence, so one code point above U+FFFF that QString holds as two UTF-16
// units.
const QString kGrin = QString::fromUtf8("\xF0\x9F\x98\x80");

// In "EmojiAtTheCut", 19 letters plus two emoji make 21 code points; the cut keeps the first emoji
// whole as the twentieth, never half a surrogate pair. Twenty emoji are 40 units but only 20 code
// points, so nothing is cut.
INSTANTIATE_TEST_SUITE_P(
    Terms, QuotedTermTest,
    ::testing::Values(QuoteCase{"Short", QStringLiteral("abcdefghijk"), QStringLiteral("abcdefghijk")},
                      QuoteCase{"ExactlyTwenty", QString(20, QLatin1Char('x')), QString(20, QLatin1Char('x'))},
                      QuoteCase{"TwentyOne", QString(21, QLatin1Char('x')), QString(20, QLatin1Char('x')) + QStringLiteral("…")},
                      QuoteCase{"EmojiCountOnceAndStayWhole", kGrin.repeated(25), kGrin.repeated(20) + QStringLiteral("…")},
                      QuoteCase{"EmojiAtTheCut", QString(19, QLatin1Char('x')) + kGrin + kGrin,
                                QString(19, QLatin1Char('x')) + kGrin + QStringLiteral("…")},
                      QuoteCase{"TwentyEmojiFit", kGrin.repeated(20), kGrin.repeated(20)}),
    [](const ::testing::TestParamInfo<QuoteCase>& row) { return std::string(row.param.name); });

// "ai" is no duplicate of "AI", since the comparison is case-sensitive; eleven letters score 11,
// one over the limit.
TEST(ValidateTermTest, ComparesExactly)
{
    EXPECT_EQ(validateTerm(QStringLiteral("ai"), {QStringLiteral("AI")}), std::nullopt);
    EXPECT_EQ(validateTerm(QStringLiteral("abcdefghijk"), {}),
              QStringLiteral("「abcdefghijk」太长：术语限 5 个汉字或 10 个字母以内"));
}

// One row: the raw text and the terms splitTerms must return, in order.
struct SplitCase {
    const char16_t* text;
    QList<QString> terms;
};

class SplitTermsTest : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitTermsTest, SplitsAtSeparatorsTrimsAndDropsEmptyPieces)
{
    EXPECT_EQ(splitTerms(QString::fromUtf16(GetParam().text)), GetParam().terms);
}

// "AI\r\nKPI" leaves no stray "\r", the inner space of "张 总" is kept, text made only of separators
// gives no terms, and "项目A" has no separator, so it stays whole.
INSTANTIATE_TEST_SUITE_P(
    Texts, SplitTermsTest,
    testing::Values(SplitCase{u"a,b，c、d；e;f\ng", {"a", "b", "c", "d", "e", "f", "g"}},
                    SplitCase{u" 张 总 , KPI ", {"张 总", "KPI"}}, SplitCase{u",，;\n  ；、", {}}, SplitCase{u"", {}},
                    SplitCase{u"AI\r\nKPI", {"AI", "KPI"}}, SplitCase{u"项目A", {"项目A"}}));

} // namespace
} // namespace cf
