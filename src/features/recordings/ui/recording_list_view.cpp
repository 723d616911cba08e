/*
 * Turns mouse input on recording rows into export and delete requests. A press records the row and
 * the part of the row under it. A leftward drag past the slop becomes a swipe, and the offset is
 * handed to the delegate for that row. On release, a tap emits by the parts that were pressed and
 * released, and a swipe emits deleteRequested only when it went far enough, then springs back.
 * Moves without the left button only update hover.
 */
#include "features/recordings/ui/recording_list_view.h"

#include <algorithm>

#include <QMouseEvent>
#include <QVariantAnimation>

#include "features/recordings/logic/recording_list_model.h"

namespace cf {

namespace {

// Horizontal travel before a press becomes a swipe, and the travel that
// asks to delete when the button is let go.
constexpr int kSwipeSlop = 8;
// The trigger is capped at half the viewport: 400 wide needs 72 pixels of travel, 100 wide needs
// 50.
constexpr int kSwipeTrigger = 72;
constexpr int kSpringMs = 160;

} // namespace

RecordingListView::RecordingListView(RecordingListModel* model, QWidget* parent)
    : BatchedListView(parent)
    , m_model(model)
    , m_delegate(new RecordingRowDelegate(this))
{
    setItemDelegate(m_delegate);
    setModel(model);
    setMouseTracking(true);
    viewport()->setCursor(Qt::PointingHandCursor);
}

RecordingListView::~RecordingListView() = default;

QRect RecordingListView::rowRect(const QString& meetingId) const
{
    // An id not in the model, or an index out of range, gives an empty rect.
    const qsizetype row = m_model->rowIndexOfKey(meetingId);
    if (row < 0 || row >= m_model->rowCount())
        return {};
    return visualRect(m_model->index(int(row)));
}

RecordingInfo RecordingListView::infoAt(const QModelIndex& index) const
{
    return m_model->rowAt(index);
}

void RecordingListView::hover(QPoint position)
{
    const QModelIndex index = indexAt(position);
    const RecordingRowPart part =
        index.isValid() ? RecordingRowDelegate::partAt(visualRect(index), position) : RecordingRowPart::none;
    m_delegate->setHovered(index, part);
    viewport()->update();
}

void RecordingListView::setOffset(int offset)
{
    m_offset = offset;
    // The offset is always given to the pressed row, so only that row slides.
    m_delegate->setSwiped(m_pressed, offset);
    viewport()->update();
}

void RecordingListView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return BatchedListView::mousePressEvent(event);
    // A running spring is stopped so its value updates no longer move the row that is being
    // pressed again.
    if (m_spring)
        m_spring->stop();
    m_pressPos = event->position().toPoint();
    m_pressed = indexAt(m_pressPos);
    m_pressedPart = m_pressed.isValid() ? RecordingRowDelegate::partAt(visualRect(m_pressed), m_pressPos)
                                        : RecordingRowPart::none;
    m_swiping = false;
    // A new press starts with the row in place and no swipe.
    setOffset(0);
    event->accept();
}

void RecordingListView::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressed.isValid() || !(event->buttons() & Qt::LeftButton)) {
        hover(event->position().toPoint());
        return;
    }
    const int dx = event->position().toPoint().x() - m_pressPos.x();
    // Only a leftward drag can start a swipe. Once started, it lasts until release even if the
    // pointer comes back.
    if (!m_swiping && dx < -kSwipeSlop)
        m_swiping = true;
    if (m_swiping)
        setOffset(std::clamp(dx, -viewport()->width(), 0));
    event->accept();
}

void RecordingListView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_pressed.isValid())
        return BatchedListView::mouseReleaseEvent(event);
    event->accept();
    // Copied before m_pressed is cleared below.
    const QModelIndex pressed = m_pressed;
    const RecordingInfo info = infoAt(pressed);
    if (!m_swiping) {
        const QPoint position = event->position().toPoint();
        const RecordingRowPart released = RecordingRowDelegate::partAt(visualRect(pressed), position);
        m_pressed = QPersistentModelIndex();
        // A button acts when the press and the release are both on it; the
        // rest of the row exports.
        if (m_pressedPart == RecordingRowPart::deleteButton && released == RecordingRowPart::deleteButton)
            emit deleteRequested(info);
        else if (released != RecordingRowPart::none && released != RecordingRowPart::deleteButton
                 && m_pressedPart != RecordingRowPart::deleteButton)
            emit exportRequested(info);
        return;
    }
    m_swiping = false;
    // Compares the travel to the left against the trigger, e.g. an offset of -80 on a 400-wide
    // viewport deletes and -60 does not.
    const bool deletes = -m_offset >= std::min(kSwipeTrigger, viewport()->width() / 2);
    // The row springs back even when deleting.
    springBack();
    // The confirmation opens at once; the list changes only by a new load.
    if (deletes)
        emit deleteRequested(info);
}

void RecordingListView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A second tap is a tap of its own, not an edit or an activation.
    mousePressEvent(event);
}

void RecordingListView::leaveEvent(QEvent* event)
{
    m_delegate->setHovered({}, RecordingRowPart::none);
    viewport()->update();
    BatchedListView::leaveEvent(event);
}

void RecordingListView::springBack()
{
    // A row already in place needs no animation.
    if (m_offset == 0)
        return;
    auto* spring = new QVariantAnimation(this);
    spring->setDuration(kSpringMs);
    spring->setStartValue(m_offset);
    spring->setEndValue(0);
    spring->setEasingCurve(QEasingCurve::OutCubic);
    connect(spring, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) { setOffset(value.toInt()); });
    // Ends exactly at 0 regardless of the last value the animation reported.
    connect(spring, &QVariantAnimation::finished, this, [this] { setOffset(0); });
    m_spring = spring;
    // The animation deletes itself when it finishes or is stopped.
    spring->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace cf
