#pragma once

#include <vector>

#include <QAbstractListModel>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include "features/todos/logic/todo_groups.h"
#include "native/generated/core_types.h"
#include "platform/list/list_roles.h"

namespace cf {

// One row of the to-do list: a meeting's heading, or one of its items.
struct TodoListRow {
    bool isGroup = false;
    QString meetingId;
    // "todo-group-<meetingId>" or "todo-item-<meetingId>-<index>".
    QString key;
    // A heading's title and "<date> · <n> 项待办".
    QString title;
    QString summary;
    // An item as stored, its place in its group and whether it is overdue.
    ActionItemRow item{};
    qsizetype index = 0;
    bool overdue = false;

    friend bool operator==(const TodoListRow&, const TodoListRow&) = default;
};

// The to-do page's rows: each group's heading followed by its items. A new
// list of groups is laid against the shown rows: rows that stay keep their
// identity and are announced changed only when they differ, new rows are
// inserted and gone rows removed where they are, so a reload that adds one
// item moves nothing else on screen. Answers RowIdentityRole and RowKeyRole
// as the shared long-list models do; unlike those, whose rows arrive at the
// end, a reload here may put rows between others, so the model lays the
// lists against each other itself.
class TodoListModel final : public QAbstractListModel {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TodoListModel)

public:
    enum Role : int {
        IsGroupRole = FirstRowRole,
        MeetingIdRole,
        // The heading's title or the item's text.
        TitleRole,
        SummaryRole,
        OwnerRole,
        DeadlineRole,
        PriorityRole,
        OverdueRole,
    };

    explicit TodoListModel(QObject* parent = nullptr);
    ~TodoListModel() override;

    // Overdue marks are read against `now`.
    void setGroups(const QList<TodoGroup>& groups, const QDateTime& now);
    void setGroups(const QList<TodoGroup>& groups);

    qsizetype size() const { return static_cast<qsizetype>(m_rows.size()); }
    const TodoListRow& at(qsizetype row) const { return m_rows.at(static_cast<std::size_t>(row)).row; }
    // Index of the row with this key, or -1.
    qsizetype rowIndexOfKey(const QString& key) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    struct Stored {
        TodoListRow row;
        // What the row stands for across reloads: its heading's meeting, or
        // its item's meeting, creation, text and repeat count.
        QString match;
        quint64 identity = 0;
    };

    void removeRuns(const std::vector<bool>& keep);
    void reindexKeys();

    std::vector<Stored> m_rows;
    QHash<QString, qsizetype> m_indexOfKey;
    quint64 m_nextIdentity = 1;
};

} // namespace cf
