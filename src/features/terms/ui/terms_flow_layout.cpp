#include "features/terms/ui/terms_flow_layout.h"

#include <algorithm>

#include <QWidget>

namespace cf {

TermsFlowLayout::TermsFlowLayout(int spacing, QWidget* parent)
    : QLayout(parent)
    , m_gap(spacing)
{
    setContentsMargins(0, 0, 0, 0);
}

TermsFlowLayout::~TermsFlowLayout()
{
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void TermsFlowLayout::addItem(QLayoutItem* item)
{
    m_items.append(item);
}

int TermsFlowLayout::count() const
{
    return static_cast<int>(m_items.size());
}

QLayoutItem* TermsFlowLayout::itemAt(int index) const
{
    return m_items.value(index);
}

QLayoutItem* TermsFlowLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    return m_items.takeAt(index);
}

Qt::Orientations TermsFlowLayout::expandingDirections() const
{
    return {};
}

bool TermsFlowLayout::hasHeightForWidth() const
{
    return true;
}

int TermsFlowLayout::heightForWidth(int width) const
{
    return doLayout(QRect(0, 0, width, 0), false);
}

QSize TermsFlowLayout::minimumSize() const
{
    QSize size;
    for (const QLayoutItem* item : m_items)
        size = size.expandedTo(item->minimumSize());
    const QMargins margins = contentsMargins();
    return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

QSize TermsFlowLayout::sizeHint() const
{
    return minimumSize();
}

void TermsFlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    doLayout(rect, true);
}

int TermsFlowLayout::doLayout(const QRect& rect, bool apply) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    int x = area.x();
    int y = area.y();
    int rowHeight = 0;
    for (QLayoutItem* item : m_items) {
        if (item->isEmpty())
            continue;
        const QSize size = item->sizeHint().boundedTo(QSize(std::max(area.width(), 1), item->sizeHint().height()));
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
    return y + rowHeight - rect.y() + margins.bottom();
}

} // namespace cf
