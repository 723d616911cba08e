#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include "features/todos/logic/todo_groups.h"
#include "native/generated/core_types.h"
#include "platform/list/list_model_base.h"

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
    // What the row stands for across reloads: its heading's meeting, or its
    // item's meeting, creation, text and repeat count.
    QString match;

    friend bool operator==(const TodoListRow&, const TodoListRow&) = default;
};

// The to-do page's rows: each group's heading followed by its items. A new
// list of groups is laid against the shown rows (the list base's keyed
// replace), so a reload that adds one item moves nothing else on screen.
// A row's key names its place ("todo-item-<meetingId>-<index>"), so rows
// are matched by what they stand for instead.
class TodoListModel final : public ListModelBase<TodoListRow> {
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

    QHash<int, QByteArray> roleNames() const override;

protected:
    QString keyOf(const TodoListRow& row) const override { return row.key; }
    QString matchKeyOf(const TodoListRow& row) const override { return row.match; }
    QVariant rowData(const TodoListRow& row, int role) const override;
};

} // namespace cf
