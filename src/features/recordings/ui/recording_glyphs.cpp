/*
 * Draws the page's line glyphs with QPainter. recordingGlyphPixmap starts from emptyGlyphPixmap at
 * the requested size and device ratio. It scales the painter so the 24-unit grid fills the size,
 * and strokes with a rounded 1.8-unit pen and no fill. drawGlyph then picks one drawing routine
 * for each enum value. recordingGlyphIcon wraps the same pixmap in a QIcon.
 */
#include "features/recordings/ui/recording_glyphs.h"

#include <QPainter>
#include <QPainterPath>

#include "ui/theme/app_icons.h"

namespace cf {

namespace {

// Glyphs are drawn on a 24-unit grid.
constexpr qreal kGrid = 24.0;

void drawBackArrow(QPainter& painter)
{
    QPainterPath path;
    path.moveTo(15, 5);
    path.lineTo(8, 12);
    path.lineTo(15, 19);
    painter.drawPath(path);
}

void drawDownload(QPainter& painter)
{
    painter.drawLine(QPointF(12, 4), QPointF(12, 15));
    QPainterPath head;
    head.moveTo(7.5, 10.5);
    head.lineTo(12, 15);
    head.lineTo(16.5, 10.5);
    painter.drawPath(head);
    painter.drawLine(QPointF(5, 19.5), QPointF(19, 19.5));
}

void drawTrash(QPainter& painter)
{
    painter.drawLine(QPointF(4.5, 7), QPointF(19.5, 7));
    painter.drawLine(QPointF(9.5, 4.5), QPointF(14.5, 4.5));
    QPainterPath can;
    can.moveTo(6.5, 7);
    can.lineTo(7.5, 19.5);
    can.lineTo(16.5, 19.5);
    can.lineTo(17.5, 7);
    painter.drawPath(can);
    painter.drawLine(QPointF(10.5, 10.5), QPointF(10.5, 16));
    painter.drawLine(QPointF(13.5, 10.5), QPointF(13.5, 16));
}

void drawAutoDelete(QPainter& painter)
{
    // A small bin with a clock beside it.
    painter.drawLine(QPointF(3, 6), QPointF(13, 6));
    QPainterPath can;
    can.moveTo(4.5, 6);
    can.lineTo(5.5, 18);
    can.lineTo(11, 18);
    painter.drawPath(can);
    // A circle of radius 5 centred at (16,15) spans 11 to 21 across and 10 to 20 down, overlapping
    // the bin's open right side, which ends at x 11.
    painter.drawEllipse(QPointF(16, 15), 5, 5);
    painter.drawLine(QPointF(16, 12.5), QPointF(16, 15));
    painter.drawLine(QPointF(16, 15), QPointF(18, 16.5));
}

void drawGlyph(QPainter& painter, RecordingGlyph glyph)
{
    // Every enum value has a case and there is no default; a value outside the enum leaves the
    // pixmap as emptyGlyphPixmap returned it.
    switch (glyph) {
    case RecordingGlyph::backArrow:
        drawBackArrow(painter);
        return;
    case RecordingGlyph::download:
        drawDownload(painter);
        return;
    case RecordingGlyph::trash:
        drawTrash(painter);
        return;
    case RecordingGlyph::autoDelete:
        drawAutoDelete(painter);
        return;
    }
}

} // namespace

QPixmap recordingGlyphPixmap(RecordingGlyph glyph, int size, const QColor& color, qreal devicePixelRatio)
{
    QPixmap pixmap = emptyGlyphPixmap(size, devicePixelRatio);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // For size 18 the factor is 0.75: the grid point (12,15) lands at (9,11.25), and the 1.8 pen,
    // which scales with the painter, strokes at 1.35.
    painter.scale(size / kGrid, size / kGrid);
    QPen pen(color, 1.8);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    // Without a fill, closed shapes such as the clock face stay outlines.
    painter.setBrush(Qt::NoBrush);
    drawGlyph(painter, glyph);
    return pixmap;
}

QIcon recordingGlyphIcon(RecordingGlyph glyph, int size, const QColor& color, qreal devicePixelRatio)
{
    return QIcon(recordingGlyphPixmap(glyph, size, color, devicePixelRatio));
}

} // namespace cf
