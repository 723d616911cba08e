#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

namespace cf {

// The glyphs of the shell, drawn as strokes so no icon theme is needed.
enum class ShellIcon {
    home,
    history,
    questionAnswer,
    settings,
    add,
    uploadFile,
    person,
    personOutline,
    chevronRight,
    minimize,
    maximize,
    close,
};

void paintShellIcon(QPainter& painter, const QRectF& box, ShellIcon icon, const QColor& color);

} // namespace cf
