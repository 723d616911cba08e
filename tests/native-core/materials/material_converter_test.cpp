/*
 * Tests `convertMaterialFile`, which turns a local file into Markdown plus a `FileType`. It covers
 * plain text in several encodings, docx headings, lists with their numbering, tables and text
 * boxes, pptx slides, xlsx sheets with shared strings and date cells, PDF pages, and images read
 * by recognition. Each test builds its file in a fresh `TempFolder` with the docx, pptx, xlsx,
 * zip, PDF or image writers and compares the whole Markdown or the parts that matter. Refusals go
 * through `conversionError`, which catches the `CoreError` so the test can compare its wire code
 * and a message that names the file inside 「」. `formattedNumber` and `recognitionImage` are also
 * called directly, and `main` opens a `QGuiApplication` first because the drawn fixtures need
 * fonts.
 */
#include "materials/material_conversion.h"

#include <fstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <leptonica/allheaders.h>

#include "cfcore/generated/user_texts.h"
#include "common/core_error.h"
#include "materials/convert/conversion_failure.h"
#include "materials/convert/docx_numbering.h"
#include "materials/convert/recognition_image.h"
#include "support/backup_fixtures.h"
#include "support/drawn_material_fixtures.h"
#include "support/material_fixtures.h"

namespace cfcore {
namespace {

using test::TempFolder;
using testing::AllOf;
using testing::HasSubstr;
using testing::Not;

// The wire code for a document that cannot be converted; images use `kOcrFailed` below, even when
// the file is missing.
constexpr char kConvertFailed[] = "MATERIAL_CONVERT_FAILED";
constexpr char kOcrFailed[] = "OCR_FAILED";

// Binary mode, so bytes such as NUL and CR are written exactly.
void writeFile(const std::string& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary) << content;
}

// The coded error a conversion fails with.
CoreError conversionError(const std::string& path)
{
    try {
        convertMaterialFile(path);
    } catch (const CoreError& e) {
        return e;
    }
    // A conversion that succeeds records a failure and hands back an internal error with an empty
    // message, so the caller's checks on code and text also fail.
    ADD_FAILURE() << path << " was converted";
    return CoreError(CoreErrorCode::internalError, "");
}

class MaterialConverterTest : public testing::Test {
protected:
    // Each test gets a fresh `TempFolder`, so names such as "周会.docx" never clash between tests.
    std::string path(const std::string& name) const { return m_folder / name; }

    TempFolder m_folder;
};

struct TextCase {
    const char* name;
    const char* fileName;
    std::string bytes;
    std::string markdown;
    FileType fileType;
};

// Prints only the row's name, so a failure does not dump the raw bytes of the case.
void PrintTo(const TextCase& c, std::ostream* out)
{
    *out << c.name;
}

class TextMaterialTest : public MaterialConverterTest, public testing::WithParamInterface<TextCase> {};

TEST_P(TextMaterialTest, answersTheTextAsUtf8)
{
    const TextCase& c = GetParam();
    // The file type must come from the extension; the bytes decide only the encoding.
    writeFile(path(c.fileName), c.bytes);
    const ConvertedMaterial material = convertMaterialFile(path(c.fileName));
    EXPECT_EQ(material.markdown, c.markdown);
    EXPECT_EQ(material.fileType, c.fileType);
}

// The rows cover these cases. A UTF-8 byte order mark is dropped. A GB18030 four-byte sequence
// becomes a character outside the BMP. Big5 that also decodes as GB18030 must still be read as
// Big5. A UTF-16 byte order mark decides the encoding. An upper-case extension still counts as
// `md`. An empty `.txt` converts to empty Markdown rather than being refused.
INSTANTIATE_TEST_SUITE_P(
    Encodings, TextMaterialTest,
    testing::Values(
        TextCase{"utf8Markdown", "议程.md", "# 议程\n\n- 预算 | 人员\n", "# 议程\n\n- 预算 | 人员\n", FileType::md},
        TextCase{"utf8WithoutItsByteOrderMark", "notes.txt", "\xEF\xBB\xBF会议记录", "会议记录", FileType::txt},
        // "会议纪要：第三季度" in GB18030, with a four-byte sequence (U+20000 "𠀀").
        TextCase{"gb18030", "纪要.txt",
                 "\xBB\xE1\xD2\xE9\xBC\xCD\xD2\xAA\xA3\xBA\xB5\xDA\xC8\xFD\xBC\xBE\xB6\xC8\x95\x32\x82\x36",
                 "会议纪要：第三季度\xF0\xA0\x80\x80", FileType::txt},
        // "大家好，今天我們討論專案進度" in Big5, which reads as GB18030 too, as other characters.
        TextCase{"big5", "會議.txt",
                 "\xA4j\xAE" "a\xA6n\xA1" "A\xA4\xB5\xA4\xD1\xA7\xDA\xAD\xCC\xB0Q\xBD\xD7\xB1M\xAE\xD7\xB6i\xAB\xD7",
                 "大家好，今天我們討論專案進度", FileType::txt},
        TextCase{"utf16WithItsByteOrderMark", "u16.txt", std::string("\xFF\xFE\x1A\x4F\xAE\x8B\x0A\x00", 8),
                 "会议\n", FileType::txt},
        TextCase{"upperCaseExtension", "README.MD", "plain", "plain", FileType::md},
        TextCase{"empty", "empty.txt", "", "", FileType::txt}),
    [](const testing::TestParamInfo<TextCase>& row) { return std::string(row.param.name); });

TEST_F(MaterialConverterTest, docxHeadingsListsParagraphsAndTables)
{
    // A heading is known by a style's name ("heading 1" under id "1") or by its outline level
    // (level 2 gives `###`). A List Bullet style carries its own numbering reference, numId 3.
    const std::string styles =
        R"(<w:style w:type="paragraph" w:styleId="1"><w:name w:val="heading 1"/></w:style>)"
        R"(<w:style w:type="paragraph" w:styleId="a3"><w:name w:val="List Paragraph"/></w:style>)"
        R"(<w:style w:type="paragraph" w:styleId="ListBullet"><w:name w:val="List Bullet"/><w:pPr><w:numPr><w:numId w:val="3"/></w:numPr></w:pPr></w:style>)"
        R"(<w:style w:type="paragraph" w:styleId="Outline"><w:name w:val="mine"/><w:pPr><w:outlineLvl w:val="2"/></w:pPr></w:style>)";
    // Wraps one paragraph in a cell, adding `tcPr` only when properties are given, as the merged
    // cell needs.
    auto tableCell = [](const std::string& text, const std::string& properties = {}) {
        return "<w:tc>" + (properties.empty() ? std::string() : "<w:tcPr>" + properties + "</w:tcPr>") +
               test::docxParagraph(text) + "</w:tc>";
    };
    // `Heading2` is referenced with no style defined and still becomes `##`. Runs join, and a tab
    // becomes a space. No numbering part is written, so every numbered paragraph falls back to
    // "-", and level 1 is indented two spaces. `numId` 0 turns off the style's list. Deleted text
    // is dropped. The table's first row becomes its header, a `|` in a cell is escaped, and the
    // spanned cell is padded with an empty cell to keep two columns.
    const std::string body =
        test::docxParagraph("项目周会", R"(<w:pStyle w:val="1"/>)") +
        test::docxParagraph("背景", R"(<w:pStyle w:val="Heading2"/>)") +
        test::docxParagraph("细节", R"(<w:pStyle w:val="Outline"/>)") +
        R"(<w:p><w:r><w:t>本周</w:t></w:r><w:r><w:rPr><w:b/></w:rPr><w:t xml:space="preserve"> 目标</w:t></w:r><w:r><w:tab/><w:t>完成</w:t></w:r></w:p>)" +
        test::docxParagraph("第一项", R"(<w:pStyle w:val="a3"/><w:numPr><w:ilvl w:val="0"/><w:numId w:val="1"/></w:numPr>)") +
        test::docxParagraph("子项", R"(<w:numPr><w:ilvl w:val="1"/><w:numId w:val="1"/></w:numPr>)") +
        test::docxParagraph("不编号", R"(<w:pStyle w:val="ListBullet"/><w:numPr><w:numId w:val="0"/></w:numPr>)") +
        test::docxParagraph("样式编号", R"(<w:pStyle w:val="ListBullet"/>)") +
        R"(<w:p><w:r><w:t>删</w:t></w:r><w:del><w:r><w:delText>已删除</w:delText></w:r></w:del></w:p>)" +
        "<w:tbl><w:tr>" + tableCell("姓名") + tableCell("部门") + "</w:tr><w:tr>" +
        tableCell("张三") + tableCell("研发|测试") + "</w:tr><w:tr>" +
        tableCell("合并", R"(<w:gridSpan w:val="2"/>)") + "</w:tr></w:tbl>" + test::docxParagraph("结束");
    test::writeDocx(path("周会.docx"), body, styles);

    const ConvertedMaterial material = convertMaterialFile(path("周会.docx"));
    EXPECT_EQ(material.fileType, FileType::docx);
    EXPECT_EQ(material.markdown, "# 项目周会\n\n"
                                 "## 背景\n\n"
                                 "### 细节\n\n"
                                 "本周 目标 完成\n\n"
                                 "- 第一项\n"
                                 "  - 子项\n\n"
                                 "不编号\n\n"
                                 "- 样式编号\n\n"
                                 "删\n\n"
                                 "| 姓名 | 部门 |\n"
                                 "| --- | --- |\n"
                                 "| 张三 | 研发\\|测试 |\n"
                                 "| 合并 |  |\n\n"
                                 "结束");
}

// The text box appears in both the `Choice` and the `Fallback` branch of `AlternateContent` but
// must be read once. The inner table is flattened into its outer cell as text joined by spaces.
TEST_F(MaterialConverterTest, docxTextBoxesAreReadOnceAndNestedTablesGoIntoTheirCell)
{
    const std::string textBox =
        R"(<w:p><w:r><mc:AlternateContent xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006">)"
        R"(<mc:Choice Requires="wps"><w:drawing><w:txbxContent>)" +
        test::docxParagraph("文本框") +
        R"(</w:txbxContent></w:drawing></mc:Choice><mc:Fallback><w:pict><w:txbxContent>)" +
        test::docxParagraph("文本框") + R"(</w:txbxContent></w:pict></mc:Fallback></mc:AlternateContent></w:r></w:p>)";
    const std::string nested = "<w:tbl><w:tr><w:tc>" + test::docxParagraph("外") + "</w:tc><w:tc><w:tbl><w:tr><w:tc>" +
                               test::docxParagraph("内一") + "</w:tc><w:tc>" + test::docxParagraph("内二") +
                               "</w:tc></w:tr></w:tbl></w:tc></w:tr></w:tbl>";
    test::writeDocx(path("box.docx"), textBox + nested);
    EXPECT_EQ(convertMaterialFile(path("box.docx")).markdown, "文本框\n\n| 外 | 内一 内二 |\n| --- | --- |");
}

// A numbered list keeps the numbers the document shows, from its own
// numbering or its style's, counted in document order.
struct NumberingCase {
    // Holds the numbering part, the styles part and the body for one case, plus the Markdown the
    // list must turn into.
    const char* name;
    std::string numbering;
    std::string styles;
    std::string body;
    std::string markdown;
};

void PrintTo(const NumberingCase& c, std::ostream* out)
{
    *out << c.name;
}

class DocxNumberingTest : public MaterialConverterTest, public testing::WithParamInterface<NumberingCase> {};

TEST_P(DocxNumberingTest, keepsTheNumbersTheDocumentShows)
{
    const NumberingCase& c = GetParam();
    // Writes the case's numbering part beside its body and styles, so each row brings its own list
    // definitions.
    test::writeDocx(path("编号.docx"), c.body, c.styles, c.numbering);
    EXPECT_EQ(convertMaterialFile(path("编号.docx")).markdown, c.markdown);
}

// A paragraph in list `numId` at level `level`, the way most rows build their items.
std::string numbered(const std::string& text, int numId, int level = 0)
{
    return test::docxParagraph(text, test::docxNumbered(numId, level));
}

// Abstract list 1 with three levels: decimal "1.", lowerLetter "a)" and lowerRoman "(i)". In the
// first row, a deeper level starts over when a shallower item comes between (邮件 shows "a)" again),
// and each level indents two more spaces. In the third row, list 7 restarts through
// `startOverride`. List 8 has no override, so it counts on with list 1 and gives 3. List 9
// replaces level 0 with start 5 and the text "第%1步". The unnumbered 间隔 separates the blocks with
// blank lines.
const std::string kOutline = test::docxNumbering(
    1, {test::docxLevel("decimal", "%1."), test::docxLevel("lowerLetter", "%2)"), test::docxLevel("lowerRoman", "(%3)")});

// The second row covers start values (III, then 3.2 shown as decimal by `isLgl`), `suff` nothing
// (no space after 九、) and 26 then 27 as Z and AA. In the fourth, numbering is inherited through
// `basedOn` (Steps from StepsBase, SubSteps adding level 1), a style based on itself ends the
// walk, and a numbered heading becomes "# 第一章". In the fifth, `numStyleLink` reaches abstract 7's
// levels. The last shows that bullets and an undefined list show "-", that table cells count on
// after the table, that `pPrChange`'s old numbering is ignored, and that format none shows
// nothing.
INSTANTIATE_TEST_SUITE_P(
    Lists, DocxNumberingTest,
    testing::Values(
        NumberingCase{"levelsCountAndDeeperOnesRestart", kOutline, {},
                      numbered("确认上线时间", 1) + numbered("准备发布说明", 1) + numbered("中文版", 1, 1) +
                          numbered("英文版", 1, 1) + numbered("审校", 1, 2) + numbered("通知客户", 1) +
                          numbered("邮件", 1, 1),
                      "1. 确认上线时间\n2. 准备发布说明\n  a) 中文版\n  b) 英文版\n    (i) 审校\n3. 通知客户\n  a) 邮件"},
        NumberingCase{"multiLevelTextStartAndFormats",
                      test::docxNumbering(2, {test::docxLevel("upperRoman", "%1.", 3),
                                              test::docxLevel("decimal", "%1.%2", 2) + "<w:isLgl/>"}) +
                          test::docxNumbering(3, {test::docxLevel("chineseCounting", "%1、", 9) + R"(<w:suff w:val="nothing"/>)"}) +
                          test::docxNumbering(4, {test::docxLevel("decimalEnclosedCircle", "%1")}) +
                          test::docxNumbering(5, {test::docxLevel("upperLetter", "(%1)", 26)}),
                      {},
                      numbered("背景", 2) + numbered("目标", 2, 1) + numbered("范围", 2, 1) + numbered("议程", 3) +
                          numbered("分工", 3) + numbered("甲", 4) + numbered("乙", 4) + numbered("附录", 5) +
                          numbered("索引", 5),
                      "III. 背景\n  3.2 目标\n  3.3 范围\n九、议程\n十、分工\n① 甲\n② 乙\n(Z) 附录\n(AA) 索引"},
        // A list that restarts is a list of its own; one that does not
        // counts on with the lists of its definition.
        NumberingCase{"startOverrideRestartsAndOtherListsCountOn",
                      kOutline + R"(<w:num w:numId="7"><w:abstractNumId w:val="1"/><w:lvlOverride w:ilvl="0"><w:startOverride w:val="1"/></w:lvlOverride></w:num>)"
                                 R"(<w:num w:numId="8"><w:abstractNumId w:val="1"/></w:num>)"
                                 R"(<w:num w:numId="9"><w:abstractNumId w:val="1"/><w:lvlOverride w:ilvl="0"><w:lvl w:ilvl="0">)" +
                          test::docxLevel("decimal", "第%1步", 5) + "</w:lvl></w:lvlOverride></w:num>",
                      {},
                      numbered("一", 1) + numbered("二", 1) + test::docxParagraph("间隔") + numbered("重新", 7) +
                          numbered("接着", 8) + numbered("自定", 9),
                      "1. 一\n2. 二\n\n间隔\n\n1. 重新\n3. 接着\n第5步 自定"},
        NumberingCase{"styleNumberingThroughItsBasedOnChain",
                      test::docxNumbering(3, {test::docxLevel("decimal", "%1."), test::docxLevel("decimal", "%1.%2.")}) +
                          test::docxNumbering(5, {test::docxLevel("chineseCounting", "第%1章") + R"(<w:suff w:val="space"/>)"}),
                      R"(<w:style w:type="paragraph" w:styleId="StepsBase"><w:name w:val="steps base"/><w:pPr><w:numPr><w:numId w:val="3"/></w:numPr></w:pPr></w:style>)"
                      R"(<w:style w:type="paragraph" w:styleId="Steps"><w:name w:val="steps"/><w:basedOn w:val="StepsBase"/></w:style>)"
                      R"(<w:style w:type="paragraph" w:styleId="SubSteps"><w:name w:val="sub steps"/><w:basedOn w:val="Steps"/><w:pPr><w:numPr><w:ilvl w:val="1"/></w:numPr></w:pPr></w:style>)"
                      R"(<w:style w:type="paragraph" w:styleId="Loop"><w:name w:val="loop"/><w:basedOn w:val="Loop"/></w:style>)"
                      R"(<w:style w:type="paragraph" w:styleId="Chapter"><w:name w:val="heading 1"/><w:pPr><w:numPr><w:numId w:val="5"/></w:numPr></w:pPr></w:style>)",
                      test::docxParagraph("总则", R"(<w:pStyle w:val="Chapter"/>)") +
                          test::docxParagraph("登记", R"(<w:pStyle w:val="Steps"/>)") +
                          test::docxParagraph("核对", R"(<w:pStyle w:val="SubSteps"/>)") +
                          test::docxParagraph("归档", R"(<w:pStyle w:val="Steps"/>)") +
                          test::docxParagraph("不编号", R"(<w:pStyle w:val="Steps"/><w:numPr><w:numId w:val="0"/></w:numPr>)") +
                          test::docxParagraph("循环", R"(<w:pStyle w:val="Loop"/>)"),
                      "# 第一章 总则\n\n1. 登记\n  1.1. 核对\n2. 归档\n\n不编号\n\n循环"},
        NumberingCase{"listTakingItsLevelsFromANumberingStyle",
                      R"(<w:abstractNum w:abstractNumId="6"><w:numStyleLink w:val="Outline"/></w:abstractNum>)"
                      R"(<w:abstractNum w:abstractNumId="7"><w:styleLink w:val="Outline"/><w:lvl w:ilvl="0">)" +
                          test::docxLevel("decimal", "%1)") +
                          R"(</w:lvl></w:abstractNum><w:num w:numId="6"><w:abstractNumId w:val="6"/></w:num>)",
                      {}, numbered("甲", 6) + numbered("乙", 6), "1) 甲\n2) 乙"},
        NumberingCase{"bulletsUndefinedListsTablesAndLevelsThatShowNothing",
                      test::docxNumbering(1, {test::docxLevel("bullet", "\xEF\x82\xB7")}) +
                          test::docxNumbering(2, {test::docxLevel("decimal", "%1.")}) +
                          test::docxNumbering(3, {test::docxLevel("none", "")}),
                      {},
                      numbered("圆点", 1) + numbered("未定义", 42) + "<w:tbl><w:tr><w:tc>" + numbered("系统测试", 2) +
                          "</w:tc><w:tc>" + test::docxParagraph("王磊") + "</w:tc></w:tr><w:tr><w:tc>" +
                          numbered("接口联调", 2) + "</w:tc><w:tc>" + test::docxParagraph("李娜") + "</w:tc></w:tr></w:tbl>" +
                          // Numbered now; the tracked change keeps its bullet of before.
                          test::docxParagraph("改过", test::docxNumbered(2) + R"(<w:pPrChange w:id="1" w:author="a"><w:pPr>)" +
                                                          test::docxNumbered(1) + "</w:pPr></w:pPrChange>") +
                          numbered("无号", 3),
                      "- 圆点\n- 未定义\n\n| 1. 系统测试 | 王磊 |\n| --- | --- |\n| 2. 接口联调 | 李娜 |\n\n3. 改过\n\n无号"}),
    [](const testing::TestParamInfo<NumberingCase>& row) { return std::string(row.param.name); });

struct NumberCase {
    std::int64_t value;
    const char* format;
    const char* text;
};

// Each row also shows a fallback. Roman numerals stop at 3999, so 4000 stays decimal. Letters give
// 27 as "aa" and 0 as "0". Circled digits over 20 become plain digits. `none` gives nothing, and
// an unknown format gives decimal. Chinese counting drops the leading 一 in 10 and 12 and writes 零
// for a skipped place in 105 and 2030; `ideographDigital` writes 10 digit by digit.
TEST(WordNumberFormatTest, showsEachValueAsItsFormatDoes)
{
    for (const NumberCase& c : {NumberCase{7, "decimal", "7"}, NumberCase{7, "decimalZero", "07"},
                                NumberCase{4, "lowerRoman", "iv"}, NumberCase{1994, "upperRoman", "MCMXCIV"},
                                NumberCase{4000, "upperRoman", "4000"}, NumberCase{27, "lowerLetter", "aa"},
                                NumberCase{0, "lowerLetter", "0"}, NumberCase{10, "chineseCounting", "十"},
                                NumberCase{12, "chineseCounting", "十二"}, NumberCase{20, "chineseCounting", "二十"},
                                NumberCase{105, "chineseCounting", "一百零五"},
                                NumberCase{2030, "chineseCountingThousand", "二千零三十"},
                                NumberCase{10, "ideographDigital", "一〇"}, NumberCase{2, "ideographTraditional", "乙"},
                                NumberCase{12, "ideographZodiac", "亥"}, NumberCase{3, "decimalEnclosedCircle", "③"},
                                NumberCase{21, "decimalEnclosedCircle", "21"}, NumberCase{12, "decimalFullWidth", "１２"},
                                NumberCase{2, "ordinal", "2nd"}, NumberCase{12, "ordinal", "12th"},
                                NumberCase{5, "none", ""}, NumberCase{5, "someNewFormat", "5"}})
        EXPECT_EQ(convert::formattedNumber(c.value, c.format), c.text) << c.value << " " << c.format;
}

// Of 558 numbered items of a long document, each keeps its number.
TEST_F(MaterialConverterTest, docxLongNumberedListKeepsEveryNumber)
{
    // Each item uses list 1 at level 0, so numbers must run from 1 to 558 with no item falling
    // back to a bullet.
    std::string body;
    for (int i = 1; i <= 558; ++i)
        body += numbered("第 " + std::to_string(i) + " 项", 1);
    test::writeDocx(path("长.docx"), body, {}, kOutline);
    const std::string markdown = convertMaterialFile(path("长.docx")).markdown;
    EXPECT_THAT(markdown, testing::StartsWith("1. 第 1 项\n2. 第 2 项\n"));
    EXPECT_THAT(markdown, testing::EndsWith("\n558. 第 558 项"));
    EXPECT_THAT(markdown, Not(HasSubstr("- ")));
}

TEST_F(MaterialConverterTest, pptxSlidesInShowOrderUnderTheirTitles)
{
    // A slide table lives in a `graphicFrame`; its first row becomes the Markdown header.
    const std::string table =
        R"(<p:graphicFrame><a:graphic><a:graphicData><a:tbl><a:tr><a:tc><a:txBody><a:p><a:r><a:t>指标</a:t></a:r></a:p></a:txBody></a:tc>)"
        R"(<a:tc><a:txBody><a:p><a:r><a:t>数值</a:t></a:r></a:p></a:txBody></a:tc></a:tr>)"
        R"(<a:tr><a:tc><a:txBody><a:p><a:r><a:t>收入</a:t></a:r></a:p></a:txBody></a:tc>)"
        R"(<a:tc><a:txBody><a:p><a:r><a:t>120</a:t></a:r></a:p></a:txBody></a:tc></a:tr></a:tbl></a:graphicData></a:graphic></p:graphicFrame>)";
    // On slide 1, `ctrTitle` gives the heading and `subTitle` gives body text. Slide 2 writes its
    // title after the body, yet the heading comes first, and the `sldNum` placeholder is dropped.
    // Slide 3 has no title, so its heading is made from its position, 幻灯片 3.
    test::writePptx(path("汇报.pptx"),
                    {test::pptxShape("ctrTitle", {"季度汇报"}) + test::pptxShape("subTitle", {"市场部"}),
                     test::pptxShape("body", {"增长 20%", "成本下降"}) + test::pptxShape("title", {"业绩"}) +
                         test::pptxShape("sldNum", {"2"}),
                     test::pptxShape("", {"只有文本框"}) + table});

    const ConvertedMaterial material = convertMaterialFile(path("汇报.pptx"));
    EXPECT_EQ(material.fileType, FileType::pptx);
    EXPECT_EQ(material.markdown, "## 季度汇报\n\n市场部\n\n"
                                 "## 业绩\n\n增长 20%\n\n成本下降\n\n"
                                 "## 幻灯片 3\n\n只有文本框\n\n| 指标 | 数值 |\n| --- | --- |\n| 收入 | 120 |");
}

TEST_F(MaterialConverterTest, xlsxSheetsAsTablesWithSharedStringsResolved)
{
    // The `t="s"` values index the shared strings passed below, and index 99 is past all four; the
    // expectation has no row for it. Other cell types must also show as expected: the number
    // 1200.5 stays as written, boolean 1 becomes TRUE, the inline string drops its `rPh` reading,
    // and the `str` formula shows its cached value with the pipe escaped. Column A and row 4 are
    // empty in every row, and neither appears; C5 has no value and shows as an empty cell.
    const std::string budget =
        R"(<row r="2"><c r="B2" t="s"><v>0</v></c><c r="C2" t="s"><v>1</v></c><c r="D2" t="s"><v>2</v></c></row>)"
        R"(<row r="3"><c r="B3" t="s"><v>3</v></c><c r="C3"><v>1200.5</v></c><c r="D3" t="b"><v>1</v></c></row>)"
        R"(<row r="5"><c r="B5" t="inlineStr"><is><t>差旅</t><rPh><t>チャ</t></rPh></is></c>)"
        R"(<c r="D5" t="str"><f>A1</f><v>a|b</v></c></row>)"
        R"(<row r="6"><c r="B6" t="s"><v>99</v></c></row>)";
    // The empty sheet keeps its heading and has no table. The third sheet's cells have no `r`
    // reference and are placed in order.
    test::writeXlsx(path("预算.xlsx"), {{"预算表", budget}, {"空表", ""}, {"第三", R"(<row><c><v>1</v></c><c><v>2</v></c></row>)"}},
                    {"项目", "金额", "已批", "设备"});

    const ConvertedMaterial material = convertMaterialFile(path("预算.xlsx"));
    EXPECT_EQ(material.fileType, FileType::xlsx);
    EXPECT_EQ(material.markdown, "## 预算表\n\n"
                                 "| 项目 | 金额 | 已批 |\n"
                                 "| --- | --- | --- |\n"
                                 "| 设备 | 1200.5 | TRUE |\n"
                                 "| 差旅 |  | a\\|b |\n\n"
                                 "## 空表\n\n"
                                 "## 第三\n\n"
                                 "| 1 | 2 |\n| --- | --- |");
}

// A cell formatted as a date holds a serial day number; what a reader of
// the meeting's material wants is the date it shows.
TEST_F(MaterialConverterTest, xlsxCellsWithADateFormatAreIsoDates)
{
    // A cell's `s` picks an `xf` by index. 0 is General. 1, 2 and 3 use the built-in ids 14, 22
    // and 20 (date, date-time and time). 4 and 7 are custom date codes, one with quoted literal
    // text and one with a locale prefix. 5 is an elapsed `[h]:mm` duration, and 6 is a number
    // whose `d` is quoted, which makes it no date.
    const std::string styles =
        R"(<numFmts count="4"><numFmt numFmtId="164" formatCode="yyyy&quot;年&quot;m&quot;月&quot;d&quot;日&quot;"/>)"
        R"(<numFmt numFmtId="165" formatCode="[h]:mm"/><numFmt numFmtId="166" formatCode="0.00&quot;d&quot;"/>)"
        R"(<numFmt numFmtId="167" formatCode="[$-409]mmm\-yy;@"/></numFmts>)"
        R"(<cellXfs count="8"><xf numFmtId="0"/><xf numFmtId="14"/><xf numFmtId="22"/><xf numFmtId="20"/>)"
        R"(<xf numFmtId="164"/><xf numFmtId="165"/><xf numFmtId="166"/><xf numFmtId="167"/></cellXfs>)";
    struct Case {
        const char* style;
        const char* value;
        const char* shown;
    };
    // Serial 46096 is 2026-03-15, and .604166… of a day is 14.5 hours, so 14:30:00. The 1900
    // system counts a 29 February 1900, so 59, 60 and 61 show 02-28, 02-29 and 03-01.
    const Case cases[] = {
        {"1", "46096", "2026-03-15"},
        {"2", "46096.604166666664", "2026-03-15T14:30:00"},
        {"3", "0.6041666666666666", "14:30:00"},
        {"4", "46096", "2026-03-15"},
        {"7", "46096", "2026-03-15"},
        {"1", "59", "1900-02-28"},
        {"1", "60", "1900-02-29"},
        {"1", "61", "1900-03-01"},
        // A duration, a plain number format, no style or an unknown one,
        // and what no date can be stay as they are.
        {"5", "1.5", "1.5"},
        {"6", "46096", "46096"},
        {"0", "46096", "46096"},
        {"9", "46096", "46096"},
        {"1", "-3", "-3"},
        {"1", "1e9", "1e9"},
    };
    std::string rows;
    for (const Case& c : cases)
        rows += std::string("<row><c s=\"") + c.style + "\"><v>" + c.value + "</v></c></row>";
    // A shared string under a date style stays text.
    rows += R"(<row><c s="1" t="s"><v>0</v></c></row>)";
    test::writeXlsx(path("日程.xlsx"), {{"日程", rows}}, {"待定"}, styles);

    std::string expected = "## 日程\n\n";
    // Only the first row is followed by the separator, because the first row of a sheet is its
    // header.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        expected += std::string("| ") + cases[i].shown + " |\n";
        if (i == 0)
            expected += "| --- |\n";
    }
    expected += "| 待定 |";
    EXPECT_EQ(convertMaterialFile(path("日程.xlsx")).markdown, expected);

    // The last argument marks the 1904 date system: 44634 + 1462 = 46096, so the same date must
    // show.
    test::writeXlsx(path("1904.xlsx"), {{"日程", R"(<row><c s="1"><v>44634</v></c></row>)"}}, {}, styles, true);
    EXPECT_EQ(convertMaterialFile(path("1904.xlsx")).markdown, "## 日程\n\n| 2026-03-15 |\n| --- |");
}

TEST_F(MaterialConverterTest, pdfPageByPage)
{
    // Page 2 has no text, so it gets no heading, while page 3 keeps its own number.
    test::writePdf(path("报告.pdf"), {"第一季度 销售报告\nRevenue grew", "", "结论：继续投入"});
    const ConvertedMaterial material = convertMaterialFile(path("报告.pdf"));
    EXPECT_EQ(material.fileType, FileType::pdf);
    EXPECT_THAT(material.markdown, AllOf(HasSubstr("## 第 1 页\n\n第一季度 销售报告\nRevenue grew"),
                                         Not(HasSubstr("第 2 页")), HasSubstr("## 第 3 页\n\n结论：继续投入")));
}

class ImageMaterialTest : public MaterialConverterTest, public testing::WithParamInterface<const char*> {};

TEST_P(ImageMaterialTest, textIsRecognisedInChineseAndEnglish)
{
    const std::string image = path(std::string("白板.") + GetParam());
    // The same two lines of Chinese and English, written in each format, must be recognised
    // whatever the encoder.
    test::writeTextImage(image, "会议纪要测试\nBudget 2026");
    const ConvertedMaterial material = convertMaterialFile(image);
    EXPECT_EQ(material.fileType, FileType::image);
    EXPECT_THAT(material.markdown, AllOf(HasSubstr("会议纪要测试"), HasSubstr("Budget 2026")));
}

INSTANTIATE_TEST_SUITE_P(Formats, ImageMaterialTest, testing::Values("png", "jpg", "bmp"));

// A page of text drawn large on a 4000 × 3000 image, which is more than
// recognition reads.
void writeLargeTextImage(const std::string& path, QImage::Format format, bool transparent)
{
    // At 4000 × 3000, or 12 million pixels, the image is over `kRecognitionPixels`. The 60-pixel
    // text must stay readable after scaling down.
    QImage image(4000, 3000, format);
    image.fill(transparent ? Qt::transparent : Qt::white);
    QPainter painter(&image);
    QFont font("Noto Sans CJK SC");
    font.setPixelSize(60);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(200, 800, QStringLiteral("会议纪要测试"));
    painter.drawText(200, 1600, QStringLiteral("Budget 2026"));
    painter.end();
    // `ASSERT_TRUE` in a void function only leaves this function; the test goes on and fails when
    // it reads the file.
    ASSERT_TRUE(image.save(QString::fromStdString(path)));
}

struct LargeImageCase {
    const char* name;
    const char* fileName;
    QImage::Format format;
    bool transparent;
};

void PrintTo(const LargeImageCase& c, std::ostream* out)
{
    *out << c.name;
}

class LargeImageTest : public MaterialConverterTest, public testing::WithParamInterface<LargeImageCase> {};

// Decoded smaller on the way and scaled to what recognition reads, so a
// large image costs no more memory than that, and is read all the same;
// transparency counts as the white page it is shown on.
TEST_P(LargeImageTest, isScaledDownForRecognitionAndStillRead)
{
    const LargeImageCase& c = GetParam();
    const std::string image = path(c.fileName);
    writeLargeTextImage(image, c.format, c.transparent);
    std::ifstream in(image, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};

    // The caller owns the returned `Pix` and frees it with `pixDestroy` below.
    Pix* prepared = convert::recognitionImage(bytes);
    ASSERT_NE(prepared, nullptr);
    // Recognition gets one 8-bit grey image whatever the source format, with transparent pixels
    // shown as white.
    EXPECT_EQ(pixGetDepth(prepared), 8);
    EXPECT_LE(static_cast<std::size_t>(pixGetWidth(prepared)) * static_cast<std::size_t>(pixGetHeight(prepared)),
              convert::kRecognitionPixels);
    // The 4000-pixel width may shrink only as far as the pixel budget requires; at least 2000 must
    // remain.
    EXPECT_GE(pixGetWidth(prepared), 2000) << "not scaled further than recognition needs";
    pixDestroy(&prepared);

    EXPECT_THAT(convertMaterialFile(image).markdown, AllOf(HasSubstr("会议纪要测试"), HasSubstr("Budget 2026")));
}

INSTANTIATE_TEST_SUITE_P(Images, LargeImageTest,
                         testing::Values(LargeImageCase{"colourPng", "large.png", QImage::Format_RGB32, false},
                                         LargeImageCase{"greyPng", "grey.png", QImage::Format_Grayscale8, false},
                                         LargeImageCase{"transparentPng", "clear.png", QImage::Format_ARGB32, true},
                                         LargeImageCase{"jpeg", "large.jpg", QImage::Format_RGB32, false}),
                         [](const testing::TestParamInfo<LargeImageCase>& row) { return std::string(row.param.name); });

// What would take more memory to decode than recognition may use is
// refused before it is decoded.
TEST_F(MaterialConverterTest, anImageThatCannotBeDecodedSmallerIsRefusedWhenItsDecodeIsTooLarge)
{
    const std::string image = path("scan.tif");
    // 5000 × 4000 at 32 bits, as a ZIP-compressed TIFF. The file is small, but its decode is 20
    // million pixels, and the message must give those dimensions.
    Pix* scan = pixCreate(5000, 4000, 32);
    pixSetAll(scan);
    ASSERT_EQ(pixWrite(image.c_str(), scan, IFF_TIFF_ZIP), 0);
    pixDestroy(&scan);
    const CoreError error = conversionError(image);
    EXPECT_EQ(error.wireCode(), kOcrFailed);
    EXPECT_THAT(error.what(), HasSubstr("图片尺寸过大（5000×4000）"));
}

// Text beyond what a material may hold stops the reading there.
TEST_F(MaterialConverterTest, aDocumentWhoseTextPassesTheLimitIsRefused)
{
    // Adds 2000-character paragraphs while the count written is at most `kMaxMarkdownBytes`, so
    // there are floor(L/2000)+1 of them for a limit L, and their text alone exceeds L.
    std::string body;
    const std::string paragraph = test::docxParagraph(std::string(2000, 'x'));
    for (std::size_t written = 0; written <= convert::kMaxMarkdownBytes; written += 2000)
        body += paragraph;
    test::writeDocx(path("long.docx"), body);
    const CoreError error = conversionError(path("long.docx"));
    EXPECT_THAT(error.what(), HasSubstr("转换后的文字超过 2 MB"));
}

// Part names are matched without regard to case, as Office does. A slide
// list that names one missing part over and over once walked every entry
// of the package for each mention, which a file of many entries turned
// into hours.
TEST_F(MaterialConverterTest, aPresentationAskingForAMissingPartOverAndOverIsReadAtOnce)
{
    const std::string ns = R"(xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" )"
                           R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" )"
                           R"(xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main")";
    // The 100,000 ids all lead to slides/gone.xml, which is not in the package, and they must be
    // skipped. The real relationship targets slides/slide1.xml while the entry is named
    // Slide1.xml. With 30,000 filler entries, checking every entry for each mention would be about
    // 3 × 10⁹ comparisons.
    std::string ids;
    for (int i = 0; i < 100'000; ++i)
        ids += R"(<p:sldId id="256" r:id="rIdGone"/>)";
    ids += R"(<p:sldId id="257" r:id="rIdReal"/>)";
    test::ZipEntries entries = {
        {"ppt/presentation.xml", "<p:presentation " + ns + "><p:sldIdLst>" + ids + "</p:sldIdLst></p:presentation>"},
        {"ppt/_rels/presentation.xml.rels",
         R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
         R"(<Relationship Id="rIdGone" Type="slide" Target="slides/gone.xml"/>)"
         R"(<Relationship Id="rIdReal" Type="slide" Target="slides/slide1.xml"/></Relationships>)"},
        {"ppt/slides/Slide1.xml", "<p:sld " + ns + "><p:cSld><p:spTree>" + test::pptxShape("title", {"季度回顾"}) +
                                      "</p:spTree></p:cSld></p:sld>"}};
    for (int i = 0; i < 30'000; ++i)
        entries.emplace_back("ppt/media/filler" + std::to_string(i) + ".bin", "");
    test::writeZip(path("many.pptx"), entries);
    EXPECT_THAT(convertMaterialFile(path("many.pptx")).markdown, HasSubstr("## 季度回顾"));
}

// The reason is a substring of the message, and `code` is the expected wire code.
struct RefusalCase {
    const char* name;
    const char* fileName;
    // Makes what is at the path.
    std::function<void(const std::string&)> make;
    const char* code;
    const char* reason;
};

void PrintTo(const RefusalCase& c, std::ostream* out)
{
    *out << c.name;
}

class MaterialRefusalTest : public MaterialConverterTest, public testing::WithParamInterface<RefusalCase> {};

TEST_P(MaterialRefusalTest, failsWithTheFileAndTheReason)
{
    const RefusalCase& c = GetParam();
    const std::string target = path(c.fileName);
    // A null `make` leaves nothing at the path, as the "missing" rows need.
    if (c.make)
        c.make(target);
    const CoreError error = conversionError(target);
    EXPECT_EQ(error.wireCode(), c.code);
    // Every refusal must name the file in 「」 as given and include its reason.
    EXPECT_THAT(error.what(), AllOf(HasSubstr(std::string("「") + c.fileName + "」"), HasSubstr(c.reason)));
}

// An OLE compound-file header, which old .doc/.xls/.ppt files begin with. The same bytes under a
// .docx name are refused with a message about a password.
const std::string kOleHeader("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1\0\0\0\0", 12);

// `ftruncate` extends the file without writing data, so a file over the size limit costs almost no
// disk space and no time.
void makeSparse(const std::string& path, off_t size)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, size), 0);
    ::close(fd);
}

// A file is refused by its size alone: over 50 MB for documents and over 20 MB for images, each
// one byte over here. A path is also refused for being missing, a folder, a FIFO or a link to a
// folder. Image refusals, even a missing .jpg, carry `kOcrFailed`. A package with no text is
// refused rather than giving an empty material.
INSTANTIATE_TEST_SUITE_P(
    Files, MaterialRefusalTest,
    testing::Values(
        RefusalCase{"binaryDoc", "旧.doc", [](const std::string& p) { writeFile(p, kOleHeader); }, kConvertFailed,
                    "旧版 Office 格式（.doc）"},
        RefusalCase{"binaryXls", "old.xls", [](const std::string& p) { writeFile(p, kOleHeader); }, kConvertFailed,
                    ".xlsx"},
        RefusalCase{"binaryPpt", "old.ppt", [](const std::string& p) { writeFile(p, kOleHeader); }, kConvertFailed,
                    ".pptx"},
        RefusalCase{"passwordProtectedDocx", "locked.docx", [](const std::string& p) { writeFile(p, kOleHeader); },
                    kConvertFailed, "密码"},
        RefusalCase{"docxThatIsNoZip", "fake.docx", [](const std::string& p) { writeFile(p, "not a zip"); },
                    kConvertFailed, "不是有效的 Word 文档"},
        RefusalCase{"xlsxThatIsNoZip", "fake.xlsx", [](const std::string& p) { writeFile(p, "not a zip"); },
                    kConvertFailed, "不是有效的 Excel 工作簿"},
        RefusalCase{"pptxWithoutItsPresentation", "empty.pptx",
                    [](const std::string& p) {
                        // A valid ZIP that lacks ppt/presentation.xml; the message must name the
                        // missing part.
                        test::writeZip(p, {{"other.xml", "<a/>"}});
                    },
                    kConvertFailed, "不是有效的 PowerPoint 演示文稿（缺少 ppt/presentation.xml）"},
        // Bodies without text fail as an empty PDF does, rather than giving
        // the meeting an empty material.
        RefusalCase{
            "docxWithoutText", "blank.docx",
            [](const std::string& p) { test::writeDocx(p, test::docxParagraph("  ") + test::docxParagraph("")); },
            kConvertFailed, "Word 文档中没有可提取的文字"},
        RefusalCase{"pptxWithoutText", "blank.pptx",
                    [](const std::string& p) {
                        // The first slide is empty and the second holds only a space, so no slide
                        // gives any text.
                        test::writePptx(p, {"", test::pptxShape("body", {" "})});
                    },
                    kConvertFailed, "PowerPoint 演示文稿中没有可提取的文字"},
        RefusalCase{"xlsxWithoutCells", "blank.xlsx",
                    [](const std::string& p) {
                        // One sheet has no rows and the other an empty row, so there is no cell to
                        // show.
                        test::writeXlsx(p, {{"表一", ""}, {"表二", "<row/>"}}, {});
                    },
                    kConvertFailed, "Excel 工作簿中没有可提取的文字"},
        RefusalCase{"zipWithoutItsDocument", "empty.docx",
                    [](const std::string& p) {
                        // A ZIP named .docx without word/document.xml; the message names that
                        // part.
                        test::writeZip(p, {{"other.xml", "<a/>"}});
                    },
                    kConvertFailed, "word/document.xml"},
        RefusalCase{"malformedXml", "broken.pptx",
                    [](const std::string& p) {
                        // The part is there, but its XML ends mid-tag.
                        test::writeZip(p, {{"ppt/presentation.xml", "<p:presentation><"}});
                    },
                    kConvertFailed, "已损坏"},
        RefusalCase{"zipBomb", "bomb.docx",
                    [](const std::string& p) {
                        // 101 MiB (101 × 2²⁰ bytes) of spaces compresses to very little, so the
                        // limit must be on the size after decompression, not on the file's size.
                        test::writeZip(p, {{"word/document.xml", std::string(101u << 20, ' ')}});
                    },
                    kConvertFailed, "解压后过大"},
        RefusalCase{"packageOfTooManyParts", "parts.docx",
                    [](const std::string& p) {
                        test::ZipEntries entries = {
                            {"word/document.xml", "<w:document><w:body>" + test::docxParagraph("正文") +
                                                      "</w:body></w:document>"}};
                        // `kMaxPackageEntries` filler entries plus the document make one entry
                        // over the limit, even though the document itself is valid.
                        for (std::size_t i = 0; i < convert::kMaxPackageEntries; ++i)
                            entries.emplace_back("x/" + std::to_string(i), "");
                        test::writeZip(p, entries);
                    },
                    kConvertFailed, "部件过多"},
        RefusalCase{"pdfWithoutText", "scan.pdf",
                    [](const std::string& p) {
                        // Two pages with no text, as a scan without a text layer would have.
                        test::writePdf(p, {"", ""});
                    },
                    kConvertFailed, "没有可提取的文字"},
        RefusalCase{"damagedPdf", "bad.pdf", [](const std::string& p) { writeFile(p, "%PDF-1.4\ngarbage"); },
                    kConvertFailed, "PDF"},
        RefusalCase{"binaryText", "bin.txt", [](const std::string& p) { writeFile(p, std::string("ab\0cd", 5)); },
                    kConvertFailed, "不是文本"},
        RefusalCase{"unsupportedType", "tool.exe", [](const std::string& p) { writeFile(p, "MZ"); }, kConvertFailed,
                    "不支持的文件类型（.exe）"},
        RefusalCase{"noExtension", "Makefile", [](const std::string& p) { writeFile(p, "all:"); }, kConvertFailed,
                    "没有扩展名"},
        RefusalCase{"folder", "资料.docx", [](const std::string& p) { ::mkdir(p.c_str(), 0700); }, kConvertFailed,
                    "文件夹"},
        RefusalCase{"missing", "missing.pdf", nullptr, kConvertFailed, "文件不存在"},
        RefusalCase{"missingImage", "missing.jpg", nullptr, kOcrFailed, "文件不存在"},
        RefusalCase{"fifo", "pipe.txt", [](const std::string& p) { ::mkfifo(p.c_str(), 0600); }, kConvertFailed,
                    "不是普通文件"},
        RefusalCase{"symlinkToAFolder", "link.md",
                    [](const std::string& p) { ASSERT_EQ(::symlink("/tmp", p.c_str()), 0); }, kConvertFailed, "文件夹"},
        RefusalCase{"documentTooLarge", "huge.pdf", [](const std::string& p) { makeSparse(p, (50 << 20) + 1); },
                    kConvertFailed, "文件过大（超过 50 MB）"},
        RefusalCase{"imageTooLarge", "huge.png", [](const std::string& p) { makeSparse(p, (20 << 20) + 1); },
                    kOcrFailed, "文件过大（超过 20 MB）"},
        RefusalCase{"damagedImage", "broken.png", [](const std::string& p) { writeFile(p, "\x89PNG\r\n\x1A\nxx"); },
                    kOcrFailed, "无法读取图片"},
        RefusalCase{"imageWithoutText", "blank.png", [](const std::string& p) { test::writeTextImage(p, " "); },
                    kOcrFailed, "没有识别到文字"}),
    [](const testing::TestParamInfo<RefusalCase>& row) { return std::string(row.param.name); });

// A reason both sides declare comes alone: the client puts it behind the
// file's name as it stands.
TEST_F(MaterialConverterTest, aTextWhoseEncodingCannotBeToldIsRefusedWithTheDeclaredReason)
{
    // Bytes that are not UTF-8 and that the detector cannot name.
    writeFile(path("latin.txt"), "caf\xE9\xFF");
    const CoreError error = conversionError(path("latin.txt"));
    EXPECT_EQ(error.wireCode(), kConvertFailed);
    // This message is exactly the declared text, with no file name added, unlike the other
    // refusals.
    EXPECT_STREQ(error.what(), user_texts::textEncodingUnknown);
}

TEST_F(MaterialConverterTest, onlyLocalAbsolutePathsAreRead)
{
    for (const std::string& given : {std::string("https://example.com/a.pdf"), std::string("relative/a.txt"),
                                     std::string("file:///etc/hostname.txt"), std::string()}) {
        SCOPED_TRACE(given);
        const CoreError error = conversionError(given);
        EXPECT_EQ(error.wireCode(), kConvertFailed);
        EXPECT_THAT(error.what(), HasSubstr("只能转换本机上的文件"));
    }
}

TEST_F(MaterialConverterTest, symlinkToARegularFileIsFollowed)
{
    writeFile(path("real.txt"), "内容");
    ASSERT_EQ(::symlink(path("real.txt").c_str(), path("alias.md").c_str()), 0);
    // The link is followed for the content, while the file type comes from the link's own
    // extension, `md`, not the target's `txt`.
    const ConvertedMaterial material = convertMaterialFile(path("alias.md"));
    EXPECT_EQ(material.markdown, "内容");
    EXPECT_EQ(material.fileType, FileType::md);
}

} // namespace
} // namespace cfcore

// The `QGuiApplication` is created before gtest and lives through every test, so `QFont` and
// `QPainter` in the fixtures have fonts to use.
int main(int argc, char** argv)
{
    // Fonts for the drawn fixtures.
    QGuiApplication app(argc, argv);
    testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
