/*
 * Creates labels that never interpret markup and applies only the style fields that were set, so a
 * default style leaves QLabel's own font, alignment and palette.
 */
#include "ui/widgets/app_plain_label.h"

#include <QLabel>
#include <QPalette>

namespace cf {

QLabel* makePlainLabel(const QString& text, QWidget* parent, const PlainLabelStyle& style)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    if (style.alignment)
        label->setAlignment(style.alignment);
    label->setWordWrap(style.wordWrap);
    if (style.font || style.pixelSize > 0 || style.semiBold) {
        // Starts from the given base font or the label's current one and layers size and weight
        // over it; for example, pixelSize 12 with semiBold gives a 12-pixel demi-bold copy.
        QFont font = style.font.value_or(label->font());
        if (style.pixelSize > 0)
            font.setPixelSize(style.pixelSize);
        if (style.semiBold)
            font.setWeight(QFont::DemiBold);
        label->setFont(font);
    }
    if (style.color.isValid())
        setWindowTextColor(label, style.color);
    if (style.transparentForMouse)
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

void setWindowTextColor(QWidget* widget, const QColor& color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    widget->setPalette(palette);
}

} // namespace cf
