// The five hotword functions: the edge cases of each as tables, and the
// log line of a work term too long for the phrase table.

#include "features/terms/logic/hotword_assembly.h"

#include <optional>
#include <ostream>

#include <gmock/gmock.h>

#include "core/log_capture.h"

namespace cf {
namespace {

using testing::ElementsAre;

// Decodes UTF-8 literals, so Chinese text compares equal to QString values.
QString u(const char* text)
{
    return QString::fromUtf8(text);
}

// Builds a QList of UTF-8 strings, keeping order and duplicates.
QList<QString> words(std::initializer_list<const char*> texts)
{
    QList<QString> out;
    for (const char* text : texts)
        out.push_back(u(text));
    return out;
}

Hotword hw(const char* word, int weight)
{
    return Hotword{u(word), weight};
}

// Only the markdown varies; the id, the file name and the md type are fixed.
PreMeetingMaterialInput material(const char* markdown)
{
    return PreMeetingMaterialInput{QStringLiteral("id"), QStringLiteral("a.md"), FileType::md, u(markdown)};
}

TEST(MergeMaterialsMd, JoinsTheNonEmptyTextsWithABlankLineUntrimmed)
{
    // Nothing, or only empty texts, merge to an empty string.
    EXPECT_EQ(mergeMaterialsMd({}), QString());
    EXPECT_EQ(mergeMaterialsMd({material("")}), QString());
    // The empty material adds no extra break, and the spaces around the last text stay.
    EXPECT_EQ(mergeMaterialsMd({material("# 甲"), material(""), material(" 乙 ")}), u("# 甲\n\n 乙 "));
    EXPECT_EQ(mergeMaterialsMd({material(" ")}), u(" ")) << "white space is not dropped";
}

TEST(ParticipantNamesOf, TrimsDropsEmptyKeepsOrderAndDuplicates)
{
    // No list and an empty list both give no names.
    EXPECT_TRUE(participantNamesOf(std::nullopt).isEmpty());
    EXPECT_TRUE(participantNamesOf(QList<Participant>{}).isEmpty());
    // A blank name is dropped even when the entry has a role; the others are trimmed, and the
    // repeated name keeps both places.
    const QList<Participant> people{{u(" 张三 "), std::nullopt}, {u("  "), u("主持")}, {u("李四"), std::nullopt},
                                    {u("张三"), std::nullopt}};
    EXPECT_EQ(participantNamesOf(people), words({"张三", "李四", "张三"}));
}

// One row: the text parts, the expected joined text, and the code-point count of the extractable
// part.
struct TextCase {
    const char* name;
    HotwordTextParts parts;
    const char* text;
    int extractable;
};

void PrintTo(const TextCase& c, std::ostream* out)
{
    *out << c.name;
}

class HotwordTextTest : public testing::TestWithParam<TextCase> {};

TEST_P(HotwordTextTest, BuildsTheTextAndCountsTheExtractablePart)
{
    const TextCase& c = GetParam();
    EXPECT_EQ(buildHotwordText(c.parts), u(c.text));
    // Only the title, agenda and materials are passed to the count; terms and names are left out.
    EXPECT_EQ(hotwordExtractableRunes(c.parts.title, c.parts.agenda, c.parts.materialsMd), c.extractable);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HotwordTextTest,
    testing::Values(
        TextCase{"all_empty", {}, "", 0},
        TextCase{"empty_strings_are_dropped", {u(""), u(""), {}, {}, u("")}, "", 0},
        TextCase{"title_and_terms", {u("周会"), std::nullopt, words({"AI", "KPI"}), {}, std::nullopt},
                 "周会\n【术语】\nAI\nKPI", 2},
        TextCase{"title_and_agenda_count_the_break", {u("周会"), u("讨论"), {}, {}, std::nullopt}, "周会\n讨论", 5},
        TextCase{"every_part_in_order",
                 {u("标题"), u("议程"), words({" 术语 "}), words({"张三", "李四"}), u("材料")},
                 "标题\n议程\n【术语】\n 术语 \n【参会人】\n张三\n李四\n材料", 8},
        TextCase{"names_and_terms_do_not_count", {std::nullopt, std::nullopt, words({"KPI"}), words({"张三"}), {}},
                 "【术语】\nKPI\n【参会人】\n张三", 0},
        TextCase{"a_surrogate_pair_counts_once", {u("𠀀𠀀"), std::nullopt, {}, {}, u("a")}, "𠀀𠀀\na", 4}),
    [](const testing::TestParamInfo<TextCase>& row) { return std::string(row.param.name); });

// One assembly row: the names, the terms and the whole hotword list expected in order.
struct AssembleCase {
    const char* name;
    QList<QString> names;
    QList<QString> terms;
    QList<Hotword> expected;
};

void PrintTo(const AssembleCase& c, std::ostream* out)
{
    *out << c.name;
}

class AssembleTest : public testing::TestWithParam<AssembleCase> {};

TEST_P(AssembleTest, GivesNamesWithTheirPartsThenTerms)
{
    const AssembleCase& c = GetParam();
    EXPECT_EQ(assembleDeterministicHotwords(c.names, c.terms), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AssembleTest,
    testing::Values(
        AssembleCase{"compound_surname_single_surname_short_given_and_latin",
                     words({"欧阳娜娜", "王小明", "张三", "Li"}),
                     {},
                     {hw("欧阳娜娜", 3), hw("欧阳", 3), hw("娜娜", 3), hw("王小明", 3), hw("小明", 3), hw("张三", 3),
                      hw("Li", 3)}},
        AssembleCase{"a_name_seen_as_a_given_name_adds_nothing", words({"王小明", "小明"}), {},
                     {hw("王小明", 3), hw("小明", 3)}},
        AssembleCase{"a_repeated_name_adds_nothing", words({"张三", "张三"}), {}, {hw("张三", 3)}},
        AssembleCase{"ten_code_points_are_kept_with_parts", words({"欧阳一二三四五六七八"}), {},
                     {hw("欧阳一二三四五六七八", 3), hw("欧阳", 3), hw("一二三四五六七八", 3)}},
        AssembleCase{"eleven_code_points_are_dropped_with_parts", words({"欧阳一二三四五六七八九"}), {}, {}},
        AssembleCase{"terms_trimmed_deduplicated_and_limited", {}, words({" KPI ", "KPI", "人工智能大模型训练"}),
                     {hw("KPI", 4)}},
        AssembleCase{"a_term_of_score_ten_is_kept", {}, words({"人工智能大", "abcdefghij", "abcdefghijk", "  "}),
                     {hw("人工智能大", 4), hw("abcdefghij", 4)}},
        AssembleCase{"a_word_both_name_and_term_is_in_twice", words({"张三"}), words({"张三"}),
                     {hw("张三", 3), hw("张三", 4)}},
        AssembleCase{"case_sensitive", {}, words({"kpi", "KPI"}), {hw("kpi", 4), hw("KPI", 4)}}),
    [](const testing::TestParamInfo<AssembleCase>& row) { return std::string(row.param.name); });

TEST(AssembleDeterministicHotwords, LogsEveryTooLongTermUnderTheGivenTag)
{
    test::LogCapture log;
    const QList<QString> terms = words({"人工智能大模型训练", "KPI", "人工智能大模型训练"});
    EXPECT_THAT(assembleDeterministicHotwords({}, terms, QStringLiteral("importing")), ElementsAre(hw("KPI", 4)));
    const QString line = u("INFO work_term 超术语长度限（5 汉字/10 字母折算），跳过热词表: 人工智能大模型训练");
    // One line per occurrence: the repeated long term is logged twice under the tag passed in, and
    // nothing is logged under meeting.
    EXPECT_THAT(log.lines(QStringLiteral("importing")), ElementsAre(line, line));
    EXPECT_TRUE(log.lines(QStringLiteral("meeting")).empty());
}

} // namespace
} // namespace cf
