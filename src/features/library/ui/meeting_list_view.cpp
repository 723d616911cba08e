/*
 * Turns presses on meeting cards into requests. It hit-tests with the delegate's shared geometry,
 * records the part under a left press, and emits open, resume or delete only when the release
 * lands on that same part of the same row. Mouse moves and leaving update the delegate's hover
 * state and repaint.
 */
#include "features/library/ui/meeting_list_view.h"

#include <QMouseEvent>

#include "core/meetings/meeting_card_rules.h"
#include "features/library/logic/meeting_list_model.h"

namespace cf {

MeetingListView::MeetingListView(MeetingListModel* model, QWidget* parent)
    : BatchedListView(parent)
    , m_model(model)
    , m_delegate(new MeetingCardDelegate(this))
{
    // Mouse tracking delivers moves without a pressed button, which drive the hover; selection is
    // off because a tap is an action here.
    setItemDelegate(m_delegate);
    setModel(model);
    setMouseTracking(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    viewport()->setCursor(Qt::PointingHandCursor);
}

MeetingListView::~MeetingListView() = default;

QRect MeetingListView::partRect(const QString& meetingId, MeetingCardPart part) const
{
    const Meeting* meeting = m_model->meetingWithId(meetingId);
    if (!meeting)
        return {};
    // Rows are keyed "m:" plus the meeting id; a missing key or an out-of-range row gives an empty
    // rect, and so does the none part.
    const qsizetype row = m_model->rowIndexOfKey(QStringLiteral("m:") + meetingId);
    if (row < 0 || row >= m_model->rowCount())
        return {};
    const QRect rect = visualRect(m_model->index(int(row)));
    const std::optional<QString>& current = m_model->currentRecordingId();
    const MeetingCardGeometry g = MeetingCardDelegate::cardGeometry(rect, *meeting, isCurrentRecording(*meeting, current),
                                                                    showsResumeButton(*meeting, current));
    switch (part) {
    case MeetingCardPart::resumeButton:
        return g.resumeButton;
    case MeetingCardPart::deleteButton:
        return g.deleteButton;
    case MeetingCardPart::body:
        // The body maps to the text box, not to the whole card.
        return g.text;
    case MeetingCardPart::none:
        break;
    }
    return {};
}

MeetingCardPart MeetingListView::partAt(const QModelIndex& index, QPoint position) const
{
    return index.isValid() ? MeetingCardDelegate::partAt(index, visualRect(index), position) : MeetingCardPart::none;
}

QString MeetingListView::meetingIdAt(const QModelIndex& index) const
{
    const Meeting* meeting = m_model->meetingAt(index.row());
    return meeting ? meeting->id : QString();
}

void MeetingListView::mousePressEvent(QMouseEvent* event)
{
    const QPoint position = event->position().toPoint();
    const QModelIndex index = indexAt(position);
    const MeetingCardPart part = partAt(index, position);
    // Right clicks are consumed even on a heading or a gap, so the base view never gets them.
    if (event->button() == Qt::RightButton) {
        event->accept();
        if (part != MeetingCardPart::none)
            emit menuRequested(meetingIdAt(index), event->globalPosition().toPoint());
        return;
    }
    if (event->button() != Qt::LeftButton)
        return BatchedListView::mousePressEvent(event);
    m_pressed = index;
    m_pressedPart = part;
    event->accept();
}

void MeetingListView::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint position = event->position().toPoint();
    const QModelIndex index = indexAt(position);
    m_delegate->setHovered(index, partAt(index, position));
    viewport()->update();
    event->accept();
}

void MeetingListView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_pressed.isValid())
        return BatchedListView::mouseReleaseEvent(event);
    event->accept();
    const QModelIndex pressed = m_pressed;
    m_pressed = QPersistentModelIndex();
    const QPoint position = event->position().toPoint();
    // A release on another row, outside any part, or on a different part of the same card (delete
    // pressed, body released) does nothing.
    const MeetingCardPart released = indexAt(position) == pressed ? partAt(pressed, position) : MeetingCardPart::none;
    if (released == MeetingCardPart::none || released != m_pressedPart)
        return;
    const QString meetingId = meetingIdAt(pressed);
    const Meeting* meeting = m_model->meetingWithId(meetingId);
    if (!meeting)
        return;
    switch (released) {
    case MeetingCardPart::resumeButton:
        // A busy resume, or a busy or refused delete, swallows the tap without a signal, matching
        // how paintCard greys those buttons.
        if (!m_model->isResumeBusy(meetingId))
            emit resumeRequested(meetingId);
        return;
    case MeetingCardPart::deleteButton:
        if (!m_model->isDeleteBusy(meetingId) && canDeleteMeeting(*meeting, m_model->currentRecordingId()))
            emit deleteRequested(meetingId);
        return;
    case MeetingCardPart::body:
        emit openRequested(meetingId);
        return;
    case MeetingCardPart::none:
        return;
    }
}

void MeetingListView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A second tap is a tap of its own.
    mousePressEvent(event);
}

void MeetingListView::leaveEvent(QEvent* event)
{
    // Clearing the hover on leave stops a button from staying highlighted once the pointer has
    // gone.
    m_delegate->setHovered({}, MeetingCardPart::none);
    viewport()->update();
    BatchedListView::leaveEvent(event);
}

} // namespace cf
