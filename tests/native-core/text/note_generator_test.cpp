// The local note generation on scripted dialogues: its sections, the
// decisions and to-dos it finds with their owners, days and priorities,
// points and titles drawn from content rather than small talk, titles cut
// only where nothing is split, an import's place holders, a meeting with
// nothing said, a note following a rename or a speaker's label, and the
// notes of long meetings pinned to their bytes.

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "recognition/dialogue.h"
#include "support/local_time.h"
#include "support/long_meetings.h"
#include "text/note_generator.h"

namespace cfcore {
namespace {

using testing::HasSubstr;
using testing::Not;

// Wednesday 2026-12-16, 10:00 local time.
std::int64_t meetingStartMs()
{
    // Every deadline in the tests below is counted from this day. From Wednesday 16 December,
    // "下周三" is 2026-12-23 and "下周一" is 2026-12-21.
    return test::localTimeMs(2026, 12, 16, 10);
}

// The fixed title "周会" is why the heading tests expect "# 会议纪要：周会". The depth defaults to the
// brief form.
NoteRequest requestOf(std::vector<NoteLine> lines, NoteDepth depth = NoteDepth::actionItems)
{
    NoteRequest request;
    request.title = "周会";
    request.lines = std::move(lines);
    request.depth = depth;
    request.meetingStartMs = meetingStartMs();
    return request;
}

const std::vector<NoteLine>& scriptedDialogue()
{
    // Built once and shared by reference across the tests. The lines hold a decision prefixed
    // "决定：", a doubt, a closing question, and to-dos whose owners come from "由X负责", from "由你负责"
    // addressed to a named person, and from "我来".
    static const std::vector<NoteLine> lines = {
        {"张伟", "好，人都到齐了，我们开始吧。"},
        {"李娜", "崩溃率已经降到千分之一点二了，主要是修了图片加载的内存泄漏。"},
        {"王强", "安卓低端机上冷启动要四秒多，启动时同步拉了三个接口。"},
        {"李娜", "启动时的三个接口可以改成并行，冷启动能快一秒左右。"},
        {"张伟", "冷启动两秒以内是这个季度的目标，接口并行以后冷启动还要再优化。"},
        {"张伟", "好，那就这么做。决定：冷启动优化放进 3.2 版本，由王强负责，下周三前完成。"},
        {"陈静", "测试那边需要三台低端机。"},
        {"张伟", "陈静，测试计划由你负责，下周一前完成，发给大家看一下。"},
        {"张伟", "数据看板这件事由李娜负责，月底前上线，高优先级。"},
        {"李娜", "我不确定服务器迁移能不能赶上。"},
        {"张伟", "同意，服务器迁移推迟到下个季度再做。"},
        {"王强", "证书我来申请，12月20日前办好，优先级中。"},
        {"张伟", "这个方案大家都同意吗？"},
    };
    return lines;
}

// Returns the first item whose text contains words, or nullptr. The pointer is valid only while
// items lives.
const NoteActionItem* itemAbout(const std::vector<NoteActionItem>& items, const std::string& words)
{
    const auto found = std::find_if(items.begin(), items.end(),
                                    [&](const NoteActionItem& item) { return item.text.find(words) != std::string::npos; });
    return found == items.end() ? nullptr : &*found;
}

TEST(NoteGenerator, WritesTheSectionsInOrderWithSpeakerLabels)
{
    // The note is held in a named const so that the md reference stays valid for the whole test.
    const GeneratedNote note = generateMeetingNote(requestOf(scriptedDialogue()));
    const std::string& md = note.markdown;
    ASSERT_FALSE(md.empty());
    EXPECT_TRUE(md.starts_with("# 会议纪要：周会\n")) << md;
    const auto points = md.find("\n## 要点\n");
    const auto decisions = md.find("\n## 决定\n");
    const auto todos = md.find("\n## 待办\n");
    ASSERT_NE(points, std::string::npos) << md;
    ASSERT_NE(decisions, std::string::npos) << md;
    ASSERT_NE(todos, std::string::npos) << md;
    // Sections must come in the order points, decisions, to-dos.
    EXPECT_LT(points, decisions);
    EXPECT_LT(decisions, todos);
    // Points carry a bold speaker label, "- **name**".
    EXPECT_THAT(md.substr(points, decisions - points), HasSubstr("- **"));
    EXPECT_THAT(md.substr(points, decisions - points), HasSubstr("冷启动"));
    // To-dos are a numbered list of at least two entries.
    EXPECT_THAT(md.substr(todos), HasSubstr("\n1. "));
    EXPECT_THAT(md.substr(todos), HasSubstr("\n2. "));
}

TEST(NoteGenerator, TakesDecisionsButNotQuestionsOrDoubts)
{
    const std::string md = generateMeetingNote(requestOf(scriptedDialogue())).markdown;
    // Slices the text from the decisions heading up to the to-dos heading.
    const std::string decisions = md.substr(md.find("## 决定"), md.find("## 待办") - md.find("## 决定"));
    EXPECT_THAT(decisions, HasSubstr("- 冷启动优化放进 3.2 版本"));
    EXPECT_THAT(decisions, HasSubstr("服务器迁移推迟到下个季度"));
    EXPECT_THAT(decisions, Not(HasSubstr("不确定")));
    EXPECT_THAT(decisions, Not(HasSubstr("大家都同意吗")));
    // The "决定：" marker is stripped from the decision's text, and the doubt and the question are
    // left out entirely.
    EXPECT_THAT(decisions, Not(HasSubstr("决定：")));
}

struct ExpectedItem {
    const char* about;
    const char* owner;
    const char* deadline;
    const char* priority;
};

class NoteGeneratorItems : public testing::TestWithParam<ExpectedItem> {};

TEST_P(NoteGeneratorItems, NamesOwnerDayAndPriority)
{
    const ExpectedItem& expected = GetParam();
    // The note is generated again for each parameter, so the cases do not depend on one another.
    const GeneratedNote note = generateMeetingNote(requestOf(scriptedDialogue()));
    const NoteActionItem* item = itemAbout(note.actionItems, expected.about);
    ASSERT_NE(item, nullptr) << note.markdown;
    EXPECT_EQ(item->owner, expected.owner);
    EXPECT_EQ(item->deadline, expected.deadline);
    EXPECT_EQ(item->priority, expected.priority);
    // The phrase naming the owner is removed from the item's own text, because the owner is given
    // separately.
    EXPECT_THAT(item->text, Not(HasSubstr("负责")));
}

// The meeting is on Wednesday 16 December 2026.
INSTANTIATE_TEST_SUITE_P(Dialogue, NoteGeneratorItems,
                         testing::Values(ExpectedItem{"冷启动优化", "王强", "2026-12-23", ""},
                                         // "由你负责" said to the person the line names first.
                                         ExpectedItem{"测试计划", "陈静", "2026-12-21", ""},
                                         ExpectedItem{"数据看板", "李娜", "2026-12-31", "高"},
                                         // "我来申请": the speaker takes it on.
                                         ExpectedItem{"证书", "王强", "2026-12-20", "中"}));

TEST(NoteGenerator, ItemsInTheNoteAreNumberedWithTheirDetails)
{
    const std::string md = generateMeetingNote(requestOf(scriptedDialogue())).markdown;
    // Details follow the item in full-width parentheses, separated by "；". The priority part is
    // left out when the item names none, as the first line shows.
    EXPECT_THAT(md, HasSubstr("（负责人：王强；截止：2026-12-23）"));
    EXPECT_THAT(md, HasSubstr("（负责人：李娜；截止：2026-12-31；优先级：高）"));
}

TEST(NoteGenerator, DetailedGivesMorePointsThanActionItems)
{
    // Counts the lines beginning "- " between the points heading and the decisions heading.
    const auto pointCount = [](const std::string& md) {
        const std::string points = md.substr(md.find("## 要点"), md.find("## 决定") - md.find("## 要点"));
        std::size_t count = 0;
        for (std::size_t at = points.find("\n- "); at != std::string::npos; at = points.find("\n- ", at + 1))
            ++count;
        return count;
    };
    std::vector<NoteLine> lines;
    // Each scripted recognition line is rendered with empty options into plain text before it
    // becomes a note line.
    for (const recognition::DialogueLine& line : recognition::dialogueLines())
        lines.push_back({std::string(line.voice), recognition::renderDialogueText(line.text, {})});
    const std::size_t brief = pointCount(generateMeetingNote(requestOf(lines)).markdown);
    const std::size_t detailed = pointCount(generateMeetingNote(requestOf(lines, NoteDepth::detailed)).markdown);
    // The brief depth is pinned at five points; the detailed depth must give more than that.
    EXPECT_EQ(brief, 5u);
    EXPECT_GT(detailed, brief);
}

TEST(NoteGenerator, RepeatedDialogueGivesEachPointAndItemOnce)
{
    std::vector<NoteLine> lines;
    // The same dialogue is fed five times over to check that repeats do not produce repeated
    // items.
    for (int round = 0; round < 5; ++round) {
        for (const recognition::DialogueLine& line : recognition::dialogueLines())
            lines.push_back({std::string(line.voice), recognition::renderDialogueText(line.text, {})});
    }
    const GeneratedNote note = generateMeetingNote(requestOf(lines));
    std::vector<std::string> texts;
    for (const NoteActionItem& item : note.actionItems)
        texts.push_back(item.text + "|" + item.owner);
    // Sorting puts equal text|owner pairs next to each other, so adjacent_find returning end
    // proves that no item appears twice.
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(std::adjacent_find(texts.begin(), texts.end()), texts.end());
    EXPECT_GE(note.actionItems.size(), 5u) << note.markdown;
    // A second run on the same input must give the same bytes.
    EXPECT_EQ(generateMeetingNote(requestOf(lines)).markdown, note.markdown) << "not deterministic";
}

TEST(NoteGenerator, NothingSaidGivesNoNote)
{
    // No lines at all gives an empty markdown string, which stands for "no note".
    EXPECT_TRUE(generateMeetingNote(requestOf({})).markdown.empty());
    // Blank and filler-only lines count as nothing said: no markdown, no items and no suggested
    // title.
    const GeneratedNote blank = generateMeetingNote(requestOf({{"张伟", "  "}, {"李娜", "嗯。"}}));
    EXPECT_TRUE(blank.markdown.empty());
    EXPECT_TRUE(blank.actionItems.empty());
    EXPECT_TRUE(blank.suggestedTitle.empty());
}

TEST(NoteGenerator, AMeetingWithoutTitleGetsOneFromItsAgendaOrItsContent)
{
    NoteRequest request = requestOf(scriptedDialogue());
    // A title of only a space counts as no title, so a suggested one is made and used in the
    // heading.
    request.title = " ";
    const GeneratedNote fromContent = generateMeetingNote(request);
    EXPECT_FALSE(fromContent.suggestedTitle.empty());
    EXPECT_TRUE(fromContent.markdown.starts_with("# 会议纪要：" + fromContent.suggestedTitle + "\n"))
        << fromContent.markdown;

    // When there is an agenda, its first line becomes the title instead of one drawn from the
    // content.
    request.agenda = "3.2 版本发布计划\n数据看板";
    EXPECT_EQ(generateMeetingNote(request).suggestedTitle, "3.2 版本发布计划");
}

// What the meeting was prepared with weighs in on the points: a sentence
// about what the materials (or the agenda) name is taken over a sentence
// as central that they do not touch.
TEST(NoteGenerator, PointsLeanOnTheAgendaAndMaterials)
{
    const std::string wanted = "把过期时间改成一小时";
    const std::string prepared = "## 议题\n- 缓存：过期时间改成一小时，键里去掉版本号，热点数据预热";
    const auto pointsOf = [](const NoteRequest& request) {
        const std::string md = generateMeetingNote(request).markdown;
        return md.substr(md.find("## 要点"), md.find("## 决定") - md.find("## 要点"));
    };
    std::vector<NoteLine> lines;
    for (const recognition::DialogueLine& line : recognition::dialogueLines())
        lines.push_back({std::string(line.voice), recognition::renderDialogueText(line.text, {})});
    NoteRequest plain = requestOf(lines);
    const std::string without = pointsOf(plain);
    // ASSERT that the plain note lacks the sentence, so the later checks show that the prepared
    // text is what brought it in.
    ASSERT_THAT(without, Not(HasSubstr(wanted)));

    NoteRequest fromMaterials = plain;
    fromMaterials.materials = prepared;
    // Materials and agenda each pull the same sentence into the points on their own.
    EXPECT_THAT(pointsOf(fromMaterials), HasSubstr(wanted));
    NoteRequest fromAgenda = plain;
    fromAgenda.agenda = prepared;
    EXPECT_THAT(pointsOf(fromAgenda), HasSubstr(wanted));
}

TEST(NoteGenerator, TranscriptTextIsNotMarkdown)
{
    // Markup in transcript text is escaped rather than rendered in the note.
    const std::string md =
        generateMeetingNote(requestOf({{"张伟", "决定：把 <b>首页</b> 的 [链接](x) 改成 **粗体** 的样式。"}})).markdown;
    EXPECT_THAT(md, Not(HasSubstr("<b>")));
    EXPECT_THAT(md, Not(HasSubstr("**粗体**")));
    // Angle brackets are escaped with a backslash.
    EXPECT_THAT(md, HasSubstr("\\<b\\>"));
}


// Slices from the points heading up to the decisions heading. The following tests use this.
std::string pointsOf(const std::string& md)
{
    const auto from = md.find("## 要点");
    return md.substr(from, md.find("## 决定") - from);
}

TEST(NoteGenerator, SmallTalkIsNeitherTitleNorPoint)
{
    std::vector<NoteLine> lines = scriptedDialogue();
    // Said over and over, small talk is what a plain ranking finds central.
    lines.insert(lines.begin() + 1, {"李娜", "好的，人都到齐了，那我们开始吧。"});
    lines.push_back({"张伟", "好，今天就到这里，谢谢大家，辛苦了。"});
    lines.push_back({"王强", "好的，谢谢大家。"});
    NoteRequest request = requestOf(lines);
    request.title.clear();
    const GeneratedNote note = generateMeetingNote(request);
    EXPECT_THAT(note.suggestedTitle, Not(HasSubstr("到齐")));
    EXPECT_THAT(note.suggestedTitle, Not(HasSubstr("开始")));
    // The size is in UTF-8 bytes: "冷启动" is 9 bytes, so the title must be at least that long.
    EXPECT_GE(note.suggestedTitle.size(), std::string("冷启动").size()) << note.suggestedTitle;
    const std::string points = pointsOf(note.markdown);
    EXPECT_THAT(points, Not(HasSubstr("到齐")));
    EXPECT_THAT(points, Not(HasSubstr("谢谢")));
    EXPECT_THAT(points, Not(HasSubstr("辛苦")));
    EXPECT_THAT(points, HasSubstr("冷启动"));
}

TEST(NoteGenerator, PointsDoNotRepeatTheDecisions)
{
    std::vector<NoteLine> lines;
    for (const recognition::DialogueLine& line : recognition::dialogueLines())
        lines.push_back({std::string(line.voice), recognition::renderDialogueText(line.text, {})});
    const std::string md = generateMeetingNote(requestOf(lines)).markdown;
    const std::string points = pointsOf(md);
    const std::string decisions = md.substr(md.find("## 决定"), md.find("## 待办") - md.find("## 决定"));
    // Each decision's text runs from just after "\n- " (3 bytes) to the next newline. None of
    // these texts may reappear in the points.
    for (std::size_t at = decisions.find("\n- "); at != std::string::npos; at = decisions.find("\n- ", at + 1)) {
        const std::size_t end = decisions.find('\n', at + 3);
        const std::string decision = decisions.substr(at + 3, end - at - 3);
        EXPECT_THAT(points, Not(HasSubstr(decision))) << md;
    }
    // The points section must still hold points, so the check above cannot pass on an empty
    // section.
    EXPECT_THAT(points, HasSubstr("- **")) << md;
}

TEST(NoteGenerator, PointsFavourTheAgendaAndTheMeetingsTerms)
{
    // The lines about the outing say much the same, which alone would make
    // them the most central; only five lines become points.
    const std::vector<NoteLine> lines = {
        {"张伟", "团建活动的地点大家再想想团建活动去哪里。"},   {"李娜", "灰度发布的开关放在配置中心统一管理。"},
        {"王强", "团建活动的时间定在周五下午还是周六上午。"},   {"陈静", "先覆盖百分之五的安卓用户，观察崩溃率。"},
        {"张伟", "团建活动的预算每个人大概两百块左右。"},       {"李娜", "发布权限要收回到发布负责人手里。"},
        {"王强", "团建活动要不要带家属大家再商量一下。"},       {"陈静", "回滚预案要写进发布检查清单里。"},
        {"张伟", "团建活动的报名表大家记得填一下。"},
    };
    // Five of the nine lines are about the outing. The agenda, terms and materials must pull the
    // four on-topic lines into the five points instead.
    NoteRequest request = requestOf(lines);
    request.agenda = "灰度发布方案";
    request.terms = {"配置中心", "回滚预案"};
    request.materials = "# 灰度发布方案\n\n安卓用户分批放量，崩溃率超过阈值即回滚；发布权限与检查清单见附件。";
    const std::string points = pointsOf(generateMeetingNote(request).markdown);
    for (const char* onTopic : {"灰度发布的开关", "百分之五", "发布权限", "回滚预案"})
        EXPECT_THAT(points, HasSubstr(onTopic)) << points;
}

struct TitleCase {
    const char* line;
    const char* title;
};

class NoteGeneratorTitle : public testing::TestWithParam<TitleCase> {};

// A title longer than 20 code points is cut where no bracket is open and no
// number is split.
TEST_P(NoteGeneratorTitle, IsCutWhereNothingIsSplit)
{
    // A one-line meeting with its title cleared, so the suggested title comes from that line
    // alone.
    NoteRequest request = requestOf({{"张伟", GetParam().line}});
    request.title.clear();
    EXPECT_EQ(generateMeetingNote(request).suggestedTitle, GetParam().title);
}

// The cuts are made before the "（" of an opened bracket, before the number "3.2.15", and before
// the time "22:30". A short line is kept whole.
INSTANTIATE_TEST_SUITE_P(
    Lines, NoteGeneratorTitle,
    testing::Values(TitleCase{"安卓低端机冷启动优化专项进度同步（2026年第四季度）", "安卓低端机冷启动优化专项进度同步"},
                    TitleCase{"冷启动优化放进版本号为十二点三的3.2.15版本里面", "冷启动优化放进版本号为十二点三的"},
                    TitleCase{"上线窗口定在十二月二十日周六晚上22:30开始", "上线窗口定在十二月二十日周六晚上"},
                    TitleCase{"数据看板上线", "数据看板上线"}));

TEST(NoteGenerator, AnImportsPlaceHoldersAreNeverItsTitleOrPoints)
{
    std::vector<NoteLine> lines;
    // Six placeholder lines from one speaker; for i = 2 the text reads "〔模拟转写〕语音片段
    // 2（00:02–00:12）".
    for (int i = 1; i <= 6; ++i)
        lines.push_back({"发言人 1", "〔模拟转写〕语音片段 " + std::to_string(i) + "（00:0" + std::to_string(i)
                                         + "–00:1" + std::to_string(i) + "）"});
    NoteRequest request = requestOf(lines);
    request.title.clear();
    request.fallbackTitle = "客户访谈录音";
    const GeneratedNote note = generateMeetingNote(request);
    // Lines that are only placeholders give no title, so the fallback title is used.
    EXPECT_EQ(note.suggestedTitle, "客户访谈录音");
    EXPECT_TRUE(note.markdown.starts_with("# 会议纪要：客户访谈录音\n")) << note.markdown;
    EXPECT_THAT(pointsOf(note.markdown), Not(HasSubstr("语音片段")));

    request.fallbackTitle.clear();
    const GeneratedNote untitled = generateMeetingNote(request);
    // With no fallback title, the suggested title stays empty and the heading says "无标题会议".
    EXPECT_TRUE(untitled.suggestedTitle.empty()) << untitled.suggestedTitle;
    EXPECT_TRUE(untitled.markdown.starts_with("# 会议纪要：无标题会议\n")) << untitled.markdown;

    // Real lines beside them still give the title.
    lines.push_back({"发言人 2", "客户希望数据看板支持按区域筛选。"});
    request = requestOf(lines);
    request.title.clear();
    request.fallbackTitle = "客户访谈录音";
    // One real line is enough to give the title instead of the fallback; its closing "。" is
    // dropped.
    EXPECT_EQ(generateMeetingNote(request).suggestedTitle, "客户希望数据看板支持按区域筛选");
}

TEST(NoteGenerator, ANoteFollowsARenameWhereItNamedTheOldTitle)
{
    NoteRequest request = requestOf(scriptedDialogue());
    // A title containing Markdown marks; retitledNote is given it exactly as it was set.
    request.title = "周会 *草稿*";
    const std::string md = generateMeetingNote(request).markdown;
    const std::optional<std::string> renamed = retitledNote(md, "周会 *草稿*", "3.2 版本评审");
    ASSERT_TRUE(renamed);
    EXPECT_TRUE(renamed->starts_with("# 会议纪要：3.2 版本评审\n")) << *renamed;
    // Everything from the first newline on stays byte for byte the same; only the heading changes.
    EXPECT_EQ(renamed->substr(renamed->find('\n')), md.substr(md.find('\n')));

    request.title.clear();
    const std::string untitled = "# 会议纪要：无标题会议\n\n## 要点\n";
    // An empty old title matches the untitled heading.
    EXPECT_EQ(retitledNote(untitled, "", "复盘会").value_or(""), "# 会议纪要：复盘会\n\n## 要点\n");
    // A heading not in the generated form stays the user's own, so nothing is returned.
    EXPECT_FALSE(retitledNote("# 我自己写的标题\n", "周会", "复盘会")) << "the user's own heading stays";
    // A heading whose title only begins with the old title does not match.
    EXPECT_FALSE(retitledNote("# 会议纪要：周会例会\n", "周会", "复盘会"));
}

TEST(NoteGenerator, ANoteFollowsASpeakersLabelInItsPointsAndOwners)
{
    const std::string md = "# 会议纪要：周会\n\n## 要点\n\n- **发言人 1**：冷启动要快一秒。\n"
                           "- **发言人 10**：测试需要三台低端机。\n- 发言人 1 说过的话\n\n## 待办\n\n"
                           "1. 申请证书（负责人：发言人 1；截止：2026-12-20）\n2. 测试计划（负责人：发言人 10）\n"
                           "3. 数据看板（负责人：发言人 1）\n";
    // Per the caption tests, speakerCaption(0, nullopt) is "发言人 1". Only the bold labels and the
    // owner fields that equal it change. "发言人 10" and the plain line mentioning "发言人 1" stay as
    // they are.
    const std::optional<std::string> labelled = relabelledNote(md, speakerCaption(0, std::nullopt),
                                                               speakerCaption(0, std::string("王磊")));
    ASSERT_TRUE(labelled);
    EXPECT_EQ(*labelled, "# 会议纪要：周会\n\n## 要点\n\n- **王磊**：冷启动要快一秒。\n"
                         "- **发言人 10**：测试需要三台低端机。\n- 发言人 1 说过的话\n\n## 待办\n\n"
                         "1. 申请证书（负责人：王磊；截止：2026-12-20）\n2. 测试计划（负责人：发言人 10）\n"
                         "3. 数据看板（负责人：王磊）\n");
    // Clearing the label names the number again; a name with Markdown marks
    // stays text.
    EXPECT_EQ(relabelledNote(*labelled, "王磊", speakerCaption(0, std::nullopt)).value_or(""), md);
    // The asterisk in the new name is escaped inside the bold label.
    EXPECT_THAT(relabelledNote(md, "发言人 1", "王*磊").value_or(""), HasSubstr("- **王\\*磊**："));
    // A caption the note never uses gives no value.
    EXPECT_FALSE(relabelledNote(md, "发言人 3", "李娜"));
}

// Long meetings of the three kinds of text the benchmark measures: their
// notes are pinned to the bytes, so that work to make the ranking faster
// cannot change what it chooses.
struct PinnedNote {
    const char* name;
    test::MeetingText kind;
    NoteDepth depth;
    // The hash of the whole generated note, as computed by fingerprintOf.
    std::uint64_t fingerprint;
};

void PrintTo(const PinnedNote& row, std::ostream* out)
{
    *out << row.name;
}

// FNV-1a over every string in the note, in a fixed field order. Any change in the text, the title
// or an item's fields changes the value.
std::uint64_t fingerprintOf(const GeneratedNote& note)
{
    std::uint64_t hash = 1469598103934665603ULL;
    const auto add = [&hash](const std::string& text) {
        for (const char c : text)
            hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
        // After each string a 0xFF byte, which valid UTF-8 never contains, is mixed in. This keeps
        // "ab" followed by "c" from hashing the same as "a" followed by "bc".
        hash = (hash ^ 0xFFu) * 1099511628211ULL;
    };
    add(note.markdown);
    add(note.suggestedTitle);
    for (const NoteActionItem& item : note.actionItems) {
        add(item.text);
        add(item.owner);
        add(item.deadline);
        add(item.priority);
    }
    return hash;
}

class NoteGeneratorPinned : public testing::TestWithParam<PinnedNote> {};

TEST_P(NoteGeneratorPinned, ALongMeetingGivesTheSameNote)
{
    // The long meeting of the row's kind, starting at the same meeting time as the other tests.
    NoteRequest request = test::longMeeting(3000, GetParam().kind, meetingStartMs());
    request.depth = GetParam().depth;
    const GeneratedNote note = generateMeetingNote(request);
    char shown[32];
    // Printed in the same literal form as the table below, so a changed value can be read straight
    // off the failure; "0x", 16 digits and "ULL" fit the buffer.
    std::snprintf(shown, sizeof shown, "0x%016" PRIX64 "ULL", fingerprintOf(note));
    EXPECT_EQ(fingerprintOf(note), GetParam().fingerprint) << "now " << shown << " for:\n" << note.markdown;
}

// The last lambda names each test after its row.
INSTANTIATE_TEST_SUITE_P(
    Kinds, NoteGeneratorPinned,
    testing::Values(
        PinnedNote{"Dialogue", test::MeetingText::dialogue, NoteDepth::actionItems, 0x5170AC0344A2463EULL},
        PinnedNote{"DialogueDetailed", test::MeetingText::dialogue, NoteDepth::detailed, 0x16A9688CB85F8AB5ULL},
        PinnedNote{"Numbered", test::MeetingText::numbered, NoteDepth::actionItems, 0xABF62C9595C840C6ULL},
        PinnedNote{"NumberedDetailed", test::MeetingText::numbered, NoteDepth::detailed, 0xE70C2B50BF5B2348ULL},
        PinnedNote{"WordSalad", test::MeetingText::wordSalad, NoteDepth::actionItems, 0xC7FD75DE43BB948CULL},
        PinnedNote{"WordSaladDetailed", test::MeetingText::wordSalad, NoteDepth::detailed, 0x7AC2D0E44F5CBDBCULL}),
    [](const testing::TestParamInfo<PinnedNote>& row) { return std::string(row.param.name); });

} // namespace
} // namespace cfcore
