/*
 * Paints a speaker glyph as round-capped, 2-unit strokes into a transparent square pixmap and
 * wraps the result in an icon.
 */
#include "features/speakers/ui/speaker_glyphs.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace cf {

namespace {

// Glyphs are drawn on a 24-unit grid.
constexpr qreal kGrid = 24.0;

} // namespace

QIcon speakerGlyphIcon(SpeakerGlyph glyph, int size, const QColor& color, qreal devicePixelRatio)
{
    // The pixmap holds size × ratio device pixels while painting stays in logical units; for
    // example, size 16 at ratio 2 gives 32×32 pixels.
    QPixmap pixmap(QSize(size, size) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Scaling maps the 24-unit grid onto size, so the stroke width scales too: at size 12 the
    // 2-unit pen is 1 logical pixel wide.
    painter.scale(size / kGrid, size / kGrid);
    QPen pen(color, 2.0);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    switch (glyph) {
    case SpeakerGlyph::check: {
        QPainterPath path;
        path.moveTo(5, 12.5);
        path.lineTo(10, 17.5);
        path.lineTo(19, 7);
        painter.drawPath(path);
        break;
    }
    case SpeakerGlyph::close:
        painter.drawLine(QPointF(6.5, 6.5), QPointF(17.5, 17.5));
        painter.drawLine(QPointF(17.5, 6.5), QPointF(6.5, 17.5));
        break;
    }
    painter.end();
    return QIcon(pixmap);
}

} // namespace cf
