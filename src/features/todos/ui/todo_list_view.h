#pragma once

#include <QPersistentModelIndex>
#include <QRect>
#include <QString>

#include "ui/list/batched_list_view.h"

namespace cf {

class TodoListModel;
class TodoRowDelegate;

// The to-do list: headings and cards painted by TodoRowDelegate. A click on
// a heading or a card, or Enter (or Space) on the focused row, asks to open
// that row's meeting.
class TodoListView final : public BatchedListView {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TodoListView)

public:
    explicit TodoListView(TodoListModel* model, QWidget* parent = nullptr);
    ~TodoListView() override;

    TodoListModel* todoModel() const { return m_model; }
    TodoRowDelegate* rowDelegate() const { return m_delegate; }
    // The row's rectangle in the viewport; empty when there is no such row
    // or it is not laid out yet.
    QRect rowRect(const QString& key) const;
    // The part of the row that opens its meeting, in the viewport.
    QRect clickableRect(const QString& key) const;

signals:
    void openRequested(const QString& meetingId);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    // The row whose heading or card lies under `position`.
    QModelIndex clickableAt(QPoint position) const;
    void hover(const QModelIndex& index);

    TodoListModel* m_model;
    TodoRowDelegate* m_delegate;
    QPersistentModelIndex m_pressed;
};

} // namespace cf
