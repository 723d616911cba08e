#pragma once

#include <QPersistentModelIndex>
#include <QRect>
#include <QString>

#include "ui/list/batched_list_view.h"

class QTimer;

namespace cf {

class TodoListModel;
class TodoRowDelegate;

// The to-do list: headings and cards painted by TodoRowDelegate. A click on
// a heading or a card, or Enter (or Space) on the focused row, asks to open
// that row's meeting. Pulling the list down past its top (scrolling on
// upwards with the wheel or the touchpad once it is there) asks for a
// refresh when pulled far enough; a ring at the top fills as it is pulled,
// and a pull let go of early springs back.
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

    // How far the list is pulled past its top, in wheel units (120 a
    // notch); a pull of pullToRefreshDistance() asks for a refresh.
    int pullDistance() const { return m_pull; }
    static int pullToRefreshDistance();

signals:
    void openRequested(const QString& meetingId);
    void refreshRequested();

protected:
    void wheelEvent(QWheelEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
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
    void setPull(int distance);

    TodoListModel* m_model;
    TodoRowDelegate* m_delegate;
    QPersistentModelIndex m_pressed;
    int m_pull = 0;
    // A pull let go of before it was far enough springs back.
    QTimer* m_pullRelease;
};

} // namespace cf
