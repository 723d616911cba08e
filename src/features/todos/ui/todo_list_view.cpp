/*
 * Shows the to-do model's rows through the row delegate and turns pointer and key input into two
 * signals. openRequested carries a row's meeting id; refreshRequested fires when the list is
 * pulled past its top with the wheel. Upward wheel turns at the top add to m_pull, which
 * paintEvent draws as a ring, and the single-shot timer resets it after a pause. A click counts
 * only inside the delegate's clickable rect, on both press and release, and hover follows the same
 * rect.
 */
#include "features/todos/ui/todo_list_view.h"

#include <algorithm>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include "features/todos/logic/todo_list_model.h"
#include "features/todos/ui/todo_row_delegate.h"
#include "ui/list/row_pointer.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/app_button_keys.h"

namespace cf {

namespace {

// Three notches of the wheel, or as far on a touchpad.
constexpr int kPullToRefresh = 360;
// A pause this long in the wheel's turning lets the pull go.
constexpr int kPullReleaseMs = 400;
// The ring's diameter in pixels.
constexpr int kRingSize = 28;

} // namespace

TodoListView::TodoListView(TodoListModel* model, QWidget* parent)
    : BatchedListView(parent)
    , m_model(model)
    , m_delegate(new TodoRowDelegate(this))
    , m_pullRelease(new QTimer(this))
{
    setItemDelegate(m_delegate);
    setModel(model);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    m_pullRelease->setSingleShot(true);
    m_pullRelease->setInterval(kPullReleaseMs);
    // When the timer fires after a pause in the wheel, the pull goes back to zero.
    connect(m_pullRelease, &QTimer::timeout, this, [this] { setPull(0); });
}

int TodoListView::pullToRefreshDistance()
{
    return kPullToRefresh;
}

void TodoListView::setPull(int distance)
{
    // An unchanged distance skips the repaint.
    if (distance == m_pull)
        return;
    m_pull = distance;
    viewport()->update();
}

void TodoListView::wheelEvent(QWheelEvent* event)
{
    const int up = event->angleDelta().y();
    const QScrollBar* bar = verticalScrollBar();
    // A fling's coasting reaching the top is no pull of the user's.
    if (up > 0 && bar->value() == bar->minimum() && event->phase() != Qt::ScrollMomentum) {
        event->accept();
        // Example: notches of 120 give 120, then 240; the third reaches 360 ≥ 360, so the pull
        // resets and a refresh is requested.
        if (m_pull + up >= kPullToRefresh) {
            m_pullRelease->stop();
            setPull(0);
            emit refreshRequested();
            return;
        }
        setPull(m_pull + up);
        // Restarting the timer on each notch means a 400 ms pause drops the pull.
        m_pullRelease->start();
        return;
    }
    // Any other user wheel movement cancels a pull; momentum events leave it alone. Both kinds are
    // passed on to scroll the list.
    if (event->phase() != Qt::ScrollMomentum) {
        m_pullRelease->stop();
        setPull(0);
    }
    BatchedListView::wheelEvent(event);
}

void TodoListView::paintEvent(QPaintEvent* event)
{
    BatchedListView::paintEvent(event);
    if (m_pull <= 0)
        return;
    // A ring that comes down and fills as the list is pulled.
    const qreal progress = std::min(1.0, static_cast<qreal>(m_pull) / kPullToRefresh);
    const AppColorScheme& scheme = AppColorScheme::of();
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    // Centered horizontally; the top edge moves from 4 to 24 px as progress goes from 0 to 1.
    const QRectF ring(viewport()->width() / 2.0 - kRingSize / 2.0, 4 + 20 * progress, kRingSize, kRingSize);
    painter.setPen(QPen(scheme.outlineVariant, 1));
    painter.setBrush(scheme.surfaceContainerHighest);
    painter.drawEllipse(ring);
    painter.setPen(QPen(scheme.primary, 2.5, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    // Qt angles are in 1/16 degree. The arc starts at 12 o'clock, and a negative span runs
    // clockwise, completing the circle at progress 1.
    painter.drawArc(ring.adjusted(6, 6, -6, -6), 90 * 16, -static_cast<int>(360 * 16 * progress));
}

TodoListView::~TodoListView() = default;

QRect TodoListView::rowRect(const QString& key) const
{
    // An unknown key gives an invalid index and so an empty rect.
    const QModelIndex index = listRowIndex(*m_model, m_model->rowIndexOfKey(key));
    return index.isValid() ? visualRect(index) : QRect();
}

QRect TodoListView::clickableRect(const QString& key) const
{
    const QModelIndex index = listRowIndex(*m_model, m_model->rowIndexOfKey(key));
    if (!index.isValid())
        return {};
    const QRect row = visualRect(index);
    // A row with a null visual rect gives an empty rect.
    return row.isNull() ? QRect() : TodoRowDelegate::clickableRect(row, index);
}

QModelIndex TodoListView::clickableAt(QPoint position) const
{
    const QModelIndex index = indexAt(position);
    // The point must fall in the row's clickable part, not just anywhere in the row.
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
    // The pointing-hand cursor shows only over a clickable part.
    viewport()->setCursor(index.isValid() ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void TodoListView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return BatchedListView::mousePressEvent(event);
    // A left press is always accepted, so the base list never selects on its own. m_pressed is
    // invalid when the press misses every clickable part.
    event->accept();
    m_pressed = clickableAt(event->position().toPoint());
    if (m_pressed.isValid()) {
        setFocus(Qt::MouseFocusReason);
        // NoUpdate moves the current index without selecting, so an activation key then opens the
        // same row.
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
    // The release must fall on the same clickable row as the press; otherwise nothing opens.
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
    // Other keys, or no current row, go to the base list's handling.
    if (!isActivationKey(event) || !currentIndex().isValid())
        return BatchedListView::keyPressEvent(event);
    event->accept();
    emit openRequested(currentIndex().data(TodoListModel::MeetingIdRole).toString());
}

void TodoListView::leaveEvent(QEvent* event)
{
    // Leaving the view clears the hover highlight and resets the cursor.
    hover({});
    BatchedListView::leaveEvent(event);
}

} // namespace cf
