// The tokens the full-text index stores and the terms a question is
// searched by.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "chat/meeting_search.h"
#include "common/search_text.h"

namespace cfcore {
namespace {

struct TokensCase {
    const char* text;
    const char* tokens;
};

class SearchTokensTest : public testing::TestWithParam<TokensCase> {};

TEST_P(SearchTokensTest, IndexesBigramsSingleCharactersAndLowerCaseWords)
{
    EXPECT_EQ(searchTokensOf(GetParam().text), GetParam().tokens);
}

INSTANTIATE_TEST_SUITE_P(Texts, SearchTokensTest,
                         testing::Values(TokensCase{"", ""}, TokensCase{"会", "会"},
                                         TokensCase{"会议室", "会议 议室 会 议 室"},
                                         TokensCase{"Q3预算OK", "q3 预算 预 算 ok"},
                                         TokensCase{"Hello, World!", "hello world"},
                                         TokensCase{"预算，审批", "预算 预 算 审批 审 批"},
                                         TokensCase{"Café déjà", "café déjà"},
                                         // Query syntax is only separators to the index.
                                         TokensCase{"\"a\" OR b* -c NEAR/2 (d)", "a or b c near 2 d"},
                                         TokensCase{"\xC2\xA7x \xF0\xA0\x80\x80\xF0\xA0\x80\x81",
                                                    "x \xF0\xA0\x80\x80\xF0\xA0\x80\x81 \xF0\xA0\x80\x80 "
                                                    "\xF0\xA0\x80\x81"},
                                         TokensCase{"bad\xFF" "byte", "bad byte"}));

struct TermsCase {
    const char* question;
    std::vector<std::string> terms;
};

class SearchTermsTest : public testing::TestWithParam<TermsCase> {};

TEST_P(SearchTermsTest, SearchesBigramsOrTheSingleCharacterOfAOneCharacterRun)
{
    EXPECT_EQ(searchTermsOf(GetParam().question), GetParam().terms);
}

INSTANTIATE_TEST_SUITE_P(
    Questions, SearchTermsTest,
    testing::Values(TermsCase{"饭", {"饭"}}, TermsCase{"预算报告", {"预算", "算报", "报告"}},
                    TermsCase{"预算？预算！", {"预算"}}, TermsCase{"ROADMAP 和 roadmap", {"roadmap", "和"}},
                    TermsCase{"\"*()-^:", {}}, TermsCase{"OR AND NOT", {"or", "and", "not"}}));

TEST(SearchExpressionTest, QuotesEveryTermAndMeetingToken)
{
    EXPECT_EQ(searchExpression({"A-1", "b2"}, {"预算", "or"}),
              "\"\xC2\xA7" "a1\" OR \"\xC2\xA7" "b2\" \"预算\" OR \"or\"");
}

} // namespace
} // namespace cfcore
