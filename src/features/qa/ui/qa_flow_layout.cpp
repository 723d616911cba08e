/*
 * A WrappingLayout that packs items into lines from left to right. arrange first groups items into
 * lines using each size hint clamped to the rectangle's width. It then places each line,
 * optionally centred, with every item centred vertically within its line's height, and returns the
 * total height used. sizeHint puts everything on one line, and minimumSize is the largest single
 * item's minimum.
 */
#include "features/qa/ui/qa_flow_layout.h"

#include <algorithm>

#include <QWidget>

namespace cf {

QaFlowLayout::QaFlowLayout(QWidget* parent, int spacing)
    : WrappingLayout(parent)
    , m_spacing(spacing)
{
}

QSize QaFlowLayout::minimumSize() const
{
    QSize size;
    for (const QLayoutItem* item : items())
        size = size.expandedTo(item->minimumSize());
    return size;
}

QSize QaFlowLayout::sizeHint() const
{
    int width = 0;
    int height = 0;
    for (const QLayoutItem* item : items()) {
        width += item->sizeHint().width() + (width > 0 ? m_spacing : 0);
        height = std::max(height, item->sizeHint().height());
    }
    return {width, height};
}

int QaFlowLayout::arrange(const QRect& rect, bool apply) const
{
    // Lines of items first, so that a centred line can be shifted as a whole.
    struct Line {
        QList<QLayoutItem*> items;
        int width = 0;
        int height = 0;
    };
    QList<Line> lines(1);
    for (QLayoutItem* item : items()) {
        // Clamping lets an item wider than the rectangle sit alone on a line at full width.
        const QSize hint = item->sizeHint().boundedTo(QSize(rect.width(), QWIDGETSIZE_MAX));
        Line* line = &lines.last();
        // The first item always stays, so no line is left empty. With width 100, spacing 6 and
        // three 40-pixel items, the widths run 40, 86, then 132, which is over 100, so the third
        // item wraps.
        if (!line->items.isEmpty() && line->width + m_spacing + hint.width() > rect.width()) {
            lines.append(Line());
            line = &lines.last();
        }
        line->width += (line->items.isEmpty() ? 0 : m_spacing) + hint.width();
        line->height = std::max(line->height, hint.height());
        line->items.append(item);
    }
    int y = rect.y();
    for (const Line& line : lines) {
        // The max keeps an overfull line from being shifted left of the rectangle.
        int x = rect.x() + (m_centered ? std::max(0, (rect.width() - line.width) / 2) : 0);
        for (QLayoutItem* item : line.items) {
            const QSize hint = item->sizeHint().boundedTo(QSize(rect.width(), QWIDGETSIZE_MAX));
            if (apply)
                item->setGeometry(QRect(QPoint(x, y + (line.height - hint.height()) / 2), hint));
            x += hint.width() + m_spacing;
        }
        y += line.height + m_spacing;
    }
    // Drops the spacing added after the last line. With no items, the one empty line gives 6 - 6 =
    // 0.
    return std::max(0, y - rect.y() - m_spacing);
}

} // namespace cf
