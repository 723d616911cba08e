// The extract the stand-in answers with, its hits frame and the stream
// items it is cut into.

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "chat/answer_text.h"
#include "chat/chat_store.h"

namespace cfcore {
namespace {

// By its position in the braces, 65000 and 70000 are the hit's times. 65000 ms is 65 s, which the
// extract shows as 01:05. The speaker is fixed, and keyed picks the source type.
SearchHit hit(std::string title, std::string text, bool keyed = false)
{
    return {"m-1", std::move(title), 1700000000000, std::move(text), "张三", 65000, 70000, 1.5, keyed};
}

TEST(AnswerTextTest, ExtractCitesEveryHitWithSpeakerTimeAndTitle)
{
    // An empty title falls back to 《无标题会议》. A newline in the text becomes a space, and hits are
    // numbered [1], [2] in the order given.
    EXPECT_EQ(extractAnswer({hit("预算会", "预算在月底确认"), hit("", "第二行\n续")}),
              "根据会议记录，相关内容如下：\n\n"
              "- 张三（01:05，《预算会》）：预算在月底确认 [1]\n"
              "- 张三（01:05，《无标题会议》）：第二行 续 [2]\n"
              "\n（以上为本地检索摘录，非 AI 生成）");
    // With no hits the answer is the fixed kNotFoundAnswer.
    EXPECT_EQ(extractAnswer({}), kNotFoundAnswer);
}

TEST(AnswerTextTest, HitsFrameIsOneLineWithIntegerTimes)
{
    EXPECT_EQ(hitsFrame({}), "[HITS: []]");
    // The newline and the ']' inside the strings check that JSON escaping keeps the frame on one
    // line and that a bracket in the data does not end it.
    const std::string frame = hitsFrame({hit("会\n议", "a\nb]", true)});
    ASSERT_EQ(frame.rfind("[HITS: ", 0), 0u);
    ASSERT_EQ(frame.back(), ']');
    EXPECT_EQ(frame.find('\n'), std::string::npos);
    // substr(7, size - 8) drops the 7 characters of "[HITS: " at the front and the one closing ']'
    // at the end, leaving the bare JSON array.
    const auto list = nlohmann::json::parse(frame.substr(7, frame.size() - 8));
    ASSERT_TRUE(list.is_array());
    const auto& element = list.at(0);
    EXPECT_EQ(element.at("meetingId"), "m-1");
    EXPECT_EQ(element.at("meetingTitle"), "会\n议");
    EXPECT_EQ(element.at("text"), "a\nb]");
    EXPECT_TRUE(element.at("meetingDate").is_number_integer());
    EXPECT_TRUE(element.at("startedAt").is_number_integer());
    EXPECT_TRUE(element.at("endedAt").is_number_integer());
    EXPECT_TRUE(element.at("score").is_number());
    // A keyed hit is reported with sourceType "key_segment".
    EXPECT_EQ(element.at("sourceType"), "key_segment");
}

TEST(AnswerTextTest, ChunksHoldAtMostFiveWholeCodePointsAndNeverAFrame)
{
    // The text mixes 4-byte emoji with strings that would read as control frames if one chunk held
    // them whole.
    const std::string text = "根据会议记录😀[DONE]x[HITS: []]\n[ERROR: A|b]🎉🎉🎉🎉🎉🎉";
    const std::vector<std::string> chunks = answerChunks(text);
    std::string joined;
    for (const std::string& chunk : chunks) {
        EXPECT_FALSE(chunk.empty());
        EXPECT_LE(codePointCount(chunk), 5u) << chunk;
        EXPECT_FALSE(readsAsControlFrame(chunk)) << chunk;
        // A whole code point at both ends: no continuation byte first.
        EXPECT_NE(static_cast<unsigned char>(chunk.front()) & 0xC0, 0x80) << chunk;
        joined += chunk;
    }
    // Joined back, the chunks give the exact text, so cutting loses nothing and keeps the order.
    EXPECT_EQ(joined, text);
    // Each emoji is four bytes but one code point, so six of them split into five and one.
    EXPECT_EQ(answerChunks("😀😀😀😀😀😀"), (std::vector<std::string>{"😀😀😀😀😀", "😀"}));
    // With room for a whole frame the frame is cut, never sent as one.
    for (const std::string& chunk : answerChunks("[DONE][THINKING]", 10))
        EXPECT_FALSE(readsAsControlFrame(chunk)) << chunk;
}

// One item sent to the stream and whether the application would read it as a control frame.
struct FrameCase {
    const char* item;
    bool frame;
};

class ControlFrameTest : public testing::TestWithParam<FrameCase> {};

TEST_P(ControlFrameTest, ReadsItemsAsTheApplicationDoes)
{
    EXPECT_EQ(readsAsControlFrame(GetParam().item), GetParam().frame);
}

// Only an exact whole item counts. A leading space, a newline inside, or a missing closing bracket
// makes it plain text.
INSTANTIATE_TEST_SUITE_P(Items, ControlFrameTest,
                         testing::Values(FrameCase{"[DONE]", true}, FrameCase{" [DONE]", false},
                                         FrameCase{"[THINKING]", true}, FrameCase{"[HITS: []]", true},
                                         FrameCase{"[HITS: [\n]]", false}, FrameCase{"[ERROR: X|y]", true},
                                         FrameCase{"[ERROR: X|y", false}, FrameCase{"[DONE", false}));

TEST(AnswerTextTest, FailuresAreOneLine)
{
    // A newline in the message becomes a space, and the code and message are joined by '|'.
    EXPECT_EQ(errorFrame("NETWORK_ERROR", "断开\n了"), "[ERROR: NETWORK_ERROR|断开 了]");
    EXPECT_EQ(failureMarker("LLM_UPSTREAM_FAIL"), "[FAILED: LLM_UPSTREAM_FAIL]");
}

struct TextCase {
    const char* text;
    const char* expected;
};

class TopicTextTest : public testing::TestWithParam<TextCase> {};

TEST_P(TopicTextTest, PreviewIsTheFirstLineWithoutMarkdown)
{
    EXPECT_EQ(previewOfAnswer(GetParam().text), GetParam().expected);
}

// The preview strips heading, bold, quote, list, code and emphasis marks and takes the first line
// with text left. "- [ ]\n- [x] 第二项" skips to the second line. The numbered item keeps "1." and
// loses its box. A box needs a list marker before it, one of the marks ' ', x or X, and whitespace
// after. A table's delimiter row is skipped, its cells are joined by spaces, an escaped "\|" stays
// as '|', and empty cells give "".
INSTANTIATE_TEST_SUITE_P(Answers, TopicTextTest,
                         testing::Values(TextCase{"根据会议记录，相关内容如下：\n\n- a", "根据会议记录，相关内容如下："},
                                         TextCase{"\n\n## **结论**\n正文", "结论"},
                                         TextCase{"> - `代码` 与 _强调_", "代码 与 强调"}, TextCase{"", ""},
                                         // A list item's task box is no text of its own.
                                         TextCase{"- [ ] 导出功能由王磊负责", "导出功能由王磊负责"},
                                         TextCase{"* [x] 已完成", "已完成"}, TextCase{"+ [X]\t改版", "改版"},
                                         TextCase{"1. [ ] 写方案", "1. 写方案"},
                                         TextCase{"- [ ]\n- [x] 第二项", "第二项"},
                                         TextCase{"[ ] 不是列表项", "[ ] 不是列表项"},
                                         TextCase{"- [y] 不是任务框", "[y] 不是任务框"},
                                         TextCase{"- [ ]紧挨着", "[ ]紧挨着"},
                                         // A table row is its cells' text; its delimiter row has none.
                                         TextCase{"| 系统测试 | 王磊 |", "系统测试 王磊"},
                                         TextCase{"|系统测试|**王磊**|下周五", "系统测试 王磊 下周五"},
                                         TextCase{"| --- | :-: |\n| 回归 | 李四 |", "回归 李四"},
                                         TextCase{"> | 引用的 | 表格 |", "引用的 表格"},
                                         TextCase{"| a \\| b | c |", "a | b c"},
                                         TextCase{"| | |", ""}));

TEST(TopicTextTest, TitleIsTheFirstTwentyCodePointsOfTheQuestion)
{
    // Surrounding spaces are trimmed before the title is taken.
    EXPECT_EQ(titleFromQuestion("  上次会议定了哪些事项？  "), "上次会议定了哪些事项？");
    // Ten characters, the emoji and nine more make exactly twenty code points, so everything after
    // them is cut.
    EXPECT_EQ(titleFromQuestion("一二三四五六七八九十😀二三四五六七八九十多出来"), "一二三四五六七八九十😀二三四五六七八九十");
    EXPECT_EQ(titleFromQuestion("第一行\n第二行"), "第一行 第二行");
}

// Cut at twenty code points, a title would end in another or a broken
// character; it ends before the whole character instead.
TEST(TopicTextTest, TitleNeverEndsInsideACharacter)
{
    // nineteen holds 19 code points and eighteen holds 18, so a cluster that starts after them has
    // only one or two code points of room.
    const std::string nineteen = "一二三四五六七八九十一二三四五六七八九";
    const std::string eighteen = "一二三四五六七八九十一二三四五六七八";
    // The family is five code points (three people, two joiners), so 18 + 5 = 23 drops it whole. A
    // flag is two, so 19 + 2 = 21 drops it, while 18 + 2 = 20 keeps it. Each family of four is
    // seven code points, so two fit in fourteen and a third would reach 21.
    const struct {
        std::string question;
        std::string title;
    } cases[] = {
        {eighteen + "\U0001F468\u200D\U0001F469\u200D\U0001F467的安排", eighteen}, // a family, not a man
        {nineteen + "\U0001F1E8\U0001F1F3的会议", nineteen},                       // a flag, not half of one
        {nineteen + "\U0001F44D\U0001F3FD好", nineteen},                             // a thumb with its skin tone
        {nineteen + "\u2764\uFE0F好", nineteen},                                      // an emoji heart, not a text one
        {nineteen + "e\u0301好", nineteen},                                            // a letter with its accent
        {eighteen + "\U0001F1E8\U0001F1F3的会议", eighteen + "\U0001F1E8\U0001F1F3"}, // a whole flag stays
        {"\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466\U0001F468\u200D\U0001F469\u200D\U0001F467"
         "\u200D\U0001F466\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466",
         "\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466\U0001F468\u200D\U0001F469\u200D\U0001F467"
         "\u200D\U0001F466"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(titleFromQuestion(c.question), c.title) << c.question;
}

} // namespace
} // namespace cfcore
