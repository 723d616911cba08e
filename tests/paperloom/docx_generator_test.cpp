/*
 * Tests DocxGenerator end to end. generate() must produce a zip whose parts, in a fixed order,
 * match golden fixtures byte for byte, are each deflated, parse as well-formed XML and carry fixed
 * entry times, so the same document always yields the same bytes. Further cases cover leaving out
 * the numbering part when there is no list, dropping characters XML forbids, how
 * DocumentXml::writeRunContent writes single runs, and how list items lose bold while paragraphs
 * keep it. A file built from markdown is also checked with unzip and python-docx.
 */
#include <gmock/gmock.h>

#include <zip.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include "docx_generator.h"
#include "markdown_conversion.h"
#include "test_support.h"
#include "xml_parts/document_xml.h"

namespace paperloom {
namespace {

using test::bold;
using test::paragraph;
using test::plain;
using S = DocxParagraphStyle;

// Shared by every test; its arguments feed styles.xml, which must match the golden fixture.
const DocxGenerator kGenerator(QStringLiteral("Times New Roman"), 24);

DocxDocument goldenDocument()
{
    // Covers a heading, a bold run before a plain one, a numbered item, every XML special
    // character, line feeds (inner, trailing and in an empty run), a trailing space in a bullet
    // and an empty paragraph.
    return test::document({
        paragraph(S::heading1, {plain(QStringLiteral("Status"))}),
        paragraph(S::normal, {bold(QStringLiteral("Result:")), plain(QStringLiteral(" on track"))}),
        paragraph(S::listNumber, {plain(QStringLiteral("First item"))}),
        paragraph(S::normal, {plain(QStringLiteral("a & b <c> \"d\" 'e'"))}),
        paragraph(S::normal, {plain(QStringLiteral("x\ny")), plain(QStringLiteral("end\n")), plain(QString())}),
        paragraph(S::listBullet, {plain(QStringLiteral("Café "))}),
        paragraph(S::normal, {}),
    });
}

bool isWellFormed(const QByteArray &xml)
{
    QXmlStreamReader reader(xml);
    while (!reader.atEnd())
        reader.readNext();
    // The reader stops at the first malformed spot, and hasError then reports it.
    return !reader.hasError();
}

TEST(DocxGeneratorTest, PackageMatchesTheGoldenParts)
{
    const std::vector<test::ZipEntry> entries = test::readZip(kGenerator.generate(goldenDocument()));
    // Entries are compared by index, so the zip must list its parts in exactly this order.
    const std::pair<const char *, const char *> expected[] = {
        {"[Content_Types].xml", "docx/content_types.xml"},
        {"_rels/.rels", "docx/rels.xml"},
        {"word/_rels/document.xml.rels", "docx/document_rels.xml"},
        {"word/document.xml", "docx/document.xml"},
        {"word/styles.xml", "docx/styles.xml"},
        {"word/numbering.xml", "docx/numbering.xml"},
    };
    ASSERT_EQ(entries.size(), std::size(expected));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(expected[i].first);
        EXPECT_EQ(entries[i].name, QLatin1String(expected[i].first));
        EXPECT_EQ(entries[i].compressionMethod, ZIP_CM_DEFLATE);
        const QByteArray golden = test::readFixture(QLatin1String(expected[i].second));
        ASSERT_FALSE(golden.isEmpty());
        // Compared as std::string so that a mismatch prints both texts.
        EXPECT_EQ(entries[i].data.toStdString(), golden.toStdString());
        EXPECT_TRUE(isWellFormed(entries[i].data));
    }
}

TEST(DocxGeneratorTest, DocumentWithoutListsHasNoNumbering)
{
    const std::vector<test::ZipEntry> entries =
        test::readZip(kGenerator.generate(test::document({paragraph(S::heading2, {plain(QStringLiteral("x"))})})));
    // With no list, the numbering part is left out: five entries instead of six.
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_FALSE(entries[0].data.contains("numbering"));
    // Entry 0 is the content types and entry 2 the document relationships. Neither may refer to
    // numbering, so no rId2 appears.
    EXPECT_FALSE(entries[2].data.contains("rId2"));
    EXPECT_EQ(entries[4].data, test::readFixture(QStringLiteral("docx/styles.xml")));
}

TEST(DocxGeneratorTest, EmptyDocumentHasOnlySectionProperties)
{
    const std::vector<test::ZipEntry> entries = test::readZip(kGenerator.generate(test::document({})));
    ASSERT_EQ(entries.size(), 5u);
    const QByteArray body = entries[3].data;
    // "<w:body>\n" is 9 characters, so sectPr must start right after it, with nothing in between.
    EXPECT_EQ(body.indexOf("<w:body>\n") + 9, body.indexOf("    <w:sectPr>"));
    EXPECT_FALSE(body.contains("<w:p>"));
}

TEST(DocxGeneratorTest, SameDocumentGivesSameBytesWithFixedEntryTimes)
{
    const QByteArray first = kGenerator.generate(goldenDocument());
    EXPECT_EQ(first, kGenerator.generate(goldenDocument()));
    for (const test::ZipEntry &entry : test::readZip(first)) {
        EXPECT_EQ(entry.dosTime, 0u) << entry.name.toStdString();
        // In the DOS date layout the day sits in the low five bits and the month above it, so this
        // is day 1 and month 1 with a year field of 0. The time is 0.
        EXPECT_EQ(entry.dosDate, (1u << 5) | 1u) << entry.name.toStdString();
    }
}

TEST(DocxGeneratorTest, DropsCharactersXmlForbids)
{
    // Control characters U+0001, U+000B and U+001F, the non-character U+FFFE and a lone high
    // surrogate must be dropped. The tab and the paired astral character must be kept.
    const QString text = QStringLiteral("a\u0001b\u000B\u001Fc\uFFFEd\tx") + QChar(0xD800) + QStringLiteral("y\U0001F600");
    const std::vector<test::ZipEntry> entries =
        test::readZip(kGenerator.generate(test::document({paragraph(S::normal, {plain(text)})})));
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_TRUE(isWellFormed(entries[3].data));
    EXPECT_TRUE(entries[3].data.contains(QStringLiteral("<w:t>abcd\txy\U0001F600</w:t>").toUtf8()));
}

// Runs of list items are not bold; a paragraph keeps its bold runs.
TEST(DocxGeneratorTest, ABulletIsPlainWhileAParagraphKeepsItsBold)
{
    const std::vector<test::ZipEntry> entries = test::readZip(
        kGenerator.generate(markdownToDocx(QStringLiteral("- **王磊**：上线很顺利\U0001F600\n**结论**：按计划推进\n"))));
    // Six entries, because the bullet brings in the numbering part.
    ASSERT_EQ(entries.size(), 6u);
    const QByteArray body = entries[3].data;
    // The bold name and the text after it come out as one plain run in the list item.
    EXPECT_TRUE(body.contains(QStringLiteral("<w:r><w:t>王磊：上线很顺利\U0001F600</w:t></w:r>").toUtf8()))
        << body.toStdString();
    EXPECT_FALSE(body.contains(QStringLiteral("<w:b/></w:rPr><w:t>王磊").toUtf8())) << body.toStdString();
    // The paragraph's bold run and the plain run after it stay separate, one per line with a
    // six-space indent.
    EXPECT_TRUE(body.contains(
        QStringLiteral("<w:r><w:rPr><w:b/></w:rPr><w:t>结论</w:t></w:r>\n      <w:r><w:t>：按计划推进</w:t></w:r>").toUtf8()))
        << body.toStdString();
}

struct RunCase {
    const char *name;
    DocxRun run;
    const char *line;
};

// Lets gtest show a failing case by its name instead of dumping the DocxRun bytes.
void PrintTo(const RunCase &c, std::ostream *os)
{
    *os << c.name;
}

class RunLineTest : public ::testing::TestWithParam<RunCase> {
};

TEST_P(RunLineTest, WritesOneLine)
{
    QString out;
    DocumentXml::writeRunContent(out, GetParam().run);
    EXPECT_EQ(out.toStdString(), GetParam().line);
}

// Cases: & is escaped; xml:space="preserve" is added only for a leading or trailing space; a line
// feed becomes <w:br/> between text elements, so a trailing one leaves an empty <w:t>; bold adds
// <w:rPr><w:b/>.
INSTANTIATE_TEST_SUITE_P(
    Runs, RunLineTest,
    ::testing::Values(RunCase{"escapes", plain(QStringLiteral("a & b")), "<w:r><w:t>a &amp; b</w:t></w:r>"},
                      RunCase{"leading_space", plain(QStringLiteral(" a")), "<w:r><w:t xml:space=\"preserve\"> a</w:t></w:r>"},
                      RunCase{"trailing_space", plain(QStringLiteral("a ")), "<w:r><w:t xml:space=\"preserve\">a </w:t></w:r>"},
                      RunCase{"inner_space", plain(QStringLiteral("a b")), "<w:r><w:t>a b</w:t></w:r>"},
                      RunCase{"line_feed", plain(QStringLiteral("x\ny")), "<w:r><w:t>x</w:t><w:br/><w:t>y</w:t></w:r>"},
                      RunCase{"ending_line_feed", plain(QStringLiteral("x\n")), "<w:r><w:t>x</w:t><w:br/><w:t></w:t></w:r>"},
                      RunCase{"empty", plain(QString()), "<w:r><w:t></w:t></w:r>"},
                      RunCase{"bold", bold(QStringLiteral("要点")), "<w:r><w:rPr><w:b/></w:rPr><w:t>要点</w:t></w:r>"}),
    [](const ::testing::TestParamInfo<RunCase> &caseInfo) { return std::string(caseInfo.param.name); });

// Writes one docx built from markdown into a fresh temporary directory before each test, and both
// external tools read that file.
class DocxFileCheckTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        const DocxDocument doc = markdownToDocx(QStringLiteral(
            "# Confera 会议纪要\n## 要点\n**结论**：按计划推进\n- 第一项\n1. 张三负责前端\n2. 李四负责后端\n普通段落 & <符号>\n"));
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(kGenerator.generate(doc));
    }

    QString path() const { return m_dir.filePath(QStringLiteral("note.docx")); }

    QTemporaryDir m_dir;
};

TEST_F(DocxFileCheckTest, UnzipFindsNoErrors)
{
    const test::ToolResult result = test::runTool(QStringLiteral("unzip"), {QStringLiteral("-t"), path()});
    // started is false when the tool cannot be run, and the test then fails with this message
    // instead of being skipped.
    ASSERT_TRUE(result.started) << "unzip is not installed";
    EXPECT_EQ(result.exitCode, 0) << result.standardOutput.toStdString();
}

TEST_F(DocxFileCheckTest, PythonDocxReadsParagraphsRunsAndStyles)
{
    // Prints, for each paragraph, its style name and a list of [text, bold] pairs for its runs, as
    // JSON.
    const QString script = QStringLiteral(
        "import json, sys, docx\n"
        "d = docx.Document(sys.argv[1])\n"
        "print(json.dumps([[p.style.name, [[r.text, bool(r.bold)] for r in p.runs]] for p in d.paragraphs]))\n");
    const test::ToolResult result =
        test::runTool(QStringLiteral(PAPERLOOM_SYSTEM_PYTHON), {QStringLiteral("-c"), script, path()});
    ASSERT_TRUE(result.started);
    ASSERT_EQ(result.exitCode, 0) << result.standardError.toStdString();
    const QJsonArray paragraphs = QJsonDocument::fromJson(result.standardOutput).array();
    // Headings, bullet and numbered items must come back under their Word style names. The & and <
    // that were escaped when written must read back as plain characters.
    const QJsonArray expected = QJsonDocument::fromJson(QStringLiteral(
        "[[\"Heading 1\", [[\"Confera 会议纪要\", false]]],"
        " [\"Heading 2\", [[\"要点\", false]]],"
        " [\"Normal\", [[\"结论\", true], [\"：按计划推进\", false]]],"
        " [\"List Bullet\", [[\"第一项\", false]]],"
        " [\"List Number\", [[\"张三负责前端\", false]]],"
        " [\"List Number\", [[\"李四负责后端\", false]]],"
        " [\"Normal\", [[\"普通段落 & <符号>\", false]]]]").toUtf8()).array();
    EXPECT_EQ(paragraphs, expected) << result.standardOutput.toStdString();
}

} // namespace
} // namespace paperloom
