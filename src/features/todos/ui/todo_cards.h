#pragma once

#include <functional>

#include <QString>
#include <QWidget>

#include "features/todos/logic/todo_groups.h"

namespace cf {

// A meeting's heading in the to-do list: its title over "<date> · <n> 项待办";
// a click opens the meeting.
class TodoGroupHeader final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TodoGroupHeader)

public:
    TodoGroupHeader(const TodoGroup& group, std::function<void()> onOpen, QWidget* parent = nullptr);
};

// One to-do: its text, owner and deadline (marked when overdue), the
// priority pill; a click anywhere opens its meeting. Shows the item as
// stored and changes nothing.
class TodoCard final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TodoCard)

public:
    TodoCard(const ActionItemRow& item, qsizetype index, std::function<void()> onOpen, QWidget* parent = nullptr);
};

} // namespace cf
