/*
 * Base for layouts that wrap their items onto lines. It keeps the items in a list it owns.
 * heightForWidth and setGeometry both call the subclass's arrange, so the height measured for a
 * width matches where the items are later placed.
 */
#include "ui/widgets/wrapping_layout.h"

namespace cf {

WrappingLayout::WrappingLayout(QWidget* parent)
    : QLayout(parent)
{
    setContentsMargins(0, 0, 0, 0);
}

WrappingLayout::~WrappingLayout()
{
    // The layout owns its items, so it deletes each one it still holds.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void WrappingLayout::addItem(QLayoutItem* item)
{
    m_items.append(item);
}

int WrappingLayout::count() const
{
    return static_cast<int>(m_items.size());
}

QLayoutItem* WrappingLayout::itemAt(int index) const
{
    // QList::value returns null for an index out of range, which is what QLayout expects of
    // itemAt.
    return m_items.value(index);
}

QLayoutItem* WrappingLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    return m_items.takeAt(index);
}

Qt::Orientations WrappingLayout::expandingDirections() const
{
    // Asks for no expansion in either direction, so it never claims more room than its items need.
    return {};
}

bool WrappingLayout::hasHeightForWidth() const
{
    return true;
}

int WrappingLayout::heightForWidth(int width) const
{
    // A zero-height rect with apply false only measures; the width is what matters.
    return arrange(QRect(0, 0, width, 0), false);
}

void WrappingLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    // The base call records the rect before the items are placed in it.
    arrange(rect, true);
}

} // namespace cf
