/*
 * Tests PdfGenerator output both byte by byte and through external PDF tools. The Latin golden
 * document must equal a fixture once the dates are fixed, and numberAfter and expectConsistentXref
 * parse the cross-reference table to check object numbering for empty, two-page and CJK documents.
 * PdfFileCheckTest writes generated files into a temporary directory and runs qpdf, pdffonts,
 * pdfinfo, pdftotext and pdftoppm on them, and skips when the CJK font is absent. Together the
 * tests cover font embedding and subsetting, read-back order, bold rendering, margins and
 * repeatable output.
 */
#include <gmock/gmock.h>

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include "markdown_conversion.h"
#include "pdf/cjk_font.h"
#include "pdf/fallback_font.h"
#include "pdf_generator.h"
#include "test_support.h"

namespace paperloom {
namespace {

using test::bold;
using test::paragraph;
using test::plain;
using S = DocxParagraphStyle;

// One generator is shared by every test; only its const generate method is called.
const PdfGenerator kGenerator;

// The golden document uses every paragraph style with varied runs: a bold run, accented Latin and
// an en dash, a paragraph long enough to wrap, a numbered item after a normal paragraph, a tab in
// a code block and literal asterisks in a quote. Any change here, or in the generator's output,
// needs the latin_note.pdf fixture rebuilt.
DocxDocument goldenDocument()
{
    return test::document(
        {
            paragraph(S::heading1, {plain(QStringLiteral("Status"))}),
            paragraph(S::normal, {bold(QStringLiteral("Result:")), plain(QStringLiteral(" on track"))}),
            paragraph(S::listNumber, {plain(QStringLiteral("First item"))}),
            paragraph(S::listNumber, {plain(QStringLiteral("Second (draft)"))}),
            paragraph(S::listBullet, {plain(QStringLiteral("Café – tea"))}),
            paragraph(S::normal, {plain(QStringLiteral(
                                     "The quick brown fox jumps over the lazy dog while the meeting notes keep growing, and every "
                                     "participant reads them again before the next weekly sync starts at nine."))}),
            paragraph(S::listNumber, {plain(QStringLiteral("Restarted"))}),
            paragraph(S::footnote, {plain(QStringLiteral("Small print"))}),
            paragraph(S::codeBlock, {plain(QStringLiteral("x = 1;\tdone"))}),
            paragraph(S::heading2, {plain(QStringLiteral("Next"))}),
            paragraph(S::quote, {plain(QStringLiteral("Keep it **simple**")), bold(QStringLiteral("!"))}),
        },
        QStringLiteral("Weekly sync"), QStringLiteral("Zoë"));
}

// Finds key at or after from and parses the run of ASCII digits right after it. Returns -1 when
// the key is absent and 0 when no digit follows. For example, "/Size 11\n" with key "/Size " gives
// 11.
qsizetype numberAfter(const QByteArray &pdf, const QByteArray &key, qsizetype from = 0)
{
    const qsizetype at = pdf.indexOf(key, from);
    if (at < 0)
        return -1;
    qsizetype end = at + key.size();
    while (end < pdf.size() && std::isdigit(static_cast<unsigned char>(pdf.at(end))))
        ++end;
    return pdf.mid(at + key.size(), end - at - key.size()).toLongLong();
}

// Every in-use xref row points at its object's header, startxref at "xref".
void expectConsistentXref(const QByteArray &pdf, int objects)
{
    // The number after "startxref" is a byte offset, and the bytes there must be the "xref"
    // keyword.
    const qsizetype xref = numberAfter(pdf, "startxref\n");
    ASSERT_EQ(pdf.mid(xref, 5), QByteArray("xref\n"));
    // The subsection header is "0 N" with N = objects + 1, counting free object 0. The slice is
    // the width of N plus two characters for "0 ".
    EXPECT_EQ(pdf.mid(xref + 5, QByteArray::number(objects + 1).size() + 2), "0 " + QByteArray::number(objects + 1));
    // Rows start after the subsection header line. Splitting on '\n' drops each entry's line end.
    const QList<QByteArray> rows = pdf.mid(pdf.indexOf('\n', xref + 5) + 1).split('\n');
    ASSERT_GT(rows.size(), objects);
    // Entry 0 is the head of the free list.
    EXPECT_EQ(rows[0], QByteArray("0000000000 65535 f "));
    for (int i = 1; i <= objects; ++i) {
        // Each in-use entry is 10 offset digits, a space, 5 generation digits, a space, 'n' and a
        // space: 19 characters once the newline is split off.
        ASSERT_EQ(rows[i].size(), 19) << i;
        EXPECT_TRUE(rows[i].endsWith(" 00000 n "));
        // The first 10 characters are the object's byte offset, and the file at that offset must
        // start with that object's header.
        EXPECT_TRUE(pdf.mid(rows[i].left(10).toLongLong()).startsWith(QByteArray::number(i) + " 0 obj\n")) << i;
    }
    // The trailer's /Size must agree with the xref count.
    EXPECT_EQ(numberAfter(pdf, "/Size "), objects + 1);
}

TEST(PdfGeneratorTest, LatinDocumentMatchesTheGoldenFile)
{
    const QByteArray pdf = kGenerator.generate(goldenDocument());
    // Both dates use the 14-digit D: form with no time zone. withFixedDates relies on this to make
    // the bytes comparable.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("/CreationDate \\(D:\\d{14}\\)\n/ModDate \\(D:\\d{14}\\)\n"))
                    .match(QString::fromLatin1(pdf))
                    .hasMatch());
    const QByteArray golden = test::readFixture(QStringLiteral("latin_note.pdf"));
    ASSERT_FALSE(golden.isEmpty());
    // The comparison uses std::string so that a mismatch prints both byte sequences.
    EXPECT_EQ(test::withFixedDates(pdf).toStdString(), golden.toStdString());
}

// Runs of list items are not bold: only the paragraph's span is drawn in
// the bold face.
TEST(PdfGeneratorTest, AListItemsBoldSpanIsDrawnPlain)
{
    // One bullet, one numbered item and one normal line each carry a bold span. Only the normal
    // line's span is drawn bold, so the bold font at 12 pt is selected exactly once.
    const QByteArray pdf = kGenerator.generate(markdownToDocx(QStringLiteral("- **Owner**: Lee\n1. **Due** soon\n**Result**: done\n")));
    EXPECT_EQ(pdf.count("/F2 12.0 Tf\n"), 1) << pdf.toStdString();
    EXPECT_TRUE(pdf.contains("/F2 12.0 Tf\n(Result) Tj")) << pdf.toStdString();
    // The list text starts with a space because it is a separate segment following its marker.
    EXPECT_TRUE(pdf.contains("/F1 12.0 Tf\n( Owner:) Tj")) << pdf.toStdString();
    EXPECT_TRUE(pdf.contains("/F1 12.0 Tf\n( Due) Tj")) << pdf.toStdString();
}

TEST(PdfGeneratorTest, EmptyDocumentIsOneEmptyPage)
{
    const QByteArray pdf = kGenerator.generate(test::document({}));
    // The version line and the binary comment line come first, and object 1 begins right after
    // them.
    EXPECT_TRUE(pdf.startsWith(QByteArray("%PDF-1.4\n%\xC3\xA2\xC3\xA3\xC3\x8F\xC3\x93\n1 0 obj\n")));
    EXPECT_TRUE(pdf.contains("/Kids [9 0 R ]\n/Count 1\n"));
    // The page's content stream is object 10, with length 0 and nothing between stream and
    // endstream.
    EXPECT_TRUE(pdf.contains("10 0 obj\n<<\n/Length 0\n>>\nstream\n\nendstream\nendobj\n"));
    // Object 1's offset is 19: the 9-byte version line plus the 10-byte comment line.
    EXPECT_TRUE(pdf.contains("0000000019 00000 n \n"));
    expectConsistentXref(pdf, 10);
    EXPECT_TRUE(pdf.endsWith("%%EOF\n"));
}

TEST(PdfGeneratorTest, TwoPageDocumentNumbersItsObjects)
{
    DocxContent content;
    // Forty 12-pt lines do not fit one page, so a second page appears. Each page object is
    // followed by its content stream: 9/10 and 11/12.
    for (int i = 0; i < 40; ++i)
        content.push_back(paragraph(S::normal, {plain(QStringLiteral("Line %1").arg(i))}));
    const QByteArray pdf = kGenerator.generate(test::document(content));
    EXPECT_TRUE(pdf.contains("/Kids [9 0 R 11 0 R ]\n/Count 2\n"));
    // The page size is 612 × 792 points, which every margin check in these tests assumes.
    EXPECT_TRUE(pdf.contains("9 0 obj\n<<\n/Type /Page\n/Parent 2 0 R\n/MediaBox [0 0 612.0 792.0]\n/Contents 10 0 R\n"));
    EXPECT_TRUE(pdf.contains("/Contents 12 0 R\n"));
    expectConsistentXref(pdf, 12);
}

class PdfFileCheckTest : public ::testing::Test {
protected:
    // Skips the whole fixture when no CJK font is found, because each test here draws Chinese
    // text. A temporary directory that cannot be created stops the test.
    void SetUp() override
    {
        if (!pdf::CjkFont::instance())
            GTEST_SKIP() << "Noto Sans CJK SC is not installed";
        ASSERT_TRUE(m_dir.isValid());
    }

    // Writes bytes under the temporary directory and returns the full path for the tools, whether
    // or not the write succeeded.
    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
        return path;
    }

    // A program that cannot start records a non-fatal failure. Its result is still returned, so
    // the following assertions on the exit code and output report as well.
    static test::ToolResult run(const char *program, QStringList arguments)
    {
        test::ToolResult result = test::runTool(QLatin1String(program), arguments);
        EXPECT_TRUE(result.started) << program << " is not installed";
        return result;
    }

    QTemporaryDir m_dir;
};

// The note holds two heading levels, a bold lead, a bullet, two numbered items and one character
// with no glyph in any face.
const QString kShortNote = QStringLiteral(
    "# Confera 会议纪要\n## 要点\n**结论**：按计划推进，本季度完成语音识别准确率的提升。\n- 第一项：API 设计评审\n"
    "1. 张三负责前端\n2. 李四负责后端\n会议记录𠀀完\n"); // neither font draws U+20000

TEST_F(PdfFileCheckTest, ChineseNotePassesQpdfAndEmbedsASubsetWithUnicodeMap)
{
    const QString path = write(QStringLiteral("note.pdf"), kGenerator.generate(markdownToDocx(kShortNote)));
    // An exit code of 0 from qpdf --check means it found no structural errors.
    const test::ToolResult check = run("qpdf", {QStringLiteral("--check"), path});
    EXPECT_EQ(check.exitCode, 0) << check.standardOutput.toStdString() << check.standardError.toStdString();

    const test::ToolResult fonts = run("pdffonts", {path});
    ASSERT_EQ(fonts.exitCode, 0);
    // In a pdffonts row, six capitals and "+" mark a subset name. The CJK face must be a CFF-based
    // CID font with Identity-H encoding, and the three "yes" columns are embedded, subset and has
    // a Unicode map.
    const QRegularExpression subsetLine(
        QStringLiteral("^[A-Z]{6}\\+NotoSansCJKsc-Regular\\S*\\s+CID Type 0C\\s+Identity-H\\s+yes\\s+yes\\s+yes\\s"),
        QRegularExpression::MultilineOption);
    EXPECT_TRUE(subsetLine.match(QString::fromUtf8(fonts.standardOutput)).hasMatch()) << fonts.standardOutput.toStdString();

    const test::ToolResult info = run("pdfinfo", {path});
    // pdfinfo must report the document's fixed title, including its Chinese characters.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Title:\\s+Confera 会议纪要$"), QRegularExpression::MultilineOption)
                    .match(QString::fromUtf8(info.standardOutput))
                    .hasMatch())
        << info.standardOutput.toStdString();
}

TEST_F(PdfFileCheckTest, TextComesBackInReadingOrder)
{
    const QString path = write(QStringLiteral("note.pdf"), kGenerator.generate(markdownToDocx(kShortNote)));
    const test::ToolResult text = run("pdftotext", {QStringLiteral("-enc"), QStringLiteral("UTF-8"), path, QStringLiteral("-")});
    ASSERT_EQ(text.exitCode, 0);
    QString got = QString::fromUtf8(text.standardOutput);
    // All whitespace is removed, because pdftotext's spacing and line breaks are not part of the
    // check. The bullet reads back as "•", the list numbers as written, and the glyphless
    // character as "?".
    got.remove(QRegularExpression(QStringLiteral("\\s")));
    EXPECT_EQ(got.toStdString(), QStringLiteral("Confera会议纪要要点结论：按计划推进，本季度完成语音识别准确率的提升。•第一项：API设计评审"
                                                "1.张三负责前端2.李四负责后端会议记录?完")
                                     .toStdString());
}

// An emoji said in the meeting is drawn by the fallback face and read back
// as itself.
TEST_F(PdfFileCheckTest, AnEmojiComesFromTheFallbackFaceAndReadsBack)
{
    // Skips when no monochrome fallback face is found.
    if (!pdf::FallbackFont::instance())
        GTEST_SKIP() << "no monochrome fallback face (fonts-symbola) is installed";
    const QString note = QStringLiteral("# 会议纪要：周会\n## 要点\n- **王磊**：上线很顺利\U0001F600，大家辛苦\n");
    const QString path = write(QStringLiteral("emoji.pdf"), kGenerator.generate(markdownToDocx(note)));
    const test::ToolResult check = run("qpdf", {QStringLiteral("--check"), path});
    EXPECT_EQ(check.exitCode, 0) << check.standardOutput.toStdString() << check.standardError.toStdString();

    const test::ToolResult fonts = run("pdffonts", {path});
    // The fallback face is embedded as a CID TrueType font rather than CFF, still subset and with
    // a Unicode map.
    const QRegularExpression fallbackLine(QStringLiteral("^[A-Z]{6}\\+\\S+\\s+CID TrueType\\s+Identity-H\\s+yes\\s+yes\\s+yes\\s"),
                                          QRegularExpression::MultilineOption);
    EXPECT_TRUE(fallbackLine.match(QString::fromUtf8(fonts.standardOutput)).hasMatch()) << fonts.standardOutput.toStdString();

    const test::ToolResult text = run("pdftotext", {QStringLiteral("-enc"), QStringLiteral("UTF-8"), path, QStringLiteral("-")});
    QString got = QString::fromUtf8(text.standardOutput);
    got.remove(QRegularExpression(QStringLiteral("\\s")));
    // The emoji must read back as U+1F600 itself, not "?", so its Unicode map entry is correct.
    EXPECT_EQ(got.toStdString(), QStringLiteral("会议纪要：周会要点•王磊：上线很顺利\U0001F600，大家辛苦").toStdString());
}

// The symbols generated notes use most (a thumbs-up, a check mark, a pin,
// people) are drawn whenever an installed monochrome face has them, also when
// a face with only a few emoji (DejaVu Sans) comes first in fontconfig's order.
TEST_F(PdfFileCheckTest, CommonNoteSymbolsComeFromAFaceThatHasThem)
{
    // The five symbols are U+1F44D, U+2705, U+1F4CC, U+1F468 and U+1F4C5.
    const QString symbols = QStringLiteral("\U0001F44D\u2705\U0001F4CC\U0001F468\U0001F4C5");
    // This fontconfig query lists outline, non-colour faces whose charset holds all five code
    // points, given in hex. Empty output means no installed face can draw them, and the test
    // skips.
    const test::ToolResult faces = test::runTool(
        QStringLiteral("fc-list"), {QStringLiteral(":outline=true:color=false:charset=1f44d 2705 1f4cc 1f468 1f4c5"),
                                    QStringLiteral("family")});
    if (!faces.started || faces.standardOutput.trimmed().isEmpty())
        GTEST_SKIP() << "no installed monochrome face draws these symbols (fonts-symbola)";
    const QString note = QStringLiteral("# 会议纪要\n- 结论") + symbols + QStringLiteral("完\n");
    const QString path = write(QStringLiteral("symbols.pdf"), kGenerator.generate(markdownToDocx(note)));
    const test::ToolResult check = run("qpdf", {QStringLiteral("--check"), path});
    EXPECT_EQ(check.exitCode, 0) << check.standardOutput.toStdString() << check.standardError.toStdString();

    const test::ToolResult text = run("pdftotext", {QStringLiteral("-enc"), QStringLiteral("UTF-8"), path, QStringLiteral("-")});
    QString got = QString::fromUtf8(text.standardOutput);
    got.remove(QRegularExpression(QStringLiteral("\\s")));
    // Each symbol reads back in place, with nothing lost or replaced.
    EXPECT_EQ(got.toStdString(), (QStringLiteral("会议纪要•结论") + symbols + QStringLiteral("完")).toStdString());
}

// Dark pixels of the first page rendered in grey.
qsizetype inkOf(const QString &pdfPath, const QString &prefix)
{
    const test::ToolResult render = test::runTool(
        QStringLiteral("pdftoppm"),
        {QStringLiteral("-gray"), QStringLiteral("-r"), QStringLiteral("100"), QStringLiteral("-singlefile"), pdfPath, prefix});
    QFile file(prefix + QStringLiteral(".pgm"));
    if (!render.started || render.exitCode != 0 || !file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray image = file.readAll();
    // "P5\n<width> <height>\n255\n" and one byte a pixel.
    qsizetype at = 0;
    // Skips the four whitespace-separated header fields: magic, width, height and maximum value.
    // This relies on a single whitespace byte after each field and no comment lines.
    for (int fields = 0; fields < 4 && at < image.size(); ++fields) {
        while (at < image.size() && !QChar::isSpace(image.at(at)))
            ++at;
        ++at;
    }
    qsizetype ink = 0;
    for (qsizetype i = at; i < image.size(); ++i)
        ink += static_cast<unsigned char>(image.at(i)) < 128 ? 1 : 0;
    return ink;
}

TEST_F(PdfFileCheckTest, BoldChineseIsDrawnBolder)
{
    // Same text, once plain and once as a single bold span.
    const QString plainPath = write(QStringLiteral("plain.pdf"), kGenerator.generate(markdownToDocx(QStringLiteral("王磊：冷启动优化\n"))));
    const QString boldPath =
        write(QStringLiteral("bold.pdf"), kGenerator.generate(markdownToDocx(QStringLiteral("**王磊：冷启动优化**\n"))));
    const qsizetype plainInk = inkOf(plainPath, m_dir.filePath(QStringLiteral("plain")));
    const qsizetype boldInk = inkOf(boldPath, m_dir.filePath(QStringLiteral("bold")));
    // Skipping here also covers pdftoppm running but failing, since inkOf returns -1 in both
    // cases.
    if (plainInk < 0 || boldInk < 0)
        GTEST_SKIP() << "pdftoppm is not installed";
    ASSERT_GT(plainInk, 0);
    // Bold must leave at least 15% more dark pixels at this resolution. The bold text must also
    // still read back unchanged.
    EXPECT_GT(static_cast<double>(boldInk), 1.15 * static_cast<double>(plainInk)) << plainInk << " vs " << boldInk;
    const test::ToolResult text = run("pdftotext", {QStringLiteral("-enc"), QStringLiteral("UTF-8"), boldPath, QStringLiteral("-")});
    EXPECT_TRUE(QString::fromUtf8(text.standardOutput).contains(QStringLiteral("王磊：冷启动优化")));
}

// Bold spans inside Chinese text read back without a space at their
// edges; between Latin runs the one space stays.
TEST_F(PdfFileCheckTest, TouchingRunsReadBackWithoutSpacesInChinese)
{
    // Three lines: bold spans inside Chinese text, a bold word before a full-width colon, and a
    // bold Latin word before Latin text.
    const QString note = QStringLiteral("**看**板指标**渠道原**因\n**结论**：按计划推进\n**Bold**text\n");
    const QString path = write(QStringLiteral("runs.pdf"), kGenerator.generate(markdownToDocx(note)));
    const test::ToolResult text = run("pdftotext", {QStringLiteral("-enc"), QStringLiteral("UTF-8"), path, QStringLiteral("-")});
    ASSERT_EQ(text.exitCode, 0);
    // Lines are trimmed and empty ones dropped, so only the text and its inner spaces are
    // compared.
    QStringList lines = QString::fromUtf8(text.standardOutput).split(u'\n', Qt::SkipEmptyParts);
    for (QString &line : lines)
        line = line.trimmed();
    lines.removeAll(QString());
    EXPECT_EQ(lines, (QStringList{QStringLiteral("看板指标渠道原因"), QStringLiteral("结论：按计划推进"),
                                  QStringLiteral("Bold text")}))
        << text.standardOutput.toStdString();
}

// One word box reported by pdftotext -bbox, in points measured from the top of the page.
struct WordBox {
    double xMin, yMin, xMax, yMax;
    QString text;
};

// Reads every <word> element from pdftotext's -bbox XHTML, taking its four coordinates and text.
// readElementText moves the reader past the word's end tag.
std::vector<WordBox> wordBoxes(const QByteArray &html)
{
    std::vector<WordBox> words;
    QXmlStreamReader reader(html);
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement || reader.name() != QLatin1String("word"))
            continue;
        const QXmlStreamAttributes a = reader.attributes();
        WordBox box{a.value(QLatin1String("xMin")).toDouble(), a.value(QLatin1String("yMin")).toDouble(),
                    a.value(QLatin1String("xMax")).toDouble(), a.value(QLatin1String("yMax")).toDouble(), {}};
        box.text = reader.readElementText();
        words.push_back(box);
    }
    return words;
}

TEST_F(PdfFileCheckTest, LongChineseNoteStaysInsideTheMargins)
{
    // test::chineseNote(60) builds the note, which must span enough text to wrap and break pages.
    const DocxDocument doc = markdownToDocx(test::chineseNote(60));
    const QString path = write(QStringLiteral("long.pdf"), kGenerator.generate(doc));
    EXPECT_EQ(run("qpdf", {QStringLiteral("--check"), path}).exitCode, 0);
    const test::ToolResult boxes = run("pdftotext", {QStringLiteral("-bbox"), path, QStringLiteral("-")});
    ASSERT_EQ(boxes.exitCode, 0);
    const std::vector<WordBox> words = wordBoxes(boxes.standardOutput);
    ASSERT_FALSE(words.empty());
    QString drawn;
    for (const WordBox &word : words) {
        SCOPED_TRACE(word.text.toStdString());
        // The content area runs from x = 72 to 540: the 612-point page minus 72-point side
        // margins.
        EXPECT_GE(word.xMin, 72.0 - 0.01);
        EXPECT_LE(word.xMax, 540.0 + 0.01);
        // With y measured from the top, yMax ≤ 720 keeps every word above the 72-point bottom
        // margin.
        EXPECT_LE(word.yMax, 792.0 - 72.0 + 0.01);
        // The first baseline sits on the top margin; only ascenders reach above it.
        EXPECT_GE(word.yMin, 72.0 - 24.0);
        drawn += word.text;
    }
    QString expected;
    for (const DocxParagraph &p : doc.paragraphs())
        expected += p.plainText();
    // Spaces disappear from pdftotext's word list, so they are removed from the expected text.
    expected.remove(u' ');
    // Bullets and "N." markers are drawn but are not in plainText, so they are removed from the
    // drawn text. The (?=\D) lookahead keeps numbers such as "3.2".
    drawn.remove(u'\u2022');
    drawn.remove(QRegularExpression(QStringLiteral("\\d+\\.(?=\\D)")));
    EXPECT_EQ(drawn.toStdString(), expected.toStdString());
}

TEST_F(PdfFileCheckTest, SameDocumentGivesSameBytes)
{
    const DocxDocument doc = markdownToDocx(kShortNote);
    // Two generations of one document must match byte for byte once the dates are fixed, so
    // subsetting and object order do not vary between runs.
    EXPECT_EQ(test::withFixedDates(kGenerator.generate(doc)), test::withFixedDates(kGenerator.generate(doc)));
}

// With one page, objects 9 and 10 are the page and its stream. The CJK font objects come after
// them, starting at 11, and the total is 15.
TEST(PdfCjkObjectsTest, FontObjectsFollowTheLastContentStream)
{
    if (!pdf::CjkFont::instance())
        GTEST_SKIP() << "Noto Sans CJK SC is not installed";
    const QByteArray pdf = kGenerator.generate(markdownToDocx(QStringLiteral("会议")));
    // The title is written as a hex string and the author as a literal string.
    EXPECT_TRUE(pdf.contains("/Title <FEFF0043006F006E006600650072006100204F1A8BAE7EAA8981>\n/Author (Confera)\n"));
    // The page's font resources map F5 to object 7 and F6 to object 11, the CJK Type0 font.
    EXPECT_TRUE(pdf.contains("    /F5 7 0 R\n    /F6 11 0 R\n  >>"));
    EXPECT_TRUE(pdf.contains("11 0 obj\n<<\n/Type /Font\n/Subtype /Type0\n"));
    EXPECT_TRUE(pdf.contains("/DescendantFonts [12 0 R]\n/ToUnicode 15 0 R\n"));
    EXPECT_TRUE(pdf.contains("14 0 obj\n<<\n/Subtype /CIDFontType0C\n/Length "));
    // Chinese text is drawn in F6 as a hex string of glyph codes, which begins with "<".
    EXPECT_TRUE(pdf.contains("/F6 12.0 Tf\n<"));
    EXPECT_FALSE(pdf.contains("(?\?) Tj"));
    expectConsistentXref(pdf, 15);
}

} // namespace
} // namespace paperloom
