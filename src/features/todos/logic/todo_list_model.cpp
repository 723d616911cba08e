/*
 * Turns grouped to-dos into the flat rows of a list model. Each group gives a heading row followed
 * by one row per item, and setGroups hands the whole new list to the base's replaceRows. Every row
 * carries a key naming its place and a match string naming what it stands for; the base reads
 * these through keyOf and matchKeyOf. rowData answers the roles per row kind, and roleNames
 * exposes them by name.
 */
#include "features/todos/logic/todo_list_model.h"

#include <utility>

#include "features/todos/logic/todo_deadline.h"

namespace cf {

namespace {

// `now` is used only for the overdue marks.
QList<TodoListRow> rowsOf(const QList<TodoGroup>& groups, const QDateTime& now)
{
    QList<TodoListRow> rows;
    // Sizes the list for every row: for example, two groups with 3 and 1 items reserve 2 + 4 = 6
    // rows.
    qsizetype count = groups.size();
    for (const TodoGroup& group : groups)
        count += group.items.size();
    rows.reserve(count);
    // Counts, for each base string, how many items with that base have been seen so far.
    QHash<QString, int> repeats;
    for (const TodoGroup& group : groups) {
        TodoListRow heading;
        heading.isGroup = true;
        heading.meetingId = group.meetingId;
        heading.key = QStringLiteral("todo-group-") + group.meetingId;
        heading.title = group.title;
        heading.summary = formatTodoGroupDate(group.dateMs) + QStringLiteral(" · ")
                          + QString::number(group.items.size()) + QStringLiteral(" 项待办");
        // The "g\n" prefix keeps a heading's match apart from any item's match, which begins with
        // "i\n".
        heading.match = QStringLiteral("g\n") + group.meetingId;
        rows.append(std::move(heading));
        for (qsizetype i = 0; i < group.items.size(); ++i) {
            const ActionItemRow& item = group.items.at(i);
            TodoListRow row;
            row.meetingId = group.meetingId;
            // The key holds the item's index in its group, so it changes when items move; the
            // match below does not.
            row.key = QStringLiteral("todo-item-%1-%2").arg(group.meetingId).arg(i);
            row.title = item.text;
            row.item = item;
            row.index = i;
            row.overdue = isTodoOverdue(item.deadline, now);
            // Two items alike in all of this are told apart by their order.
            const QString base =
                QStringLiteral("i\n%1\n%2\n%3").arg(group.meetingId).arg(item.createdAtMs).arg(item.text);
            // Example: two items in meeting m with the same creation time and text get matches
            // ending "\n0" and "\n1". A third, different item gets its own "\n0".
            const int repeat = repeats[base]++;
            row.match = base + QLatin1Char('\n') + QString::number(repeat);
            rows.append(std::move(row));
        }
    }
    return rows;
}

} // namespace

TodoListModel::TodoListModel(QObject* parent)
    : ListModelBase(parent)
{
}

TodoListModel::~TodoListModel() = default;

void TodoListModel::setGroups(const QList<TodoGroup>& groups)
{
    // Overdue marks are read against the current local time.
    setGroups(groups, QDateTime::currentDateTime());
}

void TodoListModel::setGroups(const QList<TodoGroup>& groups, const QDateTime& now)
{
    replaceRows(rowsOf(groups, now));
}

QVariant TodoListModel::rowData(const TodoListRow& row, int role) const
{
    // Item-only roles give an empty QVariant for headings, and the summary gives an empty QVariant
    // for items.
    switch (role) {
    case IsGroupRole:
        return row.isGroup;
    case MeetingIdRole:
        return row.meetingId;
    // Display, tooltip and title all give the title, which for an item row is the item's text.
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
    case TitleRole:
        return row.title;
    case SummaryRole:
        return row.isGroup ? QVariant(row.summary) : QVariant();
    case OwnerRole:
        return row.isGroup ? QVariant() : QVariant(row.item.owner);
    case DeadlineRole:
        return row.isGroup ? QVariant() : QVariant(row.item.deadline);
    case PriorityRole:
        return row.isGroup ? QVariant() : QVariant(row.item.priority);
    case OverdueRole:
        return row.isGroup ? QVariant() : QVariant(row.overdue);
    default:
        return {};
    }
}

QHash<int, QByteArray> TodoListModel::roleNames() const
{
    // Starts from the base's names so the base's own roles stay reachable.
    QHash<int, QByteArray> names = ListModelBase::roleNames();
    names.insert(IsGroupRole, QByteArrayLiteral("isGroup"));
    names.insert(MeetingIdRole, QByteArrayLiteral("meetingId"));
    names.insert(TitleRole, QByteArrayLiteral("title"));
    names.insert(SummaryRole, QByteArrayLiteral("summary"));
    names.insert(OwnerRole, QByteArrayLiteral("owner"));
    names.insert(DeadlineRole, QByteArrayLiteral("deadline"));
    names.insert(PriorityRole, QByteArrayLiteral("priority"));
    names.insert(OverdueRole, QByteArrayLiteral("overdue"));
    return names;
}

} // namespace cf
