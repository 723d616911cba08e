/*
 * The list view of the settled lines. It routes hover, tooltips and clicks to the star drawn by
 * FinalPaneDelegate, which holds the hovered row and does the star geometry. Keys "final-<id>" and
 * "final-key-<id>" map to rows through the model's segment lookup. A release over a visible star
 * emits starClicked. Rows that arrived live are repainted every 16 ms until their flash ends.
 */
#include "features/meeting/ui/final_pane_view.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QToolTip>

#include "features/meeting/ui/final_pane_delegate.h"
#include "features/transcript/logic/final_list_model.h"
#include "ui/list/row_pointer.h"
#include "ui/theme/transcript_pane_style.h"

namespace cf {

namespace {

const QString kLineKeyPrefix = QStringLiteral("final-");
const QString kStarKeyPrefix = QStringLiteral("final-key-");
constexpr int kFrameMs = 16;

} // namespace

FinalPaneView::FinalPaneView(FinalListModel* model, QWidget* parent)
    : PointerListView(parent)
    , m_model(model)
    , m_delegate(new FinalPaneDelegate(this))
{
    setObjectName(QStringLiteral("final-list"));
    setItemDelegate(m_delegate);
    setModel(model);
    m_flashTimer.setInterval(kFrameMs);
    connect(&m_flashTimer, &QTimer::timeout, this, &FinalPaneView::repaintFlashing);
}

FinalPaneView::~FinalPaneView() = default;

QModelIndex FinalPaneView::indexOfSegment(const QString& segmentId) const
{
    return listRowIndex(*m_model, m_model->rowOfSegment(segmentId));
}

QModelIndex FinalPaneView::indexForKey(const QString& key) const
{
    // The star prefix is tested first because it also starts with "final-". The other order would
    // look up "key-<id>" as a segment id.
    if (key.startsWith(kStarKeyPrefix))
        return indexOfSegment(key.mid(kStarKeyPrefix.size()));
    if (key.startsWith(kLineKeyPrefix))
        return indexOfSegment(key.mid(kLineKeyPrefix.size()));
    return {};
}

QRect FinalPaneView::rowRect(const QString& segmentId) const
{
    const QModelIndex index = indexOfSegment(segmentId);
    return index.isValid() ? visualRect(index) : QRect();
}

QRect FinalPaneView::starRect(const QString& segmentId) const
{
    const QRect row = rowRect(segmentId);
    // Empty when the row cannot be found or has no rectangle, so hit tests against it fail.
    return row.isEmpty() ? QRect() : FinalPaneDelegate::starRect(row);
}

bool FinalPaneView::isStarShown(const QString& segmentId) const
{
    const QModelIndex index = indexOfSegment(segmentId);
    return index.isValid() && FinalPaneDelegate::isStarShown(index, m_delegate->hovered());
}

QString FinalPaneView::starToolTip(const QString& segmentId) const
{
    // Empty while the star is hidden. Otherwise the text depends on whether the line is starred.
    if (!isStarShown(segmentId))
        return {};
    return finalStarToolTip(indexOfSegment(segmentId).data(FinalListModel::IsKeyRole).toBool());
}

QString FinalPaneView::hoveredSegmentId() const
{
    const QModelIndex hovered = m_delegate->hovered();
    return hovered.isValid() ? hovered.data(FinalListModel::SegmentIdRole).toString() : QString();
}

QModelIndex FinalPaneView::hoveredRow() const
{
    return m_delegate->hovered();
}

// The hovered row lives in the delegate as a persistent index, so it keeps pointing at the same
// row when rows around it change.
void FinalPaneView::setHoveredRow(const QModelIndex& index)
{
    m_delegate->setHovered(index);
}

bool FinalPaneView::startsClick(const QModelIndex& index, const QPoint& position) const
{
    const QString segmentId = index.data(FinalListModel::SegmentIdRole).toString();
    // Only a press on a visible star counts as starting a click.
    return isStarShown(segmentId) && starRect(segmentId).contains(position);
}

void FinalPaneView::showToolTip(const QHelpEvent& help)
{
    const QModelIndex index = indexAt(help.pos());
    const QString segmentId = index.data(FinalListModel::SegmentIdRole).toString();
    // Passing the star rectangle keeps the tooltip only while the pointer stays over the star.
    // Elsewhere any tooltip is hidden.
    if (index.isValid() && isStarShown(segmentId) && starRect(segmentId).contains(help.pos()))
        QToolTip::showText(help.globalPos(), starToolTip(segmentId), viewport(), starRect(segmentId));
    else
        QToolTip::hideText();
}

void FinalPaneView::mouseReleaseEvent(QMouseEvent* event)
{
    const QPersistentModelIndex pressed = clickedRow(*event);
    // Without a pressed row the event is returned unaccepted, and the base class is not called.
    if (!pressed.isValid())
        return;
    const QString segmentId = pressed.data(FinalListModel::SegmentIdRole).toString();
    // The star is checked at the release point, so the click only counts if the release also lands
    // on the star.
    if (starRect(segmentId).contains(event->position().toPoint()))
        emit starClicked(segmentId);
    event->accept();
}

void FinalPaneView::rowsInserted(const QModelIndex& parent, int start, int end)
{
    PointerListView::rowsInserted(parent, start, end);
    // The timer only starts when a row actually arrived within the flash window, so inserts that
    // did not arrive live do not start it.
    if (!m_flashTimer.isActive() && !m_model->rowsArrivedWithin(kFinalFlashMs).isEmpty())
        m_flashTimer.start();
}

void FinalPaneView::repaintFlashing()
{
    // Rows that stopped flashing since the last frame get one more paint at rest.
    QList<qsizetype> rows = m_model->rowsArrivedWithin(kFinalFlashMs);
    QList<qsizetype> painted = rows;
    painted.append(m_flashing);
    for (const qsizetype row : std::as_const(painted)) {
        // Rows listed from the last frame may since have been removed, so out-of-range rows are
        // skipped. Only rows that intersect the viewport are updated.
        if (row < m_model->rowCount()) {
            const QRect rect = visualRect(m_model->index(static_cast<int>(row)));
            if (rect.intersects(viewport()->rect()))
                viewport()->update(rect);
        }
    }
    // Remembers this frame's flashing rows for the final paint at rest. The timer stops once none
    // remain.
    m_flashing = std::move(rows);
    if (m_flashing.isEmpty())
        m_flashTimer.stop();
}

} // namespace cf
