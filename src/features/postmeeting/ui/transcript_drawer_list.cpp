/*
 * Shows the transcript drawer's model as a painted list in which segments are looked up by id,
 * never by row. The model maps an id to its row, and the delegate decides whether a row shows its
 * star and edit buttons and where they sit within that row's rectangle. Hover state lives in the
 * delegate. The PointerListView base reaches it through the hover, press and tooltip overrides. A
 * release on a pressed row emits starClicked when it lands on the star, and otherwise may emit
 * segmentTapped, depending on the editable flag, the replacing flag and the row's editing role.
 */
#include "features/postmeeting/ui/transcript_drawer_list.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QToolTip>

#include "features/postmeeting/logic/transcript_drawer_items.h"
#include "features/postmeeting/ui/transcript_drawer_delegate.h"
#include "ui/list/row_pointer.h"
#include "ui/theme/transcript_pane_style.h"

namespace cf {

TranscriptDrawerList::TranscriptDrawerList(TranscriptDrawerListModel* model, bool editable, QWidget* parent)
    : PointerListView(parent)
    , m_model(model)
    , m_delegate(new TranscriptDrawerDelegate(editable, this))
    , m_editable(editable)
{
    setObjectName(QStringLiteral("transcript-list"));
    setItemDelegate(m_delegate);
    setModel(model);
}

TranscriptDrawerList::~TranscriptDrawerList() = default;

QModelIndex TranscriptDrawerList::indexOfSegment(const QString& segmentId) const
{
    // The row comes from the model's id lookup. Every caller below checks isValid(), so an invalid
    // index means "no such segment here".
    return listRowIndex(*m_model, m_model->rowOfSegment(segmentId));
}

QRect TranscriptDrawerList::rowRect(const QString& segmentId) const
{
    const QModelIndex index = indexOfSegment(segmentId);
    // visualRect is in viewport coordinates. An unknown id gives an empty rect, so any contains()
    // test on it fails.
    return index.isValid() ? visualRect(index) : QRect();
}

QRect TranscriptDrawerList::starRect(const QString& segmentId) const
{
    const QModelIndex index = indexOfSegment(segmentId);
    // An empty rect for a hidden star means neither the tooltip nor a release can hit a button
    // that is not painted.
    if (!index.isValid() || !m_delegate->isStarShown(index))
        return {};
    // The star's place inside the row comes from the delegate's static helper, worked out from the
    // row rectangle alone.
    return TranscriptDrawerDelegate::starRect(visualRect(index));
}

QRect TranscriptDrawerList::editRect(const QString& segmentId) const
{
    const QModelIndex index = indexOfSegment(segmentId);
    if (!index.isValid() || !m_delegate->isEditShown(index))
        return {};
    return TranscriptDrawerDelegate::editRect(visualRect(index));
}

QString TranscriptDrawerList::hoveredSegmentId() const
{
    const QModelIndex hovered = m_delegate->hovered();
    // Gives an empty string while no row is hovered.
    return hovered.isValid() ? hovered.data(TranscriptDrawerListModel::SegmentIdRole).toString() : QString();
}

void TranscriptDrawerList::setReplacing(bool replacing)
{
    // Returning on no change avoids pushing the same flag to the delegate and repainting for
    // nothing.
    if (replacing == m_replacing)
        return;
    m_replacing = replacing;
    m_delegate->setReplacing(replacing);
    // The delegate paints with the new flag only once the viewport repaints.
    viewport()->update();
}

QModelIndex TranscriptDrawerList::hoveredRow() const
{
    return m_delegate->hovered();
}

void TranscriptDrawerList::setHoveredRow(const QModelIndex& index)
{
    m_delegate->setHovered(index);
}

QModelIndex TranscriptDrawerList::hoverTarget(const QPoint& position) const
{
    // A list that cannot be edited shows no hover look.
    if (!m_editable)
        return hoveredRow();
    // In an editable list the row under the pointer becomes the hover, unless it is a gap; a gap
    // maps to an invalid index and so to no hover.
    const QModelIndex index = indexAt(position);
    return index.data(TranscriptDrawerListModel::IsGapRole).toBool() ? QModelIndex() : index;
}

bool TranscriptDrawerList::takesPress(const QModelIndex& index) const
{
    return !index.data(TranscriptDrawerListModel::IsGapRole).toBool();
}

void TranscriptDrawerList::showToolTip(const QHelpEvent& help)
{
    // Over no row the id is empty, both rects stay empty and the tooltip is hidden.
    const QString segmentId = indexAt(help.pos()).data(TranscriptDrawerListModel::SegmentIdRole).toString();
    const QRect star = segmentId.isEmpty() ? QRect() : starRect(segmentId);
    const QRect edit = segmentId.isEmpty() ? QRect() : editRect(segmentId);
    // The star is tested before the edit button, so the star's tooltip wins where the two rects
    // overlap.
    if (star.contains(help.pos())) {
        const bool isKey = indexOfSegment(segmentId).data(TranscriptDrawerListModel::IsKeyRole).toBool();
        QToolTip::showText(help.globalPos(), finalStarToolTip(isKey), viewport(), star);
    } else if (edit.contains(help.pos())) {
        QToolTip::showText(help.globalPos(), QStringLiteral("编辑该段（或直接点击段落）"), viewport(), edit);
    } else {
        QToolTip::hideText();
    }
}

void TranscriptDrawerList::mouseReleaseEvent(QMouseEvent* event)
{
    // An invalid row leaves the event unaccepted and emits nothing.
    const QPersistentModelIndex pressed = clickedRow(*event);
    if (!pressed.isValid())
        return;
    event->accept();
    const QString segmentId = pressed.data(TranscriptDrawerListModel::SegmentIdRole).toString();
    // The star is checked first and is honoured even while a replace-all runs or the list is
    // read-only.
    if (starRect(segmentId).contains(event->position().toPoint())) {
        emit starClicked(segmentId);
        return;
    }
    // A tile tap counts only in an editable list, outside a replace-all, and on a row that is not
    // already being edited.
    if (m_editable && !m_replacing && !pressed.data(TranscriptDrawerListModel::IsEditingRole).toBool())
        emit segmentTapped(segmentId);
}

} // namespace cf
