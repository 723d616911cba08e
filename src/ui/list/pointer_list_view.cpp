/*
 * Turns pointer events on the viewport into hover, press and click state for subclasses. Moves and
 * leaving the viewport update the hovered row and repaint only the rows whose look changes. A left
 * press on a row that takesPress() accepts hovers it and, if startsClick() agrees, is kept until
 * clickedRow() takes it on release. Tool-tip events go to the subclass's showToolTip().
 */
#include "ui/list/pointer_list_view.h"

#include <QHelpEvent>
#include <QMouseEvent>

#include "ui/list/row_pointer.h"

namespace cf {

PointerListView::PointerListView(QWidget* parent) : BatchedListView(parent)
{
    // Tracking on both the widget and its viewport delivers moves with no button held, so the
    // hover follows the pointer.
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
}

PointerListView::~PointerListView() = default;

QModelIndex PointerListView::hoverTarget(const QPoint& position) const
{
    return indexAt(position);
}

bool PointerListView::takesPress(const QModelIndex&) const
{
    return true;
}

bool PointerListView::startsClick(const QModelIndex&, const QPoint&) const
{
    return true;
}

void PointerListView::hover(const QPoint& position)
{
    const QModelIndex previous = hoveredRow();
    const QModelIndex next = hoverTarget(position);
    if (previous == next)
        return;
    setHoveredRow(next);
    repaintHoverChange(*this, previous, next);
}

QPersistentModelIndex PointerListView::clickedRow(const QMouseEvent& release)
{
    return takeClickedRow(m_pressed, *this, release);
}

bool PointerListView::viewportEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::Leave:
        // A point outside every row makes the default hoverTarget() return an invalid index, which
        // clears the hover.
        hover(QPoint(-1, -1));
        break;
    case QEvent::ToolTip:
        showToolTip(*static_cast<QHelpEvent*>(event));
        return true;
    default:
        break;
    }
    return BatchedListView::viewportEvent(event);
}

void PointerListView::mouseMoveEvent(QMouseEvent* event)
{
    hover(event->position().toPoint());
    BatchedListView::mouseMoveEvent(event);
}

void PointerListView::mousePressEvent(QMouseEvent* event)
{
    // Every press clears the one before it, so a right press or a press off a row leaves no click
    // pending.
    m_pressed = QPersistentModelIndex();
    const QPoint position = event->position().toPoint();
    const QModelIndex index = indexAt(position);
    if (event->button() == Qt::LeftButton && index.isValid() && takesPress(index)) {
        hover(position);
        if (startsClick(index, position))
            m_pressed = index;
    }
    // The press is accepted without the base class, so the view's own selection and editing never
    // see it.
    event->accept();
}

void PointerListView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A double click takes the press path, so it counts as one more press.
    mousePressEvent(event);
}

} // namespace cf
