// The to-do list's rows: what a new list of groups announces against the
// shown rows, the keys the page's rows are found by, and the overdue mark.

#include "features/todos/logic/todo_list_model.h"

#include <ostream>

#include <gmock/gmock.h>

#include <QDate>
#include <QStringList>

namespace cf {
namespace {

const QDateTime kNow(QDate(2025, 6, 1), QTime(10, 0));

// Builds an item with a fixed owner and priority, so rows differ only by meeting, text,
// createdAtMs and deadline; the deadline defaults to 待定, the value the pages show for an undated
// item.
ActionItemRow item(const char* meetingId, const char* text, qint64 createdAtMs, const char* deadline = "待定")
{
    ActionItemRow row{};
    row.meetingId = QString::fromUtf8(meetingId);
    row.text = QString::fromUtf8(text);
    row.owner = QStringLiteral("张三");
    row.deadline = QString::fromUtf8(deadline);
    row.priority = QStringLiteral("中");
    row.createdAtMs = createdAtMs;
    return row;
}

TodoGroup group(const char* meetingId, QList<ActionItemRow> items)
{
    // The heading title is 会议 followed by the id and the start time is 0, so two groups of the
    // same meeting differ only in their items.
    return TodoGroup{QString::fromUtf8(meetingId), QStringLiteral("会议 ") + QString::fromUtf8(meetingId), 0,
                     std::move(items)};
}

// A: two items, B: one.
QList<TodoGroup> shown()
{
    return {group("A", {item("A", "一", 1), item("A", "二", 2)}), group("B", {item("B", "三", 3)})};
}

// Reads each row's RowKeyRole in row order, the form the table's expected keys are written in.
QStringList keysOf(const TodoListModel& model)
{
    QStringList keys;
    for (int row = 0; row < model.rowCount(); ++row)
        keys.append(model.index(row).data(RowKeyRole).toString());
    return keys;
}

// Turns each rowsInserted, rowsRemoved, dataChanged and modelReset into a short line so a test can
// compare the exact sequence; dataChanged keeps only its first and last row, not the roles.
struct Notices {
    explicit Notices(TodoListModel& model)
    {
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, [this](const QModelIndex&, int first, int last) {
            seen.append(QStringLiteral("insert %1-%2").arg(first).arg(last));
        });
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved, [this](const QModelIndex&, int first, int last) {
            seen.append(QStringLiteral("remove %1-%2").arg(first).arg(last));
        });
        QObject::connect(&model, &QAbstractItemModel::dataChanged,
                         [this](const QModelIndex& from, const QModelIndex& to) {
                             seen.append(QStringLiteral("change %1-%2").arg(from.row()).arg(to.row()));
                         });
        QObject::connect(&model, &QAbstractItemModel::modelReset, [this] { seen.append(QStringLiteral("reset")); });
    }
    QStringList seen;
};

struct ReloadCase {
    const char* name;
    QList<TodoGroup> next;
    QStringList notices;
    QStringList keys;
};

// Lets gtest report a failing table row by its name.
std::ostream& operator<<(std::ostream& out, const ReloadCase& row)
{
    return out << row.name;
}

class TodoListModelReload : public testing::TestWithParam<ReloadCase> {};

TEST_P(TodoListModelReload, AnnouncesOnlyWhatDiffers)
{
    TodoListModel model;
    model.setGroups(shown(), kNow);
    QList<QVariant> identities;
    for (int row = 0; row < model.rowCount(); ++row)
        identities.append(model.index(row).data(RowIdentityRole));
    // Connected only after the first load, so the first list's own insert is not part of what a
    // case expects.
    Notices notices(model);
    model.setGroups(GetParam().next, kNow);
    EXPECT_EQ(notices.seen, GetParam().notices);
    EXPECT_EQ(keysOf(model), GetParam().keys);
    // What each row shows is that of the new list.
    TodoListModel fresh;
    fresh.setGroups(GetParam().next, kNow);
    ASSERT_EQ(model.size(), fresh.size());
    // Compares whole rows with operator== rather than only keys, so a reload that kept the keys
    // but left an old owner, text or summary on a row fails here; the key names the row in the
    // failure.
    for (qsizetype i = 0; i < model.size(); ++i)
        EXPECT_TRUE(model.at(i) == fresh.at(i)) << model.at(i).key.toStdString();
}

// With A at rows 0-2 and B at rows 3-4: an item added at A's end is inserted at row 3, and A's
// heading at row 0 changes because its count goes from 2 to 3. Added at A's start, 四 is inserted
// at row 1, and 一 and 二, now at rows 2-3, change because their keys become A-1 and A-2. Swapping
// the groups removes B's two rows and inserts them at 0-1 instead of moving A's three. When no row
// is kept, or the new list is empty, a single reset is expected.
INSTANTIATE_TEST_SUITE_P(
    Table, TodoListModelReload,
    testing::Values(
        ReloadCase{"the same list",
                   shown(),
                   {},
                   {"todo-group-A", "todo-item-A-0", "todo-item-A-1", "todo-group-B", "todo-item-B-0"}},
        ReloadCase{
            "one item more at a group's end",
            {group("A", {item("A", "一", 1), item("A", "二", 2), item("A", "四", 4)}),
             group("B", {item("B", "三", 3)})},
            {"insert 3-3", "change 0-0"},
            {"todo-group-A", "todo-item-A-0", "todo-item-A-1", "todo-item-A-2", "todo-group-B", "todo-item-B-0"}},
        ReloadCase{
            "one item more at a group's start: those after it take new places",
            {group("A", {item("A", "四", 4), item("A", "一", 1), item("A", "二", 2)}),
             group("B", {item("B", "三", 3)})},
            {"insert 1-1", "change 0-0", "change 2-3"},
            {"todo-group-A", "todo-item-A-0", "todo-item-A-1", "todo-item-A-2", "todo-group-B", "todo-item-B-0"}},
        ReloadCase{"an item gone",
                   {group("A", {item("A", "二", 2)}), group("B", {item("B", "三", 3)})},
                   {"remove 1-1", "change 0-1"},
                   {"todo-group-A", "todo-item-A-0", "todo-group-B", "todo-item-B-0"}},
        ReloadCase{
            "a group gone", {group("B", {item("B", "三", 3)})}, {"remove 0-2"}, {"todo-group-B", "todo-item-B-0"}},
        ReloadCase{"a new meeting's group first",
                   {group("C", {item("C", "五", 5)}), group("A", {item("A", "一", 1), item("A", "二", 2)}),
                    group("B", {item("B", "三", 3)})},
                   {"insert 0-1"},
                   {"todo-group-C", "todo-item-C-0", "todo-group-A", "todo-item-A-0", "todo-item-A-1", "todo-group-B",
                    "todo-item-B-0"}},
        ReloadCase{"two groups swapped: the shorter one moves",
                   {group("B", {item("B", "三", 3)}), group("A", {item("A", "一", 1), item("A", "二", 2)})},
                   {"remove 3-4", "insert 0-1"},
                   {"todo-group-B", "todo-item-B-0", "todo-group-A", "todo-item-A-0", "todo-item-A-1"}},
        ReloadCase{
            "nothing in common", {group("C", {item("C", "五", 5)})}, {"reset"}, {"todo-group-C", "todo-item-C-0"}},
        ReloadCase{"all gone", {}, {"reset"}, {}}));

TEST(TodoListModelTest, AFirstListIsOneInsertAndRowsKeepTheirIdentityWhenChanged)
{
    TodoListModel model;
    Notices notices(model);
    model.setGroups(shown(), kNow);
    // Two headings and three items make rows 0-4, announced as a single insert.
    EXPECT_EQ(notices.seen, QStringList{QStringLiteral("insert 0-4")});
    const QVariant identity = model.index(4).data(RowIdentityRole);
    QList<TodoGroup> renamed = shown();
    renamed[1].items[0].owner = QStringLiteral("李四");
    model.setGroups(renamed, kNow);
    // Only the owner of B's item changed, so only row 4 is announced, and its identity value stays
    // the one read before.
    EXPECT_EQ(notices.seen.last(), QStringLiteral("change 4-4"));
    EXPECT_EQ(model.index(4).data(RowIdentityRole), identity);
    EXPECT_EQ(model.index(4).data(TodoListModel::OwnerRole).toString(), QStringLiteral("李四"));
}

TEST(TodoListModelTest, HeadingsAndItemsAnswerTheirRoles)
{
    TodoListModel model;
    model.setGroups({TodoGroup{QStringLiteral("m"),
                               QStringLiteral("周会"),
                               QDateTime(QDate(2025, 3, 5), QTime(9, 30)).toMSecsSinceEpoch(),
                               {item("m", "补交材料", 1, "2025-05-31"), item("m", "发邮件", 2, "2025-06-01")}}},
                    kNow);
    // Row 0 is the heading; its summary joins the meeting's start date, 2025-03-05, with the item
    // count, 2.
    const QModelIndex heading = model.index(0);
    EXPECT_TRUE(heading.data(TodoListModel::IsGroupRole).toBool());
    EXPECT_EQ(heading.data(TodoListModel::TitleRole).toString(), QStringLiteral("周会"));
    EXPECT_EQ(heading.data(TodoListModel::SummaryRole).toString(), QStringLiteral("2025-03-05 · 2 项待办"));
    EXPECT_EQ(heading.data(TodoListModel::MeetingIdRole).toString(), QStringLiteral("m"));
    const QModelIndex yesterday = model.index(1);
    EXPECT_FALSE(yesterday.data(TodoListModel::IsGroupRole).toBool());
    EXPECT_EQ(yesterday.data(Qt::ToolTipRole).toString(), QStringLiteral("补交材料"));
    EXPECT_EQ(yesterday.data(TodoListModel::DeadlineRole).toString(), QStringLiteral("2025-05-31"));
    // kNow is 2025-06-01 10:00, so the 2025-05-31 deadline is past; the next row's deadline falls
    // on kNow's own day and is not marked.
    EXPECT_TRUE(yesterday.data(TodoListModel::OverdueRole).toBool());
    EXPECT_FALSE(model.index(2).data(TodoListModel::OverdueRole).toBool()) << "due today is not overdue";
    EXPECT_EQ(model.rowIndexOfKey(QStringLiteral("todo-item-m-1")), 2);
    EXPECT_EQ(model.rowIndexOfKey(QStringLiteral("todo-item-m-2")), -1);
}

// Two items alike in every field are two rows, and a reload keeps both.
TEST(TodoListModelTest, IdenticalItemsAreRowsOfTheirOwn)
{
    TodoListModel model;
    // Two items with the same text, owner, deadline and createdAtMs.
    const QList<TodoGroup> twins{group("A", {item("A", "一", 1), item("A", "一", 1)})};
    model.setGroups(twins, kNow);
    Notices notices(model);
    model.setGroups(twins, kNow);
    // Reloading the same twins announces nothing and keeps both keys, so equal items are matched
    // one to one rather than both to the first.
    EXPECT_TRUE(notices.seen.isEmpty());
    EXPECT_EQ(keysOf(model), (QStringList{"todo-group-A", "todo-item-A-0", "todo-item-A-1"}));
}

} // namespace
} // namespace cf
