// The bundled dialogue: well formed, big enough, and its marked terms
// right only with a matching hotword.

#include <set>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "recognition/dialogue.h"

namespace cfcore::recognition {
namespace {

using testing::HasSubstr;
using testing::Not;

// Besides the counts, every line must be non-empty and carry a voice index below the number of
// voices.
TEST(DialogueTest, IsAMeetingOfThreeOrFourVoicesWithSomethingToActOn)
{
    const auto& lines = dialogueLines();
    EXPECT_GE(lines.size(), 190u);
    EXPECT_LE(lines.size(), 230u);
    EXPECT_GE(dialogueVoices().size(), 3u);
    EXPECT_LE(dialogueVoices().size(), 4u);
    int decisions = 0;
    int owners = 0;
    std::set<std::string> terms;
    for (const DialogueLine& line : lines) {
        SCOPED_TRACE(std::string(line.text));
        EXPECT_FALSE(line.text.empty());
        EXPECT_LT(voiceIndexOf(line), static_cast<int>(dialogueVoices().size()));
        // Every brace belongs to a well-formed mark.
        const std::string plain = renderDialogueText(line.text, {});
        EXPECT_THAT(plain, Not(HasSubstr("{")));
        EXPECT_THAT(plain, Not(HasSubstr("}")));
        EXPECT_THAT(plain, Not(HasSubstr("|")));
        // A line counts once however often the word appears in it, because the comparison adds 0
        // or 1.
        decisions += line.text.find("决定") != std::string_view::npos;
        owners += line.text.find("负责") != std::string_view::npos;
        // Terms go into a set, so a term marked on several lines counts once toward the minimum of
        // three.
        for (auto& term : markedTerms(line.text))
            terms.insert(term);
    }
    EXPECT_GE(decisions, 3);
    EXPECT_GE(owners, 3);
    EXPECT_GE(terms.size(), 3u);
}

// A mark {term|heard} renders as heard unless a hotword equals term, ignoring case and surrounding
// blanks; the weight plays no part, since weight 0 still matches. Only a whole-term match counts,
// so "KPIs", "灰度" and "Redi" leave their marks unresolved.
TEST(DialogueTest, AMarkedTermIsRightOnlyWithItsHotword)
{
    const std::string_view line = "本季度{KPI|开皮爱}看{Redis|瑞迪斯}，{灰度发布|恢复发布}。";
    const struct {
        const char* name;
        std::vector<HotwordHint> hotwords;
        const char* expected;
    } cases[] = {
        {"no hotwords", {}, "本季度开皮爱看瑞迪斯，恢复发布。"},
        {"the exact word", {{"KPI", 5}}, "本季度KPI看瑞迪斯，恢复发布。"},
        {"another case", {{"kpi", 1}}, "本季度KPI看瑞迪斯，恢复发布。"},
        {"with blanks around", {{"  Redis ", 0}}, "本季度开皮爱看Redis，恢复发布。"},
        {"a Chinese term", {{"灰度发布", 3}}, "本季度开皮爱看瑞迪斯，灰度发布。"},
        {"a longer word is not the term", {{"KPIs", 5}}, "本季度开皮爱看瑞迪斯，恢复发布。"},
        {"part of the term is not the term", {{"灰度", 5}, {"Redi", 1}}, "本季度开皮爱看瑞迪斯，恢复发布。"},
        {"several", {{"redis", 1}, {"KpI", 1}, {"灰度发布", 1}}, "本季度KPI看Redis，灰度发布。"},
        {"an empty hotword", {{"", 1}}, "本季度开皮爱看瑞迪斯，恢复发布。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(renderDialogueText(line, c.hotwords), c.expected);
    }
}

TEST(DialogueTest, StrayBracesAreText)
{
    // "{b}" has no bar and "{d|e" has no closing brace, so both stay as literal text.
    EXPECT_EQ(renderDialogueText("a{b}c{d|e", {}), "a{b}c{d|e");
    // A brace group without a bar stays literal, and the mark after it still resolves.
    EXPECT_EQ(renderDialogueText("{x}{KPI|开皮爱}", {{"kpi", 1}}), "{x}KPI");
}

} // namespace
} // namespace cfcore::recognition
