#pragma once

#include <optional>

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QWidget;

namespace cf {

// How a plain-text label looks. Unset fields keep QLabel's defaults.
struct PlainLabelStyle {
    // The base font; else the label's own.
    std::optional<QFont> font = std::nullopt;
    // A pixel size over the base font; 0 keeps its size.
    int pixelSize = 0;
    bool semiBold = false;
    // The text colour (the palette's window text); invalid keeps the palette.
    QColor color = QColor();
    Qt::Alignment alignment = {};
    bool wordWrap = false;
    // Lets clicks through to what lies under the label (a clickable row).
    bool transparentForMouse = false;
};

// A label that shows its text as plain text, never as rich text: labels
// often carry text from users, files or the core.
QLabel* makePlainLabel(const QString& text, QWidget* parent, const PlainLabelStyle& style = {});

// Sets the window-text colour of a widget's palette.
void setWindowTextColor(QWidget* widget, const QColor& color);

} // namespace cf
