// materialConvert through the core: a new material id per conversion, the
// code of a refusal, and the worker left free while a file is converted.

#include <fstream>
#include <string>

#include <gmock/gmock.h>

#include "cfcore/generated/core_types_wire.h"
#include "cfcore/generated/user_texts.h"
#include "common/text_limits.h"
#include "common/uuid.h"
#include "core_areas.h"
#include "support/backup_fixtures.h"
#include "support/core_calls.h"
#include "support/material_fixtures.h"

namespace cfcore {
namespace {

using test::Reply;
using testing::HasSubstr;

class MaterialConvertHandlerTest : public testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_FALSE(test::openFreshCore("material-convert").empty()); }

    static Reply convert(const std::string& path)
    {
        return test::call<MaterialConvertResult>([&](Core& core, Call<MaterialConvertResult> c) {
            core.materials.materialConvert(std::move(c), {0, path});
        });
    }

    test::TempFolder m_folder;
};

TEST_F(MaterialConvertHandlerTest, eachConversionAnswersTheMarkdownUnderANewMaterialId)
{
    std::ofstream(m_folder / "议程.md") << "# 议程\n";
    const auto first = convert(m_folder / "议程.md").value<MaterialConvertResult>();
    const auto second = convert(m_folder / "议程.md").value<MaterialConvertResult>();
    EXPECT_EQ(first.markdownText, "# 议程\n");
    EXPECT_EQ(first.fileType, FileType::md);
    EXPECT_TRUE(isUuidV4(first.materialId)) << first.materialId;
    EXPECT_TRUE(isUuidV4(second.materialId)) << second.materialId;
    EXPECT_NE(first.materialId, second.materialId);
}

TEST_F(MaterialConvertHandlerTest, aRefusedFileAnswersItsCodeAndReason)
{
    std::ofstream(m_folder / "旧.doc") << "\xD0\xCF\x11\xE0";
    const auto [code, message] = convert(m_folder / "旧.doc").error();
    EXPECT_EQ(code, "MATERIAL_CONVERT_FAILED");
    EXPECT_THAT(message, HasSubstr("「旧.doc」"));
}

// Resaving the file is what helps, not trying again: the reason is answered
// as the declared text it is, which the client shows behind the file's name.
TEST_F(MaterialConvertHandlerTest, aTextWhoseEncodingCannotBeToldAnswersTheDeclaredReason)
{
    // "你好" in GBK: too few bytes for the detector to name an encoding.
    std::ofstream(m_folder / "x.txt") << "\xC4\xE3\xBA\xC3";
    const auto [code, message] = convert(m_folder / "x.txt").error();
    EXPECT_EQ(code, "MATERIAL_CONVERT_FAILED");
    EXPECT_EQ(message, user_texts::textEncodingUnknown);
}

// A file whose text is more than a form may store is refused when it is
// added, not later when the form is saved with it.
TEST_F(MaterialConvertHandlerTest, aTextLongerThanAMaterialMayHoldIsRefusedAtOnce)
{
    std::ofstream(m_folder / "全书.txt") << std::string(kMaxMaterialMarkdownBytes + 1, 'a');
    const auto [code, message] = convert(m_folder / "全书.txt").error();
    EXPECT_EQ(code, "CONTENT_TOO_LONG");
    EXPECT_EQ(message, "转换后的文字超过 2 MB，请拆分文件后再添加");

    std::ofstream(m_folder / "半本.txt") << std::string(kMaxMaterialMarkdownBytes, 'a');
    EXPECT_EQ(convert(m_folder / "半本.txt").value<MaterialConvertResult>().markdownText.size(), kMaxMaterialMarkdownBytes);
}

TEST_F(MaterialConvertHandlerTest, anInjectedFailureAnswersInPlaceOfTheConversion)
{
    std::ofstream(m_folder / "a.txt") << "text";
    test::onWorker([] { Core::instance().context.injectedFaults().failNext("materialConvert", 1, "INTERNAL_ERROR"); });
    EXPECT_EQ(convert(m_folder / "a.txt").error().first, "INTERNAL_ERROR");
    EXPECT_EQ(convert(m_folder / "a.txt").value<MaterialConvertResult>().markdownText, "text");
}

TEST_F(MaterialConvertHandlerTest, theWorkerIsFreeWhileAFileIsConverted)
{
    std::string body;
    for (int i = 0; i < 4000; ++i)
        body += test::docxParagraph("第 " + std::to_string(i) + " 段：项目进度按计划推进，预算与人员安排另见附表。");
    const std::string document = m_folder / "进度.docx";
    test::writeDocx(document, body);
    const std::int64_t port = test::openPort();
    bool answeredBeforeTheHandlerReturned = true;
    test::onWorker([&] {
        Core::instance().materials.materialConvert(Call<MaterialConvertResult>(port), {0, document});
        answeredBeforeTheHandlerReturned = !test::messagesOf(port).empty();
    });
    EXPECT_FALSE(answeredBeforeTheHandlerReturned);
    ASSERT_TRUE(test::waitFor([port] { return !test::messagesOf(port).empty(); }));
    const Reply reply{test::messagesOf(port).front().bytes};
    EXPECT_THAT(reply.value<MaterialConvertResult>().markdownText, HasSubstr("第 3999 段：项目进度"));
}

} // namespace
} // namespace cfcore
