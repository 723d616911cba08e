/*
 * Checks markdownToDocx and stripMarkdownInline against short Markdown notes. Each LineCase feeds
 * one line through markdownToDocx and compares the single resulting paragraph's style and each
 * run's text and bold flag. It also requires left alignment, level 0 and baseline script on every
 * run, so the conversion may never set those. The remaining tests cover whole notes: skipped blank
 * lines, CRLF behaving like LF, empty input, the document's title and author, and stripping bold
 * markers and escapes from plain text.
 */
#include <gmock/gmock.h>

#include "markdown_conversion.h"

namespace paperloom {
namespace {

// One expected run of the converted paragraph: its exact text and whether it must be bold.
struct ExpectedRun {
    const char16_t *text;
    bool bold;
};

struct LineCase {
    const char *name;
    const char16_t *line;
    DocxParagraphStyle style;
    std::vector<ExpectedRun> runs;
};

// Lets gtest show only the case name in failure messages instead of the raw bytes of the struct.
void PrintTo(const LineCase &c, std::ostream *os)
{
    *os << c.name;
}

class MarkdownLineTest : public ::testing::TestWithParam<LineCase> {
};

TEST_P(MarkdownLineTest, ConvertsOneLine)
{
    const LineCase &c = GetParam();
    // The document's paragraphs are copied into a local vector so the reference taken below stays
    // valid.
    const std::vector<DocxParagraph> paragraphs = markdownToDocx(QString::fromUtf16(c.line)).paragraphs();
    // ASSERT rather than EXPECT, so front() is never called on an empty vector.
    ASSERT_EQ(paragraphs.size(), 1u);
    const DocxParagraph &p = paragraphs.front();
    // On a mismatch the readable style name from toString is printed beside the enum values.
    EXPECT_EQ(p.style(), c.style) << toString(p.style()).toStdString();
    EXPECT_EQ(p.alignment(), DocxAlignment::left);
    EXPECT_EQ(p.level(), 0);
    // ASSERT on the size keeps the loop's p.runs()[i] in range.
    ASSERT_EQ(p.runs().size(), c.runs.size());
    for (std::size_t i = 0; i < c.runs.size(); ++i) {
        EXPECT_EQ(p.runs()[i].text(), QString::fromUtf16(c.runs[i].text)) << "run " << i;
        EXPECT_EQ(p.runs()[i].bold(), c.runs[i].bold) << "run " << i;
        EXPECT_EQ(p.runs()[i].script(), DocxScript::baseline);
    }
}

using S = DocxParagraphStyle;

// The lambda below names each case by its name field, so names must stay unique and use only
// letters, digits and underscores. The cases trace the parser's rules. "***x***" opens bold at the
// first two asterisks and closes at the next "**", which gives bold "*x" and a plain "*". Headings
// keep "**" literally. List items flatten bold into one plain run. Only ASCII digits followed by
// ". ", a tab or an ideographic space start a numbered item. A second space stays in the text. CR
// and U+2028 end the item's text. Bold never spans U+2029. Backslashes before other characters
// stay.
INSTANTIATE_TEST_SUITE_P(
    Lines, MarkdownLineTest,
    ::testing::Values(
        LineCase{"bold_then_plain", u"**结论**：按计划推进", S::normal, {{u"结论", true}, {u"：按计划推进", false}}},
        LineCase{"lone_asterisks", u"a ** b", S::normal, {{u"a ** b", false}}},
        LineCase{"four_asterisks", u"****", S::normal, {{u"****", false}}},
        LineCase{"triple_asterisks", u"***x***", S::normal, {{u"*x", true}, {u"*", false}}},
        LineCase{"two_spans", u"a**b**c**d**", S::normal, {{u"a", false}, {u"b", true}, {u"c", false}, {u"d", true}}},
        LineCase{"heading_keeps_asterisks", u"## **要点**", S::heading2, {{u"**要点**", false}}},
        LineCase{"heading1", u"# 标题", S::heading1, {{u"标题", false}}},
        LineCase{"heading3", u"### 小节", S::heading3, {{u"小节", false}}},
        LineCase{"indented_bullet", u"  - 第一项", S::listBullet, {{u"第一项", false}}},
        // List items are one plain run: their bold spans give their inner text.
        LineCase{"star_bullet_strips_bold", u"* **重点** 事项", S::listBullet, {{u"重点 事项", false}}},
        LineCase{"bullet_with_bold_speaker", u"- **王磊**：冷启动要快一秒", S::listBullet,
                 {{u"王磊：冷启动要快一秒", false}}},
        LineCase{"dash_without_space", u"-第一项", S::normal, {{u"-第一项", false}}},
        LineCase{"hash_without_space", u"#标题", S::normal, {{u"#标题", false}}},
        LineCase{"four_hashes", u"#### 标题", S::normal, {{u"#### 标题", false}}},
        LineCase{"parenthesis_number", u"1) 第一项", S::normal, {{u"1) 第一项", false}}},
        LineCase{"number_alone", u"1.", S::normal, {{u"1.", false}}},
        LineCase{"numbered", u"10. 事项", S::listNumber, {{u"事项", false}}},
        LineCase{"numbered_tab", u"10.\t事项", S::listNumber, {{u"事项", false}}},
        LineCase{"numbered_two_spaces", u"10.  事项", S::listNumber, {{u" 事项", false}}},
        LineCase{"numbered_ideographic_space", u"2.\u3000事项", S::listNumber, {{u"事项", false}}},
        LineCase{"numbered_strips_bold", u"3. **负责人**：张三", S::listNumber, {{u"负责人：张三", false}}},
        LineCase{"fullwidth_digits_are_no_number", u"\uFF11. 事项", S::normal, {{u"\uFF11. 事项", false}}},
        LineCase{"numbered_stops_at_cr", u"1. 前\r后", S::listNumber, {{u"前", false}}},
        LineCase{"numbered_stops_at_line_separator", u"1. 前\u2028后", S::listNumber, {{u"前", false}}},
        LineCase{"bold_does_not_cross_paragraph_separator", u"**前\u2029后**", S::normal, {{u"**前\u2029后**", false}}},
        LineCase{"bold_after_separator", u"**a\u2028**b**", S::normal, {{u"**a\u2028", false}, {u"b", true}}},
        LineCase{"trims_bom_and_ideographic_space", u"\uFEFF\u3000- 项\u00A0", S::listBullet, {{u"项", false}}},
        LineCase{"quote_stays_text", u"> 引用 [链接](http://x) `code`", S::normal, {{u"> 引用 [链接](http://x) `code`", false}}},
        LineCase{"table_row_stays_text", u"| a | b |", S::normal, {{u"| a | b |", false}}},
        // A backslash before ASCII punctuation stands for that character.
        LineCase{"escaped_tag", u"\\<b\\> 与 \\_x\\_", S::normal, {{u"<b> 与 _x_", false}}},
        LineCase{"escaped_heading", u"# 会议纪要：\\#1 \\[草案\\]", S::heading1, {{u"会议纪要：#1 [草案]", false}}},
        LineCase{"escaped_heading3_keeps_asterisks", u"### \\*\\*要点\\*\\*", S::heading3, {{u"**要点**", false}}},
        LineCase{"escaped_bullet", u"- **王\\*磊**：说 \\`x\\`", S::listBullet, {{u"王*磊：说 `x`", false}}},
        LineCase{"escaped_asterisks_in_bullet_stay_text", u"- \\*\\*不粗\\*\\* **粗**", S::listBullet,
                 {{u"**不粗** 粗", false}}},
        LineCase{"escaped_numbered", u"1. 检查 \\<div\\>（负责人：\\[张三\\]）", S::listNumber,
                 {{u"检查 <div>（负责人：[张三]）", false}}},
        LineCase{"escaped_table_cells", u"| a \\| b | \\<c\\> |", S::normal, {{u"| a | b | <c> |", false}}},
        LineCase{"escaped_asterisks_open_no_bold", u"\\*\\*不粗\\*\\*", S::normal, {{u"**不粗**", false}}},
        LineCase{"escaped_asterisk_before_closing", u"**名\\***：话", S::normal, {{u"名*", true}, {u"：话", false}}},
        LineCase{"escaped_backslash_then_bold", u"\\\\**粗**", S::normal, {{u"\\", false}, {u"粗", true}}},
        LineCase{"backslash_before_other_stays", u"C:\\路径\\a 结尾\\", S::normal, {{u"C:\\路径\\a 结尾\\", false}}}),
    [](const ::testing::TestParamInfo<LineCase> &caseInfo) { return std::string(caseInfo.param.name); });

// The input has five lines: a heading, an empty line, a line of spaces, body text and a bullet.
// Only three paragraphs come out, in source order.
TEST(MarkdownToDocxTest, SkipsBlankLinesAndKeepsOrder)
{
    const DocxDocument doc = markdownToDocx(QStringLiteral("# 标题\n\n   \n正文\n- 项"));
    const std::vector<DocxParagraph> paragraphs = doc.paragraphs();
    ASSERT_EQ(paragraphs.size(), 3u);
    EXPECT_EQ(paragraphs[0].style(), DocxParagraphStyle::heading1);
    EXPECT_EQ(paragraphs[1].plainText(), QStringLiteral("正文"));
    EXPECT_EQ(paragraphs[2].style(), DocxParagraphStyle::listBullet);
    // The title and author are fixed values: the title differs from the note's heading text, and
    // no author appears in the note.
    EXPECT_EQ(doc.title(), QStringLiteral("Confera 会议纪要"));
    EXPECT_EQ(doc.author(), QStringLiteral("Confera"));
}

TEST(MarkdownToDocxTest, CrlfConvertsLikeLf)
{
    const QString lf = QStringLiteral("# 标题\n**要点**：内容\n1. 事项\n\n- 项");
    QString crlf = lf;
    // Every LF becomes CRLF. Equality then needs whole DocxParagraph values to compare equal, so a
    // stray trailing \r in any run would fail.
    crlf.replace(u'\n', QStringLiteral("\r\n"));
    EXPECT_EQ(markdownToDocx(crlf).paragraphs(), markdownToDocx(lf).paragraphs());
}

TEST(MarkdownToDocxTest, EmptyNoteHasNoParagraphs)
{
    // A null QString and a note of only LF, space, CR and tab both give no paragraphs at all, not
    // one empty paragraph.
    EXPECT_TRUE(markdownToDocx(QString()).paragraphs().empty());
    EXPECT_TRUE(markdownToDocx(QStringLiteral("\n \r\n\t")).paragraphs().empty());
}

TEST(StripMarkdownInlineTest, ReplacesEverySpan)
{
    // Every bold span is unwrapped, not just the first one.
    EXPECT_EQ(stripMarkdownInline(QStringLiteral("**a** and **b**")), QStringLiteral("a and b"));
    // The first "**" opens, "*x" is the span, and the next "**" closes, so one asterisk stays on
    // each side.
    EXPECT_EQ(stripMarkdownInline(QStringLiteral("***x***")), QStringLiteral("*x*"));
    // An unpaired "**" stays as written.
    EXPECT_EQ(stripMarkdownInline(QStringLiteral("no ** span")), QStringLiteral("no ** span"));
    // Escaped ASCII punctuation becomes the bare character after span removal, so escaped
    // asterisks never pair into a span, while "\d" keeps its backslash.
    EXPECT_EQ(stripMarkdownInline(QStringLiteral("**\\<a\\>** \\*\\*b\\*\\* c\\d")), QStringLiteral("<a> **b** c\\d"));
}

} // namespace
} // namespace paperloom
