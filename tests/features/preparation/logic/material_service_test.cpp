/*
 * Tests MaterialService::convertAll against a mocked materials port. Each path goes to the port's
 * materialConvert. Successes collect in batch.added and failures in batch.failures, each list in
 * input order, and every failure message starts with the file's name. Parameterised rows pin how
 * an ApiError code and the core's message turn into the text the user reads. Further tests check
 * the summary wording and that an optional predicate stops the batch once it returns false.
 */
#include "features/preparation/logic/material_service.h"

#include <memory>
#include <stdexcept>

#include <gmock/gmock.h>

#include "core/ready_tasks.h"
#include "native/api_error.h"
#include "native/generated/mock_materials_port.h"
#include "support/run_task.h"

namespace cf {
namespace {

using ::testing::_;

// Builds a result whose markdown text is "# " plus the id, so a test can tell which file an added
// entry came from; the file type is always docx.
MaterialConvertResult converted(const QString& id)
{
    return MaterialConvertResult{id, QStringLiteral("# ") + id, FileType::docx};
}

TEST(MaterialServiceTest, ABatchListsWhatWasAddedAndWhatFailedInTheirOrder)
{
    const auto port = std::make_shared<testing::NiceMock<MockMaterialsPort>>();
    // The outcome is chosen by path suffix. Paths ending in bad.pdf fail with a typed ApiError,
    // and paths ending in odd.png fail with a plain std::runtime_error. Every other path succeeds,
    // with its id set to the last '/'-separated section, so "/d/a.docx" gives "a.docx".
    ON_CALL(*port, materialConvert(_)).WillByDefault([](const QString& path) -> QCoro::Task<MaterialConvertResult> {
        if (path.endsWith(QStringLiteral("bad.pdf")))
            return test::failing<MaterialConvertResult>(
                ApiError(QStringLiteral("MATERIAL_PARSE_FAILED"), QStringLiteral("无法解析")));
        if (path.endsWith(QStringLiteral("odd.png")))
            return test::failing<MaterialConvertResult>(std::runtime_error("boom"));
        return test::ready(converted(path.section(QLatin1Char('/'), -1)));
    });
    const MaterialService service(port);
    // Successes and both kinds of failure are interleaved, so the test checks that order is kept
    // within each list. The third path uses backslashes, so its id keeps the whole path and its
    // expected name "c.docx" must come from the service's own reading of the path.
    const MaterialBatch batch = test::runTask(service.convertAll(
        {QStringLiteral("/d/a.docx"), QStringLiteral("/d/bad.pdf"), QStringLiteral("C:\\d\\c.docx"),
         QStringLiteral("/d/odd.png")}));

    // ASSERT rather than EXPECT, so at(1) is never reached on a shorter list.
    ASSERT_EQ(batch.added.size(), 2);
    EXPECT_EQ(batch.added.at(0).fileName, QStringLiteral("a.docx"));
    EXPECT_EQ(batch.added.at(1).fileName, QStringLiteral("c.docx")) << "either separator ends the folder";
    EXPECT_EQ(batch.added.at(0).markdownText, QStringLiteral("# a.docx"));
    ASSERT_EQ(batch.failures.size(), 2);
    // Only the prefix (name plus full-width colon) is pinned here; the text after it depends on
    // the code mapping tested by MaterialFailureTest.
    EXPECT_TRUE(batch.failures.at(0).message.startsWith(QStringLiteral("bad.pdf：")));
    // An exception that is not an ApiError gets a fixed generic text after an ASCII colon and
    // space; "boom" never reaches the user.
    EXPECT_EQ(batch.failures.at(1).message, QStringLiteral("odd.png: 材料转换失败"));
    // The summary counts additions and then, in parentheses, failures: 2 and 2 here.
    EXPECT_EQ(batch.summary(), QStringLiteral("已添加 2 个材料（2 个失败）"));
}

// One row: a name used as the test's suffix, the ApiError code and core message the port throws,
// and the exact text expected on the card.
struct FailureCase {
    const char* name;
    const char* code;
    const char* coreMessage;
    const char* shown;
};

class MaterialFailureTest : public testing::TestWithParam<FailureCase> {};

// The card shows the file's name and the fixed text of the error's code,
// whatever reason the core words for a file it cannot read, unless that
// reason is one both sides declare.
TEST_P(MaterialFailureTest, TheUserReadsTheFileAndTheTextOfTheCode)
{
    const FailureCase& c = GetParam();
    const auto port = std::make_shared<testing::NiceMock<MockMaterialsPort>>();
    // Capturing the row by reference holds because GetParam's value outlives this test body; every
    // call fails the same way whatever the path.
    ON_CALL(*port, materialConvert(_)).WillByDefault([&c](const QString&) {
        return test::failing<MaterialConvertResult>(
            ApiError(QString::fromUtf8(c.code), QString::fromUtf8(c.coreMessage)));
    });
    const MaterialService service(port);
    // A single file with a non-ASCII name, so every expected text starts with "报告.pdf".
    const MaterialBatch batch = test::runTask(service.convertAll({QStringLiteral("/d/报告.pdf")}));
    ASSERT_EQ(batch.failures.size(), 1);
    EXPECT_EQ(batch.failures.first().message, QString::fromUtf8(c.shown));
}

INSTANTIATE_TEST_SUITE_P(
    Codes, MaterialFailureTest,
    testing::Values(
        FailureCase{"lockedPdf", "MATERIAL_CONVERT_FAILED", "无法转换「报告.pdf」：PDF 受密码保护，无法读取",
                    "报告.pdf：材料转换失败，已跳过该文件，可重传"},
        FailureCase{"unreadableImage", "OCR_FAILED", "无法转换「报告.pdf」：图片中没有识别到文字",
                    "报告.pdf：图片识别失败，已跳过该文件，可重传"},
        FailureCase{"noReasonGiven", "MATERIAL_CONVERT_FAILED", " ", "报告.pdf：材料转换失败，已跳过该文件，可重传"},
        FailureCase{"declaredReason", "MATERIAL_CONVERT_FAILED", "无法确定文本编码，请将文件另存为 UTF-8 编码后重试",
                    "报告.pdf：无法确定文本编码，请将文件另存为 UTF-8 编码后重试"},
        FailureCase{"tooLong", "CONTENT_TOO_LONG", "转换后的文字超过 2 MB，请拆分文件后再添加",
                    "报告.pdf：转换后的文字超过 2 MB，请拆分文件后再添加"},
        FailureCase{"internal", "INTERNAL_ERROR", "sqlite says no", "报告.pdf：出现未知错误，请重试"}),
    [](const testing::TestParamInfo<FailureCase>& row) { return std::string(row.param.name); });

TEST(MaterialServiceTest, TheSummarySaysOnlyWhatWasAdded)
{
    MaterialBatch batch;
    // A batch with only failures, or nothing at all, gives an empty summary.
    EXPECT_EQ(batch.summary(), QString()) << "failures alone speak for themselves";
    batch.added.append(PreMeetingMaterialInput{});
    EXPECT_EQ(batch.summary(), QStringLiteral("已添加 1 个材料"));
}

TEST(MaterialServiceTest, ABatchStopsOnceNobodyWaitsForIt)
{
    // StrictMock with one expected call for a.docx: a call for b.docx would fail the test, which
    // is how stopping is proven.
    const auto port = std::make_shared<testing::StrictMock<MockMaterialsPort>>();
    bool wanted = true;
    // The flag is cleared during the first conversion, so the predicate already returns false
    // before the second path is taken.
    EXPECT_CALL(*port, materialConvert(QStringLiteral("/d/a.docx"))).WillOnce([&wanted](const QString&) {
        wanted = false;
        return test::ready(converted(QStringLiteral("a")));
    });
    const MaterialService service(port);
    const MaterialBatch batch = test::runTask(
        service.convertAll({QStringLiteral("/d/a.docx"), QStringLiteral("/d/b.docx")}, [&] { return wanted; }));
    EXPECT_EQ(batch.added.size(), 1);
    // A file skipped because nobody waits is recorded neither as added nor as failed.
    EXPECT_TRUE(batch.failures.isEmpty());
}

} // namespace
} // namespace cf
