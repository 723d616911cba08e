// Reading a note's to-dos back from its Markdown: what the generator
// writes comes back as the items it gave, and the ways a user edits the
// section (bullets, task boxes, details in another order, text in
// parentheses) are read as a user means them.

#include "notes/note_todos.h"

#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "notes/note_generator.h"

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
    request.meetingStartMs = 1'765'850'400'000;
    const GeneratedNote note = generateMeetingNote(request);
    ASSERT_FALSE(note.actionItems.empty()) << note.markdown;
    const std::optional<std::vector<NoteActionItem>> read = parseNoteTodos(note.markdown);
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
    EXPECT_EQ(parseNoteTodos(GetParam().markdown), GetParam().expected);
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

} // namespace
} // namespace cfcore
