#pragma once

#include <QColor>
#include <QPixmap>
#include <QRectF>

class QPainter;

namespace cf {

// The application's own glyphs, drawn as vector shapes so that no icon
// theme or image file is needed.
enum class AppIcon {
    checkCircle,
    errorOutline,
    image,
    recordDot,
    eventNote,
    uploadFile,
    audioFile,
    documentOutline,
    folderOpenOutline,
    warningRounded,
    pauseCircleOutline,
    sparkle,
};

// Paints `icon` in one colour, scaled into the square centred in `box`.
void paintAppIcon(QPainter& painter, const QRectF& box, AppIcon icon, const QColor& color);

// The glyph as a pixmap of `size` logical pixels.
QPixmap appIconPixmap(AppIcon icon, int size, const QColor& color, qreal devicePixelRatio = 1.0);

// A transparent square of `size` logical pixels at the screen's density,
// to paint a glyph on.
QPixmap emptyGlyphPixmap(int size, qreal devicePixelRatio);

} // namespace cf
