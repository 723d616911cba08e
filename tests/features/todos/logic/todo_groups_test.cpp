// Grouping the open action items by meeting, ordering each group, and the
// location a to-do leads to.

#include "features/todos/logic/todo_groups.h"

#include <optional>
#include <ostream>

#include <gmock/gmock.h>

#include <QDate>
#include <QTime>

namespace cf {
namespace {

// Fixed moment that month-and-day deadlines resolve against.
const QDateTime kNow(QDate(2025, 6, 10), QTime(12, 0));

// Sets only the fields grouping reads; the rest stay value-initialized.
ActionItemRow item(const char* meetingId, const char* text, const char* deadline = "", qint64 createdAtMs = 0)
{
    ActionItemRow row{};
    row.meetingId = QString::fromLatin1(meetingId);
    row.text = QString::fromUtf8(text);
    row.deadline = QString::fromUtf8(deadline);
    row.createdAtMs = createdAtMs;
    return row;
}

// Sets id, title and start time; everything else stays value-initialized.
Meeting meeting(const char* id, const char* title, qint64 startedAtMs)
{
    Meeting m{};
    m.id = QString::fromLatin1(id);
    m.title = QString::fromUtf8(title);
    m.startedAtMs = startedAtMs;
    return m;
}

// Item texts of one group in their sorted order, for ElementsAre.
QStringList texts(const TodoGroup& group)
{
    QStringList result;
    for (const ActionItemRow& row : group.items)
        result.append(row.text);
    return result;
}

// Groups follow the order in which items name their meetings, both B items land in one group, and
// dateMs is the meeting's startedAtMs.
TEST(GroupTodoItems, GroupsInTheOrderMeetingsFirstAppearNotByDate)
{
    const QList<TodoGroup> groups =
        groupTodoItems({item("B", "b1"), item("A", "a1"), item("B", "b2")},
                       {meeting("A", "周会", 2'000), meeting("B", "评审", 1'000)}, kNow);
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups[0].meetingId, QStringLiteral("B"));
    EXPECT_EQ(groups[0].title, QStringLiteral("评审"));
    EXPECT_EQ(groups[0].dateMs, 1'000);
    EXPECT_EQ(groups[0].items.size(), 2);
    EXPECT_EQ(groups[1].meetingId, QStringLiteral("A"));
    EXPECT_EQ(groups[1].title, QStringLiteral("周会"));
    EXPECT_EQ(groups[1].dateMs, 2'000);
}

// An empty meeting title gives the untitled label. Items whose meeting is absent get the deleted
// label and the earliest createdAtMs of their items: 3000 of 9000, 3000 and 5000.
TEST(GroupTodoItems, TitlesUntitledAndDeletedMeetings)
{
    const QList<TodoGroup> groups = groupTodoItems(
        {item("untitled", "x"), item("gone", "late", "", 9'000), item("gone", "early", "", 3'000),
         item("gone", "middle", "", 5'000)},
        {meeting("untitled", "", 7'000)}, kNow);
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups[0].title, QStringLiteral("无标题会议"));
    EXPECT_EQ(groups[0].dateMs, 7'000);
    EXPECT_EQ(groups[1].title, QStringLiteral("已删除会议"));
    EXPECT_EQ(groups[1].dateMs, 3'000);
    EXPECT_EQ(groups[1].meetingId, QStringLiteral("gone"));
}

// Two meetings share one id; the one later in the list supplies title and date.
TEST(GroupTodoItems, ALaterMeetingWithTheSameIdWins)
{
    const QList<TodoGroup> groups =
        groupTodoItems({item("A", "x")}, {meeting("A", "旧", 1), meeting("A", "新", 2)}, kNow);
    ASSERT_EQ(groups.size(), 1);
    EXPECT_EQ(groups[0].title, QStringLiteral("新"));
    EXPECT_EQ(groups[0].dateMs, 2);
}

// Dated items come first by date; on equal dates the newer createdAtMs wins, so "june-20-new" at 9
// precedes "june-20-old" at 1. Undated items follow newest first: 100, 50, 20, 1. "2025 -06-01"
// does not parse, so it ranks as undated.
TEST(GroupTodoItems, OrdersDatedFirstByDateThenNewerFirst)
{
    const QList<TodoGroup> groups = groupTodoItems(
        {
            item("A", "undated-old", "待定", 1),
            item("A", "june-20-old", "2025-06-20", 1),
            item("A", "free-text-new", "尽快", 50),
            item("A", "june-20-new", "6月20日", 9),
            item("A", "empty", "", 20),
            item("A", "june-11", "2025/6/11", 0),
            item("A", "spaced", "2025 -06-01", 100),
            item("A", "may-1", "2025年5月1日", 0),
        },
        {meeting("A", "会", 0)}, kNow);
    ASSERT_EQ(groups.size(), 1);
    EXPECT_THAT(texts(groups[0]), testing::ElementsAre("may-1", "june-11", "june-20-new", "june-20-old", "spaced",
                                                       "free-text-new", "empty", "undated-old"));
}

// Meetings without items produce no empty groups.
TEST(GroupTodoItems, NoItemsGiveNoGroups)
{
    EXPECT_TRUE(groupTodoItems({}, {meeting("A", "会", 0)}, kNow).isEmpty());
}

// expected holds the location, or nothing when the id is refused.
struct LocationCase {
    const char* meetingId;
    std::optional<const char*> expected;
};

std::ostream& operator<<(std::ostream& out, const LocationCase& row)
{
    return out << '"' << row.meetingId << '"';
}

class TodoMeetingLocation : public testing::TestWithParam<LocationCase> {};

TEST_P(TodoMeetingLocation, EncodesUsableIdsAndRefusesOthers)
{
    const LocationCase& row = GetParam();
    const std::optional<QString> location = todoMeetingLocation(QString::fromUtf8(row.meetingId));
    if (!row.expected) {
        EXPECT_EQ(location, std::nullopt);
        return;
    }
    EXPECT_EQ(location, QString::fromUtf8(*row.expected));
}

// The id is percent-encoded after "/postmeeting/": space, "?", "#" and "%" are escaped and
// non-ASCII goes out as UTF-8 bytes. Empty ids, and ids holding a slash, give no location.
INSTANTIATE_TEST_SUITE_P(Table, TodoMeetingLocation,
                         testing::Values(LocationCase{"m-42", "/postmeeting/m-42"},
                                         LocationCase{"a b?c#d", "/postmeeting/a%20b%3Fc%23d"},
                                         LocationCase{"%41", "/postmeeting/%2541"},
                                         LocationCase{"会议", "/postmeeting/%E4%BC%9A%E8%AE%AE"},
                                         LocationCase{"", std::nullopt},
                                         LocationCase{"a/b", std::nullopt},
                                         LocationCase{"/", std::nullopt}));

} // namespace
} // namespace cf
