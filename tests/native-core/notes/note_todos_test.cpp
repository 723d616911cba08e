// Reading a note's to-dos back from its Markdown: what the generator
// writes comes back as the items it gave, and the ways a user edits the
// section (bullets, task boxes, details in another order, text in
// parentheses) are read as a user means them.

#include "notes/note_todos.h"

#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/local_time.h"
#include "text/note_generator.h"

namespace cfcore {

void PrintTo(const NoteActionItem& item, std::ostream* out)
{
    *out << item.text << " / " << item.owner << " / " << item.deadline << " / " << item.priority;
}

// Found by the containers' comparisons, which look beside the type.
bool operator==(const NoteActionItem& a, const NoteActionItem& b)
{
    return a.text == b.text && a.owner == b.owner && a.deadline == b.deadline && a.priority == b.priority;
}

namespace {

// Wednesday 2026-12-16, 10:00 local time.
std::int64_t meetingDayMs()
{
    return test::localTimeMs(2026, 12, 16, 10);
}

TEST(NoteTodos, TheGeneratorsItemsComeBackFromItsNote)
{
    NoteRequest request;
    request.title = "周会";
    request.lines = {
        {"张伟", "决定：冷启动优化放进 3.2 版本，由王强负责，下周三前完成。"},
        {"张伟", "数据看板这件事由李娜负责，月底前上线，高优先级。"},
        {"王强", "证书我来申请，12月20日前办好，优先级中。"},
        {"陈静", "我来整理 *会议* 里提到的 [文档] 和 <附件>。"},
    };
    request.meetingStartMs = meetingDayMs();
    const GeneratedNote note = generateMeetingNote(request);
    ASSERT_FALSE(note.actionItems.empty()) << note.markdown;
    const std::optional<std::vector<NoteActionItem>> read = parseNoteTodos(note.markdown, request.meetingStartMs);
    ASSERT_TRUE(read.has_value()) << note.markdown;
    EXPECT_EQ(*read, note.actionItems) << note.markdown;
}

struct TodosCase {
    const char* name;
    const char* markdown;
    std::optional<std::vector<NoteActionItem>> expected;
};

void PrintTo(const TodosCase& row, std::ostream* out)
{
    *out << row.name;
}

class NoteTodosCases : public testing::TestWithParam<TodosCase> {};

TEST_P(NoteTodosCases, ReadsTheSectionAsTheUserMeansIt)
{
    EXPECT_EQ(parseNoteTodos(GetParam().markdown, meetingDayMs()), GetParam().expected);
}

using Items = std::vector<NoteActionItem>;

INSTANTIATE_TEST_SUITE_P(
    Notes, NoteTodosCases,
    testing::Values(
        TodosCase{"no section", "# 纪要\n\n## 要点\n\n- 一\n", std::nullopt},
        TodosCase{"no items", "## 待办\n\n暂无待办\n", Items{}},
        TodosCase{"numbered with details",
                  "## 待办\n\n1. 写方案（负责人：王强；截止：2026-12-23；优先级：高）\n2) 发邮件\n3、订会议室（截止：2026-12-24）\n",
                  Items{{"写方案", "王强", "2026-12-23", "高"}, {"发邮件", "待定", "待定", ""},
                        {"订会议室", "待定", "2026-12-24", ""}}},
        TodosCase{"bullets and task boxes, the checked one done",
                  "## 待办\n- [ ] 开箱（优先级：低；负责人：李娜）\n* 备份\n- [x] 已完成的\n+ 复盘\n",
                  Items{{"开箱", "李娜", "待定", "低"}, {"备份", "待定", "待定", ""}, {"复盘", "待定", "待定", ""}}},
        TodosCase{"parentheses that are no details stay in the text", "## 待办\n1. 整理文档（初稿）\n",
                  Items{{"整理文档（初稿）", "待定", "待定", ""}}},
        TodosCase{"escapes undone, CRLF lines", "## 待办\r\n1. 改 \\*配置\\* 和 \\[链接\\]（负责人：周\\_经理）\r\n",
                  Items{{"改 *配置* 和 [链接]", "周_经理", "待定", ""}}},
        TodosCase{"only the section up to the next heading",
                  "## 待办\n1. 甲\n\n## 附录\n1. 不是待办\n", Items{{"甲", "待定", "待定", ""}}},
        TodosCase{"lines that are no items are skipped", "## 待办\n说明文字\n1.\n-\n1. 乙\n",
                  Items{{"乙", "待定", "待定", ""}}},
        TodosCase{"not UTF-8", "## 待办\n1. \xff\n", std::nullopt}));

struct DutyCase {
    const char* item;
    const char* owner;
    const char* deadline;
    const char* priority;
};

void PrintTo(const DutyCase& row, std::ostream* out)
{
    *out << row.item;
}

class NoteTodoDuties : public testing::TestWithParam<DutyCase> {};

// An item's own words name its owner and deadline as the dialogue would;
// the meeting was on Wednesday 2026-12-16.
TEST_P(NoteTodoDuties, ReadsTheOwnerAndDeadlineTheItemNames)
{
    const DutyCase& row = GetParam();
    const std::optional<std::vector<NoteActionItem>> items =
        parseNoteTodos(std::string("## 待办\n\n1. ") + row.item + "\n", meetingDayMs());
    ASSERT_TRUE(items.has_value());
    ASSERT_EQ(items->size(), 1u);
    const NoteActionItem& item = items->front();
    EXPECT_EQ(item.owner, row.owner);
    EXPECT_EQ(item.deadline, row.deadline);
    EXPECT_EQ(item.priority, row.priority);
}

INSTANTIATE_TEST_SUITE_P(
    Phrasings, NoteTodoDuties,
    testing::Values(
        DutyCase{"导出功能由王磊负责，先出设计稿，下周三前完成", "王磊", "2026-12-23", ""},
        DutyCase{"导出功能由王磊负责…下周三前完成", "王磊", "2026-12-23", ""},
        DutyCase{"王磊负责导出功能，周五前给出初稿", "王磊", "2026-12-18", ""},
        DutyCase{"数据看板：李娜负责；截止：12月20日", "李娜", "2026-12-20", ""},
        DutyCase{"由前端组负责联调，截止到月底", "前端组", "2026-12-31", ""},
        DutyCase{"截止日期 2026-12-30 提交预算，高优先级", "待定", "2026-12-30", "高"},
        DutyCase{"明天之前发出会议邀请", "待定", "2026-12-17", ""},
        DutyCase{"由 王磊 负责上线检查，截止下个月底", "王磊", "2027-01-31", ""},
        DutyCase{"导出由王\\_磊负责", "王_磊", "待定", ""},
        // The details in parentheses come first; the words fill what they leave open.
        DutyCase{"导出功能由王磊负责（负责人：李娜）", "李娜", "待定", ""},
        DutyCase{"导出功能下周三前完成（负责人：李娜；优先级：低）", "李娜", "2026-12-23", "低"},
        // What stays "待定": a pronoun, nobody named, no day, a day in the past.
        DutyCase{"由我负责整理纪要", "待定", "待定", ""},
        DutyCase{"由谁负责还没定", "待定", "待定", ""},
        DutyCase{"这件事要有人负责", "待定", "待定", ""},
        DutyCase{"负责人待定，下周讨论", "待定", "待定", ""},
        DutyCase{"之前讨论过的导出方案再看一遍", "待定", "待定", ""},
        DutyCase{"三天前提过的问题", "待定", "待定", ""},
        DutyCase{"截止目前进展顺利", "待定", "待定", ""},
        DutyCase{"2月30日前完成", "待定", "待定", ""}));

} // namespace
} // namespace cfcore
