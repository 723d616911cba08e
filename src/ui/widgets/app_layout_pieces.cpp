#include "ui/widgets/app_layout_pieces.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

namespace cf {

QWidget* makeCentredColumn(QWidget* parent, const QList<QWidget*>& content, const CentredColumnStyle& style)
{
    auto* outer = new QWidget(parent);
    auto* column = new QVBoxLayout(outer);
    if (style.margin >= 0)
        column->setContentsMargins(style.margin, style.margin, style.margin, style.margin);
    if (style.spacing >= 0)
        column->setSpacing(style.spacing);
    column->addStretch(1);
    for (QWidget* widget : content) {
        widget->setParent(outer);
        // An empty label says it wraps only once it gets its text.
        const auto* label = qobject_cast<QLabel*>(widget);
        if (!widget->hasHeightForWidth() && !(label && label->wordWrap())) {
            column->addWidget(widget, 0, Qt::AlignHCenter);
            continue;
        }
        // A column asks a centred item for its height at the column's width
        // but lays it out at its size hint's width, so wrapped text gets more
        // lines than room and is cut at the top and bottom. Between two
        // stretches it takes the width it is measured at (up to its maximum).
        auto* row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        row->addStretch(1);
        row->addWidget(widget, 100);
        row->addStretch(1);
        column->addLayout(row);
    }
    column->addStretch(1);
    return outer;
}

QFrame* makeDivider(QFrame::Shape shape, QWidget* parent, int thickness)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(shape);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    if (thickness > 0) {
        if (shape == QFrame::VLine)
            line->setFixedWidth(thickness);
        else
            line->setFixedHeight(thickness);
    }
    return line;
}

QLabel* makeIconTile(const QPixmap& glyph, int size, int cornerRadius, const QColor& background, QWidget* parent)
{
    auto* tile = new QLabel(parent);
    tile->setFixedSize(size, size);
    tile->setAlignment(Qt::AlignCenter);
    tile->setPixmap(glyph);
    tile->setStyleSheet(QStringLiteral("background: %1; border-radius: %2px;")
                            .arg(background.name(QColor::HexArgb))
                            .arg(cornerRadius));
    return tile;
}

} // namespace cf
