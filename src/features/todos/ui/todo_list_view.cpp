#include "features/todos/ui/todo_list_view.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include "features/todos/logic/todo_list_model.h"
#include "features/todos/ui/todo_row_delegate.h"
#include "ui/list/row_pointer.h"
#include "ui/widgets/app_button_keys.h"

namespace cf {

TodoListView::TodoListView(TodoListModel* model, QWidget* parent)
    : BatchedListView(parent)
    , m_model(model)
    , m_delegate(new TodoRowDelegate(this))
{
    setItemDelegate(m_delegate);
    setModel(model);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
}

TodoListView::~TodoListView() = default;

QRect TodoListView::rowRect(const QString& key) const
{
    const QModelIndex index = listRowIndex(*m_model, m_model->rowIndexOfKey(key));
    return index.isValid() ? visualRect(index) : QRect();
}

QRect TodoListView::clickableRect(const QString& key) const
{
    const QModelIndex index = listRowIndex(*m_model, m_model->rowIndexOfKey(key));
    if (!index.isValid())
        return {};
    const QRect row = visualRect(index);
    return row.isNull() ? QRect() : TodoRowDelegate::clickableRect(row, index);
}

QModelIndex TodoListView::clickableAt(QPoint position) const
{
    const QModelIndex index = indexAt(position);
    if (!index.isValid() || !TodoRowDelegate::clickableRect(visualRect(index), index).contains(position))
        return {};
    return index;
}

void TodoListView::hover(const QModelIndex& index)
{
    const QModelIndex previous = m_delegate->hovered();
    if (previous == index)
        return;
    m_delegate->setHovered(index);
    repaintHoverChange(*this, previous, index);
    viewport()->setCursor(index.isValid() ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void TodoListView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return BatchedListView::mousePressEvent(event);
    event->accept();
    m_pressed = clickableAt(event->position().toPoint());
    if (m_pressed.isValid()) {
        setFocus(Qt::MouseFocusReason);
        selectionModel()->setCurrentIndex(m_pressed, QItemSelectionModel::NoUpdate);
    }
}

void TodoListView::mouseMoveEvent(QMouseEvent* event)
{
    hover(clickableAt(event->position().toPoint()));
    event->accept();
}

void TodoListView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return BatchedListView::mouseReleaseEvent(event);
    event->accept();
    const QPersistentModelIndex clicked = takeClickedRow(m_pressed, *this, *event);
    if (!clicked.isValid() || clickableAt(event->position().toPoint()) != clicked)
        return;
    emit openRequested(clicked.data(TodoListModel::MeetingIdRole).toString());
}

void TodoListView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A second tap is a tap of its own.
    mousePressEvent(event);
}

void TodoListView::keyPressEvent(QKeyEvent* event)
{
    if (!isActivationKey(event) || !currentIndex().isValid())
        return BatchedListView::keyPressEvent(event);
    event->accept();
    emit openRequested(currentIndex().data(TodoListModel::MeetingIdRole).toString());
}

void TodoListView::leaveEvent(QEvent* event)
{
    hover({});
    BatchedListView::leaveEvent(event);
}

} // namespace cf
