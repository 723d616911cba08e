/*
 * Places chips in rows. arrange() walks the items in order, gives each one its size hint narrowed
 * to the content width, starts a new row when the next item would cross the right edge, and
 * returns the height the rows take; it only moves items when apply is set. The minimum and hinted
 * sizes are both the largest item's minimum plus the margins.
 */
#include "features/terms/ui/terms_flow_layout.h"

#include <algorithm>

#include <QWidget>

namespace cf {

TermsFlowLayout::TermsFlowLayout(int spacing, QWidget* parent)
    : WrappingLayout(parent)
    , m_gap(spacing)
{
}

QSize TermsFlowLayout::minimumSize() const
{
    QSize size;
    for (const QLayoutItem* item : items())
        size = size.expandedTo(item->minimumSize());
    const QMargins margins = contentsMargins();
    return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

QSize TermsFlowLayout::sizeHint() const
{
    return minimumSize();
}

int TermsFlowLayout::arrange(const QRect& rect, bool apply) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    int x = area.x();
    int y = area.y();
    int rowHeight = 0;
    for (QLayoutItem* item : items()) {
        if (item->isEmpty())
            continue;
        const QSize size = item->sizeHint().boundedTo(QSize(std::max(area.width(), 1), item->sizeHint().height()));
        // An item starting a row never wraps, so a chip wider than the area gets a row of its own.
        // Example: width 100 with 60-pixel chips and a 6-pixel gap puts the second chip at x = 66,
        // which ends at 126, so it wraps.
        const bool wraps = x > area.x() && x + size.width() > area.x() + area.width();
        if (wraps) {
            x = area.x();
            y += rowHeight + m_gap;
            rowHeight = 0;
        }
        if (apply)
            item->setGeometry(QRect(QPoint(x, y), size));
        x += size.width() + m_gap;
        rowHeight = std::max(rowHeight, size.height());
    }
    const QMargins margins = contentsMargins();
    // Measured from rect's top, so the top margin (within area.y()) and the bottom margin are both
    // included.
    return y + rowHeight - rect.y() + margins.bottom();
}

} // namespace cf
