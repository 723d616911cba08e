// The tokens the full-text index stores and the terms a question is
// searched by.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "chat/meeting_search.h"
#include "common/search_text.h"

namespace cfcore {
namespace {

// Checks the text search helpers against fixed examples. searchTokensOf turns a text into the
// space-separated tokens the full-text index stores, and searchTermsOf turns a question into the
// terms it is searched by. QuestionTerms scores how much of a question a passage covers,
// TermCounter counts a text's tokens per term, and searchExpression builds the query string. The
// counter test splits searchTokensOf's output itself, so the counter and the index tokenizer must
// keep agreeing token for token. The coverage test also requires QuestionTerms to pick the same
// terms as searchTermsOf.
struct TokensCase {
    const char* text;
    const char* tokens;
};

class SearchTokensTest : public testing::TestWithParam<TokensCase> {};

TEST_P(SearchTokensTest, IndexesBigramsSingleCharactersAndLowerCaseWords)
{
    EXPECT_EQ(searchTokensOf(GetParam().text), GetParam().tokens);
}

// For a run of Chinese characters the expected tokens are its bigrams in order and then each
// character alone, so 会议室 gives 会议 议室 and then 会 议 室, while a one-character run gives just itself.
// Latin letters and digits stay together as lower-cased words, as Q3预算OK splitting into q3, 预算 预
// 算, ok shows. Punctuation, full-width commas and query operators only separate. The "bad\xFF"
// "byte" literal is split in two because \xFF followed directly by b would be read as one longer
// hex escape.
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

// Terms are lower-cased and deduplicated, so 预算？预算！ yields one 预算 and ROADMAP 和 roadmap yields
// roadmap once. Punctuation alone yields no terms, and OR AND NOT become plain words rather than
// operators. A four-character run gives its three bigrams, while a run left with one character
// after function words are dropped, as 由谁发 leaves 发, is searched by that character.
INSTANTIATE_TEST_SUITE_P(
    Questions, SearchTermsTest,
    testing::Values(TermsCase{"饭", {"饭"}}, TermsCase{"预算报告", {"预算", "算报", "报告"}},
                    TermsCase{"预算？预算！", {"预算"}}, TermsCase{"ROADMAP 和 roadmap", {"roadmap"}},
                    TermsCase{"\"*()-^:", {}}, TermsCase{"OR AND NOT", {"or", "and", "not"}},
                    // Function words are no terms, nor are bigrams across them.
                    TermsCase{"系统测试由谁来负责？", {"系统", "统测", "测试", "负责"}},
                    TermsCase{"请问谁把文件发了吗", {"文件", "件发"}}, TermsCase{"由谁发", {"发"}},
                    TermsCase{"Who is the owner?", {"owner"}},
                    // A content word holding a function character stays whole.
                    TermsCase{"谁参与了评审", {"参与", "评审"}}, TermsCase{"未来的理由", {"未来", "理由"}},
                    // A question of question words only is searched by them.
                    TermsCase{"是什么？", {"是什", "什么"}}));

struct CoverageCase {
    const char* question;
    const char* passage;
    double coverage;
};

class QuestionCoverageTest : public testing::TestWithParam<CoverageCase> {};

TEST_P(QuestionCoverageTest, CountsTheContentOfTheBestCoveredClauseLeavingOutQuestionWords)
{
    // One QuestionTerms is built per question and can score any number of passages; the coverage
    // is a ratio, hence the 1e-9 tolerance.
    const QuestionTerms question(GetParam().question);
    EXPECT_NEAR(question.coverageOf(GetParam().passage), GetParam().coverage, 1e-9)
        << GetParam().question << " / " << GetParam().passage;
    EXPECT_EQ(question.terms(), searchTermsOf(GetParam().question));
}

// Coverage is the share of content characters of the best-covered clause: for 谁负责导出功能？ the content
// is 负责导出功能, six characters, and 导出的文件有点大 covers only 导出, giving 2/6. For 预算什么时候提交？ the question
// words leave 预算 and 提交, so a passage with only 预算 scores 2/4 = 0.5. In the two-question case the
// first clause holds eleven content characters, 预算报告 and 提交给财务部门, and the passage's bigrams cover
// all but 部门, giving 9/11. An empty passage scores 0.
INSTANTIATE_TEST_SUITE_P(
    Passages, QuestionCoverageTest,
    testing::Values(CoverageCase{"谁负责导出功能？", "导出功能由王芳负责", 1.0},
                    // One bigram of the question is not an answer.
                    CoverageCase{"谁负责导出功能？", "导出的文件有点大", 2.0 / 6},
                    CoverageCase{"预算什么时候提交？", "预算报告下周五提交给财务", 1.0},
                    CoverageCase{"预算什么时候提交？", "预算必须在月底前确认", 0.5},
                    CoverageCase{"量子计算什么时候上线？", "新版本下周上线", 2.0 / 6},
                    // Two questions in one: a passage answering one of them.
                    CoverageCase{"预算报告什么时候提交给财务部门，谁来负责跟进这件事？", "下周一之前提交预算报告给财务",
                                 9.0 / 11},
                    CoverageCase{"是什么？", "这是什么", 1.0}, CoverageCase{"What is the Roadmap?", "roadmap 评审", 1.0},
                    CoverageCase{"饭", "午饭吃什么", 1.0}, CoverageCase{"预算", "", 0.0},
                    // Function words and punctuation are how it is asked, not what.
                    CoverageCase{"谁负责系统测试", "| 系统测试 | 王磊 |", 4.0 / 6},
                    CoverageCase{"系统测试由谁负责", "| 系统测试 | 王磊 |", 4.0 / 6},
                    CoverageCase{"系统测试由谁来负责？", "| 系统测试 | 王磊 |", 4.0 / 6},
                    CoverageCase{"谁参与了系统测试", "参与人员：王磊", 2.0 / 6}));

TEST(QuestionTermsTest, TermsBeyondTheLimitCoverNothing)
{
    // Limited to one term, the question keeps 预算 alone; 预算 covers both of its characters and the
    // dropped 报告 adds nothing to the denominator, so the result is 1.0 rather than 0.5.
    const QuestionTerms question("预算报告", 1);
    EXPECT_EQ(question.terms(), std::vector<std::string>{"预算"});
    EXPECT_NEAR(question.coverageOf("预算"), 1.0, 1e-9) << "only the units the kept terms stand for count";
}

// The counter reads a text as the index does: for each term, as many as
// the text's index tokens equal to it, and as many tokens in all.
TEST(TermCounterTest, CountsWhatTheIndexTokensHold)
{
    const std::vector<std::string> terms{"预算", "算报", "饭", "roadmap", "q3", "\xF0\xA0\x80\x80\xF0\xA0\x80\x81",
                                         "\xF0\xA0\x80\x80"};
    const TermCounter counter(terms);
    for (const char* text : {"", "预算报告，预算", "午饭吃饭了吗", "Roadmap ROADMAP road map", "Q3预算OK",
                             "\xF0\xA0\x80\x80\xF0\xA0\x80\x81 \xF0\xA0\x80\x80", "bad\xFF" "预算", "预 算"}) {
        std::vector<std::uint32_t> counts;
        // count fills counts with one entry per term and returns how many tokens the text has in
        // all.
        const std::size_t length = counter.count(text, counts);
        const std::string tokens = searchTokensOf(text);
        std::vector<std::string> split;
        // Splits the tokens on single spaces. An empty text gives an empty token string, the loop
        // never runs, and the expected length is 0. For the last token find returns npos, min
        // clamps it to the size, and from moves past the end.
        for (std::size_t from = 0; from < tokens.size();) {
            const std::size_t end = std::min(tokens.find(' ', from), tokens.size());
            split.push_back(tokens.substr(from, end - from));
            from = end + 1;
        }
        EXPECT_EQ(length, split.size()) << text;
        ASSERT_EQ(counts.size(), terms.size());
        // The text 预 算, with a space, gives the tokens 预 and 算 but no 预算, so its count for 预算 must
        // be 0, as it is in the index.
        for (std::size_t t = 0; t < terms.size(); ++t)
            EXPECT_EQ(counts[t], std::count(split.begin(), split.end(), terms[t])) << text << " / " << terms[t];
    }
}

TEST(SearchExpressionTest, QuotesEveryTermAndMeetingToken)
{
    // Meeting tokens are lower-cased with the hyphen dropped (A-1 becomes a1) and carry a fixed
    // prefix, while question terms are quoted as given. Each group is joined by OR, and the two
    // groups are separated by a space. The literal is split after \xA7 so the following a is not
    // read into the hex escape.
    EXPECT_EQ(searchExpression({"A-1", "b2"}, {"预算", "or"}),
              "\"\xC2\xA7" "a1\" OR \"\xC2\xA7" "b2\" \"预算\" OR \"or\"");
}

} // namespace
} // namespace cfcore
