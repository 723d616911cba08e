// The local hotword extraction: which phrases and tokens become hotwords,
// their weights, their order and the cap.

#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "hotwords/hotword_extraction.h"

namespace cfcore {

// Lets gtest print a mismatch as word/weight, for example 数据/4.
void PrintTo(const Hotword& hotword, std::ostream* os)
{
    *os << hotword.word << "/" << hotword.weight;
}

namespace {

// name becomes the test's name through the lambda passed to INSTANTIATE_TEST_SUITE_P below.
struct ExtractionCase {
    const char* name;
    std::string text;
    std::vector<Hotword> expected;
};

class HotwordExtractionTest : public testing::TestWithParam<ExtractionCase> {};

TEST_P(HotwordExtractionTest, FindsTheTermsOfTheText)
{
    EXPECT_EQ(extractHotwords(GetParam().text), GetParam().expected);
}

// In these rows the weight rises with the count. Chinese phrases need at least two occurrences
// (twice gives 3, three times gives 4). "数据" stays next to "数据看板" because it occurs more often.
// Latin tokens count once at weight 2, "KPI" and "kpi" count together under the first spelling,
// and "3.2" and "ok" are dropped. In weights_by_frequency, API (five times) gets 5, SDK (three
// times) 4 and SQL (twice) 3.
const ExtractionCase kCases[] = {
    {"empty", "", {}},
    {"longest_of_equally_frequent", "项目管理很重要。项目管理需要工具。", {{"项目管理", 3}}},
    {"shorter_and_more_frequent_stays", "数据看板上线。数据看板延期。数据很多。", {{"数据", 4}, {"数据看板", 3}}},
    {"once_is_not_enough", "客户端发布计划", {}},
    {"stop_phrases_and_function_words", "我们然后我们然后，这个这个，有没有有没有，一个一个，不会不会", {}},
    {"stop_phrases_separate_words", "我们的客户端我们的客户端", {{"客户端", 3}}},
    {"longer_than_six_leaves_no_pieces", "数据看板展示系统上线，数据看板展示系统延期", {}},
    {"invalid_utf8_separates", "产品\xff产品", {{"产品", 3}}},
    {"latin_tokens",
     "KPI 与 Q3 目标，GPT-4o 和 kpi，v2 版本，3.2 发布，ok",
     {{"KPI", 3}, {"Q3", 2}, {"GPT-4o", 2}, {"v2", 2}}},
    {"weights_by_frequency", "API SDK SQL API SDK SQL API SDK API API", {{"API", 5}, {"SDK", 4}, {"SQL", 3}}},
    {"chinese_and_latin_by_count_then_place",
     "灰度发布 Redis，灰度发布 Redis，灰度发布",
     {{"灰度发布", 4}, {"Redis", 3}}},
};

INSTANTIATE_TEST_SUITE_P(Cases, HotwordExtractionTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ExtractionCase>& row) { return row.param.name; });

// 周报 occurs three times and gets weight 4. T1 to T60 each occur once with weight 2. The cap keeps
// 周报 and then the earliest ties T1 onward. A second call on the same text has to give the
// identical list.
TEST(HotwordExtraction, KeepsTheFiftyMostFrequentInAStableOrder)
{
    std::string text = "周报 周报 周报 ";
    for (int i = 1; i <= 60; ++i)
        text += "T" + std::to_string(i) + " ";
    const std::vector<Hotword> hotwords = extractHotwords(text);
    ASSERT_EQ(hotwords.size(), kMaxExtractedHotwords);
    EXPECT_EQ(hotwords.front(), (Hotword{"周报", 4}));
    for (std::size_t i = 1; i < hotwords.size(); ++i)
        EXPECT_EQ(hotwords[i], (Hotword{"T" + std::to_string(i), 2})) << "first come first";
    EXPECT_EQ(extractHotwords(text), hotwords);
}

} // namespace
} // namespace cfcore
