#include "features/todos/logic/todo_list_model.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "features/todos/logic/todo_deadline.h"

namespace cf {

namespace {

struct NextRow {
    TodoListRow row;
    QString match;
};

std::vector<NextRow> rowsOf(const QList<TodoGroup>& groups, const QDateTime& now)
{
    std::vector<NextRow> rows;
    qsizetype count = groups.size();
    for (const TodoGroup& group : groups)
        count += group.items.size();
    rows.reserve(static_cast<std::size_t>(count));
    QHash<QString, int> repeats;
    for (const TodoGroup& group : groups) {
        TodoListRow heading;
        heading.isGroup = true;
        heading.meetingId = group.meetingId;
        heading.key = QStringLiteral("todo-group-") + group.meetingId;
        heading.title = group.title;
        heading.summary = formatTodoGroupDate(group.dateMs) + QStringLiteral(" · ")
                          + QString::number(group.items.size()) + QStringLiteral(" 项待办");
        rows.push_back({std::move(heading), QStringLiteral("g\n") + group.meetingId});
        for (qsizetype i = 0; i < group.items.size(); ++i) {
            const ActionItemRow& item = group.items.at(i);
            TodoListRow row;
            row.meetingId = group.meetingId;
            row.key = QStringLiteral("todo-item-%1-%2").arg(group.meetingId).arg(i);
            row.title = item.text;
            row.item = item;
            row.index = i;
            row.overdue = isTodoOverdue(item.deadline, now);
            // Two items alike in all of this are told apart by their order.
            const QString base =
                QStringLiteral("i\n%1\n%2\n%3").arg(group.meetingId).arg(item.createdAtMs).arg(item.text);
            const int repeat = repeats[base]++;
            rows.push_back({std::move(row), base + QLatin1Char('\n') + QString::number(repeat)});
        }
    }
    return rows;
}

// Marks the entries of a longest run of `oldRows` values that increase, in
// order; entries of -1 (a row new to the list) take no part.
std::vector<bool> longestIncreasing(const std::vector<qsizetype>& oldRows)
{
    std::vector<bool> marked(oldRows.size(), false);
    std::vector<std::size_t> tails;
    std::vector<qsizetype> previous(oldRows.size(), -1);
    for (std::size_t j = 0; j < oldRows.size(); ++j) {
        const qsizetype value = oldRows[j];
        if (value < 0)
            continue;
        const auto at = std::lower_bound(tails.begin(), tails.end(), value,
                                         [&](std::size_t tail, qsizetype v) { return oldRows[tail] < v; });
        if (at != tails.begin())
            previous[j] = static_cast<qsizetype>(*std::prev(at));
        if (at == tails.end())
            tails.push_back(j);
        else
            *at = j;
    }
    for (qsizetype j = tails.empty() ? -1 : static_cast<qsizetype>(tails.back()); j >= 0;
         j = previous[static_cast<std::size_t>(j)])
        marked[static_cast<std::size_t>(j)] = true;
    return marked;
}

} // namespace

TodoListModel::TodoListModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

TodoListModel::~TodoListModel() = default;

void TodoListModel::setGroups(const QList<TodoGroup>& groups)
{
    setGroups(groups, QDateTime::currentDateTime());
}

void TodoListModel::setGroups(const QList<TodoGroup>& groups, const QDateTime& now)
{
    std::vector<NextRow> next = rowsOf(groups, now);
    const auto stored = [this](NextRow&& row) {
        return Stored{std::move(row.row), std::move(row.match), m_nextIdentity++};
    };

    QHash<QString, qsizetype> oldByMatch;
    oldByMatch.reserve(static_cast<qsizetype>(m_rows.size()));
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        oldByMatch.insert(m_rows[i].match, static_cast<qsizetype>(i));
    std::vector<qsizetype> oldRows(next.size(), -1);
    for (std::size_t j = 0; j < next.size(); ++j)
        oldRows[j] = oldByMatch.value(next[j].match, -1);
    // Rows that stay in the same order keep their place; one that moved
    // against the others goes and comes back where it now belongs.
    const std::vector<bool> kept = longestIncreasing(oldRows);
    std::vector<bool> keepOld(m_rows.size(), false);
    bool anyKept = false;
    for (std::size_t j = 0; j < next.size(); ++j) {
        if (kept[j]) {
            keepOld[static_cast<std::size_t>(oldRows[j])] = true;
            anyKept = true;
        }
    }

    if (!anyKept && !m_rows.empty()) {
        // Nothing stays: a new list as a whole.
        beginResetModel();
        m_rows.clear();
        m_rows.reserve(next.size());
        for (NextRow& row : next)
            m_rows.push_back(stored(std::move(row)));
        reindexKeys();
        endResetModel();
        return;
    }

    removeRuns(keepOld);
    std::vector<qsizetype> changed;
    std::size_t at = 0;
    for (std::size_t j = 0; j < next.size();) {
        if (kept[j]) {
            Stored& row = m_rows[at];
            if (!(row.row == next[j].row)) {
                row.row = std::move(next[j].row);
                changed.push_back(static_cast<qsizetype>(at));
            }
            ++at;
            ++j;
            continue;
        }
        std::size_t end = j;
        while (end < next.size() && !kept[end])
            ++end;
        std::vector<Stored> inserted;
        inserted.reserve(end - j);
        for (std::size_t k = j; k < end; ++k)
            inserted.push_back(stored(std::move(next[k])));
        beginInsertRows({}, static_cast<int>(at), static_cast<int>(at + inserted.size() - 1));
        m_rows.insert(m_rows.begin() + static_cast<std::ptrdiff_t>(at), std::make_move_iterator(inserted.begin()),
                      std::make_move_iterator(inserted.end()));
        endInsertRows();
        at += end - j;
        j = end;
    }
    reindexKeys();

    if (changed.empty())
        return;
    // One notice for the whole list saves the overhead when most rows changed.
    if (changed.size() * 2 > m_rows.size()) {
        emit dataChanged(index(static_cast<int>(changed.front())), index(static_cast<int>(changed.back())));
        return;
    }
    std::size_t runStart = 0;
    for (std::size_t i = 1; i <= changed.size(); ++i) {
        if (i < changed.size() && changed[i] == changed[i - 1] + 1)
            continue;
        emit dataChanged(index(static_cast<int>(changed[runStart])), index(static_cast<int>(changed[i - 1])));
        runStart = i;
    }
}

void TodoListModel::removeRuns(const std::vector<bool>& keep)
{
    for (std::size_t last = keep.size(); last > 0;) {
        if (keep[last - 1]) {
            --last;
            continue;
        }
        std::size_t first = last - 1;
        while (first > 0 && !keep[first - 1])
            --first;
        beginRemoveRows({}, static_cast<int>(first), static_cast<int>(last - 1));
        m_rows.erase(m_rows.begin() + static_cast<std::ptrdiff_t>(first),
                     m_rows.begin() + static_cast<std::ptrdiff_t>(last));
        endRemoveRows();
        last = first;
    }
}

void TodoListModel::reindexKeys()
{
    m_indexOfKey.clear();
    m_indexOfKey.reserve(static_cast<qsizetype>(m_rows.size()));
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        m_indexOfKey.insert(m_rows[i].row.key, static_cast<qsizetype>(i));
}

qsizetype TodoListModel::rowIndexOfKey(const QString& key) const
{
    return m_indexOfKey.value(key, -1);
}

int TodoListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant TodoListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.model() != this || index.row() >= rowCount())
        return {};
    const Stored& stored = m_rows[static_cast<std::size_t>(index.row())];
    const TodoListRow& row = stored.row;
    switch (role) {
    case RowIdentityRole:
        return QVariant::fromValue(stored.identity);
    case RowKeyRole:
        return row.key;
    case IsGroupRole:
        return row.isGroup;
    case MeetingIdRole:
        return row.meetingId;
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
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(RowIdentityRole, QByteArrayLiteral("rowIdentity"));
    names.insert(RowKeyRole, QByteArrayLiteral("rowKey"));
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
