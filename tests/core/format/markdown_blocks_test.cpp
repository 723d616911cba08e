/*
 * Table-tests splitMarkdownBlocks, which cuts markdown text at blank lines so that each block
 * renders on its own as it would inside the whole text. It returns no value when the text has to
 * be rendered whole. Each case carries a name, which the lambda at the end of the instantiation
 * also uses as the gtest parameter name.
 */
#include "core/format/markdown_blocks.h"

#include <optional>
#include <ostream>

#include <gtest/gtest.h>

#include <QStringList>

namespace cf {
namespace {

// blocks distinguishes two outcomes: an empty list means the text holds no blocks at all (empty or
// blank-only), while nullopt means no split is offered.
struct BlocksCase {
    const char* name;
    const char16_t* text;
    // None: the text is to be read whole.
    std::optional<QStringList> blocks;
};

void PrintTo(const BlocksCase& c, std::ostream* out)
{
    *out << c.name;
}

class MarkdownBlocksTest : public testing::TestWithParam<BlocksCase> {};

TEST_P(MarkdownBlocksTest, SplitsWhereEachBlockReadsAloneAsInTheWhole)
{
    EXPECT_EQ(splitMarkdownBlocks(QString::fromUtf16(GetParam().text)), GetParam().blocks);
}

// Builds the expected list from UTF-16 literals so the non-ASCII sample text reaches QString
// unchanged.
QStringList blocks(std::initializer_list<const char16_t*> texts)
{
    QStringList list;
    for (const char16_t* text : texts)
        list << QString::fromUtf16(text);
    return list;
}

// Blocks lose the blank lines around them and the trailing newline. Fenced code (``` or ~~~, where
// only a matching fence closes), indented continuations and list items keep their inner blank
// lines. An unclosed fence runs to the end of the text, a rule joins what follows it, and with
// \r\n line ends each block keeps its trailing \r. The nullopt cases are texts where a split could
// change how a part reads, such as a reference definition in a later block that an earlier one
// uses.
INSTANTIATE_TEST_SUITE_P(
    Cases, MarkdownBlocksTest,
    testing::Values(BlocksCase{"paragraphs", u"一\n\n\n二\n", blocks({u"一", u"二"})},
                    BlocksCase{"nothing", u"", QStringList()}, BlocksCase{"blankOnly", u"\n \t\n", QStringList()},
                    BlocksCase{"headingTableAndQuote", u"# 题\n\n| a |\n|---|\n| 1 |\n\n> 引\n",
                               blocks({u"# 题", u"| a |\n|---|\n| 1 |", u"> 引"})},
                    BlocksCase{"blankLinesInsideAFence", u"```\n一\n\n二\n```\n\n后\n",
                               blocks({u"```\n一\n\n二\n```", u"后"})},
                    BlocksCase{"aTildeFenceHoldingBackticks", u"段\n\n~~~\n```\n\n码\n~~~\n\n后\n",
                               blocks({u"段", u"~~~\n```\n\n码\n~~~", u"后"})},
                    BlocksCase{"anOpenFenceRunsToTheEnd", u"段\n\n```\n码\n\n\n", blocks({u"段", u"```\n码\n\n\n"})},
                    BlocksCase{"anIndentedLineContinues", u"- 项\n\n  续\n\n段\n", blocks({u"- 项\n\n  续", u"段"})},
                    BlocksCase{"aListGoesOnAfterABlankLine", u"- 甲\n\n- 乙\n\n段\n", blocks({u"- 甲\n\n- 乙", u"段"})},
                    BlocksCase{"aRuleTakesWhatFollows", u"段\n\n---\n\n| a |\n", blocks({u"段", u"---\n\n| a |"})},
                    BlocksCase{"windowsLineEnds", u"一\r\n\r\n二\r\n", blocks({u"一\r", u"二\r"})},
                    BlocksCase{"aFormFeedLineIsText", u"段\n\f\n后\n", blocks({u"段\n\f\n后"})},
                    BlocksCase{"aReferenceDefinition", u"见 [甲]\n\n[甲]: https://example.com\n", std::nullopt},
                    BlocksCase{"anEmptyListItem", u"段\n\n-\n\n后\n", std::nullopt},
                    BlocksCase{"anEmptyTask", u"- [ ]\n\n段\n", std::nullopt},
                    BlocksCase{"aListItemOpeningWithAList", u"- - 甲\n", std::nullopt},
                    BlocksCase{"aListItemOpeningWithAHeading", u"- # 甲\n", std::nullopt},
                    BlocksCase{"aListItemOpeningWithAQuote", u"- > 甲\n", std::nullopt},
                    BlocksCase{"aListItemOpeningWithAFence", u"- ```\n  码\n  ```\n", std::nullopt},
                    BlocksCase{"aRuleFirst", u"---\n\n段\n", std::nullopt},
                    BlocksCase{"aFirstFenceOpeningWithABlankLine", u"```\n\n码\n```\n", std::nullopt},
                    BlocksCase{"aCarriageReturnAlone", u"一\r二\n", std::nullopt},
                    BlocksCase{"aFenceRightUnderATableRow", u"| a |\n|---|\n行\n```\n码\n```\n", std::nullopt}),
    [](const testing::TestParamInfo<BlocksCase>& param) { return std::string(param.param.name); });

} // namespace
} // namespace cf
