/*
 * Tests PdfBuilder's layout steps directly: wrapTextSegments turns styled runs into lines of
 * segments, paginateDocument places those lines as blocks on pages, and buildContentStream writes
 * a page's PDF operators. Most tests build with default PdfSettings and a getter that reports no
 * CJK font. Tests that need real CJK widths pass CjkFont::instance and skip when it finds nothing.
 * Small helpers collect segment texts, sum line widths and join every page's content stream with a
 * "%%page" marker.
 */
#include <gmock/gmock.h>

#include "pdf/cjk_font.h"
#include "pdf/pdf_builder.h"
#include "pdf/pdf_text.h"
#include "test_support.h"

namespace paperloom::pdf {
namespace {

using test::bold;
using test::paragraph;
using test::plain;
using S = DocxParagraphStyle;

// Font getter that always reports no CJK font. It is passed where the builder otherwise takes
// CjkFont::instance.
const CjkFont *noFont()
{
    return nullptr;
}

// Texts of the line's segments, in drawing order.
QStringList texts(const TextLine &line)
{
    QStringList out;
    for (const TextSegment &segment : line)
        out << segment.text;
    return out;
}

// Sums estimateTextWidth over the segments in each segment's own font. Tests use it to check that
// a line fits contentWidth.
double widthOf(PdfBuilder &builder, const TextLine &line, double size)
{
    double width = 0.0;
    for (const TextSegment &segment : line)
        width += builder.estimateTextWidth(segment.text, size, segment.font);
    return width;
}

TEST(WrapTextSegmentsTest, WordsBecomeSegmentsAndRunsGetOneSpace)
{
    // The marker is trimmed to "•". Each later word becomes its own segment with one leading
    // space, the double space collapses, the trailing space is dropped, and the bold word keeps
    // kFontBold.
    PdfBuilder builder(PdfSettings{}, &noFont);
    const std::vector<TextLine> lines = builder.wrapTextSegments(
        {{QStringLiteral("  \u2022 "), kFontRegular, {}}, {QStringLiteral("Bold"), kFontBold, {}},
         {QStringLiteral("plain  text "), kFontRegular, {}}},
        12);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(texts(lines[0]), (QStringList{QStringLiteral("\u2022"), QStringLiteral(" Bold"), QStringLiteral(" plain"),
                                            QStringLiteral(" text")}));
    EXPECT_EQ(lines[0][1].font, kFontBold);
}

// Runs whose texts touch get no space between them where the join is
// Chinese on either side; Latin runs keep their one space, and a space the
// text has stays.
TEST(WrapTextSegmentsTest, RunsTouchingInChineseGetNoSpace)
{
    // One join case: the input runs and the segment texts expected on the single line.
    struct Case {
        const char *name;
        std::vector<TextSegment> segments;
        std::vector<const char16_t *> drawn;
    };
    // Builds a segment in the regular font unless a font is given.
    const auto seg = [](const char16_t *text, int font = kFontRegular) {
        return TextSegment{QString::fromUtf16(text), font, {}};
    };
    const std::vector<Case> cases{
        {"chinese on both sides",
         {seg(u"看", kFontBold), seg(u"板指标"), seg(u"渠道原", kFontBold), seg(u"因")},
         {u"看", u"板指标", u"渠道原", u"因"}},
        {"full-width colon after a bold name", {seg(u"结论", kFontBold), seg(u"：按计划推进")}, {u"结论", u"：按计划推进"}},
        {"latin before chinese", {seg(u"API", kFontBold), seg(u"设计评审")}, {u"API", u"设计评审"}},
        {"chinese before latin", {seg(u"版本", kFontBold), seg(u"3.2")}, {u"版本", u"3.2"}},
        {"an empty run between", {seg(u"看", kFontBold), seg(u""), seg(u"板")}, {u"看", u"板"}},
        {"latin runs keep the space", {seg(u"Bold", kFontBold), seg(u"text")}, {u"Bold", u" text"}},
        {"a space the text has stays", {seg(u"结论 ", kFontBold), seg(u"按计划")}, {u"结论", u" 按计划"}},
        {"a space at the start of the run stays", {seg(u"结论", kFontBold), seg(u" 按计划")}, {u"结论", u" 按计划"}},
        {"words inside a run keep their space", {seg(u"看板 指标")}, {u"看板", u" 指标"}},
        {"the marker keeps its space", {seg(u"  \u2022 "), seg(u"第一项")}, {u"\u2022", u" 第一项"}},
    };
    // Each case gets a fresh builder, so no state carries over between cases.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PdfBuilder builder(PdfSettings{}, &noFont);
        const std::vector<TextLine> lines = builder.wrapTextSegments(c.segments, 12);
        ASSERT_EQ(lines.size(), 1u);
        QStringList drawn;
        for (const char16_t *text : c.drawn)
            drawn << QString::fromUtf16(text);
        EXPECT_EQ(texts(lines[0]), drawn);
    }
}

// A run that touches the one before it in Chinese and does not fit on the
// line is broken without a space in front of its first piece.
TEST(WrapTextSegmentsTest, ATouchingRunBrokenAtTheLineEndGetsNoSpace)
{
    // The builder is built before the skip check; it only stores the getter.
    PdfBuilder builder(PdfSettings{}, &CjkFont::instance);
    if (!CjkFont::instance())
        GTEST_SKIP() << "Noto Sans CJK SC is not installed";
    // Two runs of 30 full-width characters. At 12 pt, 39 fit on a line, so line one takes the 30
    // bold characters plus 9 regular ones, with no space before the piece from the second run.
    const QString first = QString(30, QChar(0x4F1A));
    const QString second = QString(30, QChar(0x8BAE));
    const std::vector<TextLine> lines =
        builder.wrapTextSegments({{first, kFontBold, {}}, {second, kFontRegular, {}}}, 12);
    ASSERT_EQ(lines.size(), 2u);
    ASSERT_EQ(lines[0].size(), 2u);
    EXPECT_EQ(lines[0][1].text, QString(9, QChar(0x8BAE)));
    // Joining both lines gives the two runs back exactly, with nothing inserted.
    EXPECT_EQ(texts(lines[0]).join(QString()) + texts(lines[1]).join(QString()), first + second);
}

TEST(WrapTextSegmentsTest, EmptyTextGivesOneEmptySegment)
{
    PdfBuilder builder(PdfSettings{}, &noFont);
    // A run of only spaces gives one empty segment, and its font falls back to regular.
    const std::vector<TextLine> lines = builder.wrapTextSegments({{QStringLiteral("   "), kFontBold, {}}}, 12);
    ASSERT_EQ(lines.size(), 1u);
    ASSERT_EQ(lines[0].size(), 1u);
    EXPECT_EQ(lines[0][0].text, QString());
    EXPECT_EQ(lines[0][0].font, kFontRegular);
}

TEST(WrapTextSegmentsTest, TabIsNoBreakPoint)
{
    PdfBuilder builder(PdfSettings{}, &noFont);
    // The tab stays inside "a\tb"; only the space splits words.
    const std::vector<TextLine> lines = builder.wrapTextSegments({{QStringLiteral("a\tb c"), kFontRegular, {}}}, 12);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(texts(lines[0]), (QStringList{QStringLiteral("a\tb"), QStringLiteral(" c")}));
}

TEST(WrapTextSegmentsTest, OverWideTokenBreaksAtGraphemesWithinTheLine)
{
    PdfBuilder builder(PdfSettings{}, &noFont);
    // The 140-character token cannot fit one line, so it is broken between graphemes. The 1e-9
    // allows for rounding in the summed widths.
    const QString token = QStringLiteral("https://example.com/") + QString(120, u'x');
    const std::vector<TextLine> lines = builder.wrapTextSegments({{QStringLiteral("see ") + token, kFontRegular, {}}}, 12);
    ASSERT_GE(lines.size(), 2u);
    QString joined;
    for (const TextLine &line : lines) {
        EXPECT_LE(widthOf(builder, line, 12), builder.contentWidth() + 1e-9);
        joined += texts(line).join(QString());
    }
    EXPECT_EQ(joined, QStringLiteral("see ") + token);
}

TEST(WrapTextSegmentsTest, ChineseBreaksBetweenCharactersWithinTheLine)
{
    PdfBuilder builder(PdfSettings{}, &CjkFont::instance);
    if (!CjkFont::instance())
        GTEST_SKIP() << "Noto Sans CJK SC is not installed";
    // 100 characters plus a full stop is 101 characters: 39, 39 and 23 at 39 per line.
    const QString text = QString(100, QChar(0x4F1A)) + QStringLiteral("。");
    const std::vector<TextLine> lines = builder.wrapTextSegments({{text, kFontRegular, {}}}, 12);
    ASSERT_EQ(lines.size(), 3u);
    // 39 full-width characters fill the 468-point line exactly.
    EXPECT_EQ(lines[0][0].text.size(), 39);
    QString joined;
    for (const TextLine &line : lines) {
        EXPECT_LE(widthOf(builder, line, 12), builder.contentWidth() + 1e-9);
        joined += texts(line).join(QString());
    }
    EXPECT_EQ(joined, text);
    // The full stop is not left alone at the start of a line.
    EXPECT_FALSE(lines.back()[0].text.startsWith(u'。'));
}

TEST(PaginateDocumentTest, SplitsParagraphsAndKeepsLinesInsideTheMargins)
{
    PdfBuilder builder(PdfSettings{}, &noFont);
    DocxContent content;
    QString longText;
    // 600 words force the long paragraph over at least one page break.
    for (int i = 0; i < 600; ++i)
        longText += QStringLiteral("word%1 ").arg(i);
    content.push_back(paragraph(S::heading1, {plain(QStringLiteral("Title"))}));
    content.push_back(paragraph(S::normal, {plain(longText)}));
    content.push_back(paragraph(S::normal, {plain(QStringLiteral("after"))}));
    const std::vector<PdfPage> pages = builder.paginateDocument(test::document(content));
    ASSERT_GE(pages.size(), 2u);
    for (const PdfPage &page : pages) {
        ASSERT_FALSE(page.blocks.empty());
        // Each page starts its first line at y = 720, which is 792 minus the 72-point top margin.
        EXPECT_DOUBLE_EQ(page.blocks.front().lines.front().y, 720.0);
        for (const TextBlock &block : page.blocks) {
            for (const PlacedLine &line : block.lines) {
                // A quarter of the font size below the baseline must still clear the 72-point
                // bottom margin.
                EXPECT_GE(line.y - 0.25 * block.size, 72.0 - 1e-9);
                EXPECT_LE(widthOf(builder, line.segments, block.size), 468.0 + 1e-9);
            }
        }
    }
    // The long paragraph continues on the next page instead of running off.
    EXPECT_EQ(pages[0].blocks.size(), 2u);
}

TEST(PaginateDocumentTest, EmptyDocumentGivesOneEmptyPage)
{
    PdfBuilder builder(PdfSettings{}, &noFont);
    // An empty document still gives one page, with no blocks and an empty content stream.
    const std::vector<PdfPage> pages = builder.paginateDocument(test::document({}));
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_TRUE(pages[0].blocks.empty());
    EXPECT_EQ(builder.buildContentStream(pages[0]), QByteArray());
}

// Paginates with no CJK font and joins each page's content stream, followed by a "%%page\n" line.
QByteArray contentOf(const DocxContent &content)
{
    PdfBuilder builder(PdfSettings{}, &noFont);
    const std::vector<PdfPage> pages = builder.paginateDocument(test::document(content));
    QByteArray out;
    for (const PdfPage &page : pages)
        out += builder.buildContentStream(page) + "%%page\n";
    return out;
}

TEST(ListMarkerTest, NumbersRestartAfterOtherParagraphsAndStyleChanges)
{
    // Numbering restarts after a bullet (d is 1 again) and after a normal paragraph. Alpha items
    // count "a)", "b)", roman items start at "I.", and the dash item gets "-". Each marker is
    // followed by a switch back to black and the run's own font.
    const QByteArray content = contentOf({
        paragraph(S::listNumber, {plain(QStringLiteral("a"))}),
        paragraph(S::listNumber, {plain(QStringLiteral("b"))}),
        paragraph(S::listBullet, {bold(QStringLiteral("c"))}),
        paragraph(S::listNumber, {plain(QStringLiteral("d"))}),
        paragraph(S::normal, {plain(QStringLiteral("e"))}),
        paragraph(S::listNumberAlpha, {plain(QStringLiteral("f"))}),
        paragraph(S::listNumberAlpha, {plain(QStringLiteral("g"))}),
        paragraph(S::listNumberRoman, {plain(QStringLiteral("h"))}),
        paragraph(S::listDash, {plain(QStringLiteral("i"))}),
    });
    const char *expected[] = {"(1.) Tj\n0 0 0 rg\n/F1 12.0 Tf\n( a) Tj", "(2.) Tj\n0 0 0 rg\n/F1 12.0 Tf\n( b) Tj",
                              "(\\225) Tj\n0 0 0 rg\n/F2 12.0 Tf\n( c) Tj", "(1.) Tj\n0 0 0 rg\n/F1 12.0 Tf\n( d) Tj",
                              "(a\\)) Tj\n0 0 0 rg\n/F1 12.0 Tf\n( f) Tj", "(b\\)) Tj\n0 0 0 rg\n/F1 12.0 Tf\n( g) Tj",
                              "(I.) Tj\n0 0 0 rg\n/F1 12.0 Tf\n( h) Tj", "(-) Tj\n0 0 0 rg\n/F1 12.0 Tf\n( i) Tj"};
    // Each piece is searched for from where the last one was found, so the pieces must appear in
    // order. A missing piece leaves at unchanged, so later pieces are still checked.
    qsizetype at = 0;
    for (const char *piece : expected) {
        const qsizetype found = content.indexOf(piece, at);
        EXPECT_GE(found, at) << piece;
        at = found < 0 ? at : found;
    }
}

TEST(ListMarkerTest, NumberingStartsAgainOnANewPage)
{
    // Forty numbered items run past one page; the first page reaches at least item 27.
    DocxContent content;
    for (int i = 0; i < 40; ++i)
        content.push_back(paragraph(S::listNumber, {plain(QStringLiteral("item"))}));
    const QByteArray out = contentOf(content);
    const QList<QByteArray> pages = out.split('%');
    ASSERT_GE(pages.size(), 2);
    EXPECT_TRUE(out.contains("(27.) Tj"));
    const qsizetype secondPage = out.indexOf("%%page\n") + 7;
    // The second page's first text object must be followed directly by "(1.) Tj", so numbering
    // restarts on every new page.
    EXPECT_EQ(out.indexOf("(1.) Tj", secondPage) - out.indexOf("BT\n1 0 0 1 72.0 720.0 Tm\n0 0 0 rg\n/F1 12.0 Tf\n", secondPage),
              qsizetype(std::strlen("BT\n1 0 0 1 72.0 720.0 Tm\n0 0 0 rg\n/F1 12.0 Tf\n")));
}

TEST(ContentStreamTest, FootnoteColourAndTab)
{
    // A footnote is drawn in grey at 9 pt with its tab escaped as \t. The normal paragraph after
    // it goes back to black at 12 pt.
    const QByteArray content = contentOf({paragraph(S::footnote, {plain(QStringLiteral("a\tb"))}),
                                          paragraph(S::normal, {plain(QStringLiteral("c"))})});
    EXPECT_TRUE(content.contains("0.4 0.4 0.4 rg\n/F1 9.0 Tf\n(a\\tb) Tj\n"));
    EXPECT_TRUE(content.contains("0 0 0 rg\n/F1 12.0 Tf\n(c) Tj\n"));
}

TEST(ContentStreamTest, CentredAndRightAlignedLines)
{
    PdfBuilder builder(PdfSettings{}, &noFont);
    // Paragraphs are built directly, because no other helper sets alignment; all are level 0.
    const DocxContent content{
        std::make_shared<const DocxParagraph>(std::vector<DocxRun>{plain(QStringLiteral("mm"))}, S::normal, DocxAlignment::center, 0),
        std::make_shared<const DocxParagraph>(std::vector<DocxRun>{plain(QStringLiteral("mm"))}, S::normal, DocxAlignment::right, 0)};
    const QByteArray out = builder.buildContentStream(builder.paginateDocument(test::document(content)).front());
    // "mm" is two glyphs of 833/1000 em at 12 pt: 19.992 points. Centred, x = (468 − 19.992) / 2 +
    // 72 = 296.004. Right-aligned, x = 540 − 19.992 = 520.008.
    const double width = 2 * (833 / 1000.0 * 12);
    EXPECT_TRUE(out.contains("1 0 0 1 " + formatReal((468 - width) / 2 + 72) + " 720.0 Tm"));
    EXPECT_TRUE(out.contains("1 0 0 1 " + formatReal(540 - width) + " "));
}

} // namespace
} // namespace paperloom::pdf
