/*
 * Draws the shell's glyphs as vector strokes: paintShellIcon() fits a square 24-unit grid,
 * centred, into the given box, sets a round-capped, round-joined 1.8-unit pen in the requested
 * colour with no fill, and passes the painter to paintOnGrid(), which draws the chosen glyph in
 * grid units. save() and restore() around the whole call hand the caller its painter state back,
 * including the brush that the filled person glyph changes.
 */
#include "ui/theme/shell_icons.h"

#include <QPainter>
#include <QPainterPath>

namespace cf {

namespace {

// All glyphs are laid out on a 24-unit grid.
void paintOnGrid(QPainter& p, ShellIcon icon)
{
    switch (icon) {
    case ShellIcon::home:
        p.drawPolyline(QPolygonF({QPointF(3, 11), QPointF(12, 3.5), QPointF(21, 11)}));
        p.drawPolyline(QPolygonF({QPointF(5.5, 9.5), QPointF(5.5, 20), QPointF(18.5, 20), QPointF(18.5, 9.5)}));
        p.drawRect(QRectF(10, 14, 4, 6));
        break;
    case ShellIcon::history:
        // Qt angles are in sixteenths of a degree; the negative span draws 310° clockwise from
        // 200°, leaving a 50° gap for the arrowhead drawn next.
        p.drawArc(QRectF(3.5, 3.5, 17, 17), 200 * 16, -310 * 16);
        p.drawPolyline(QPolygonF({QPointF(12, 7.5), QPointF(12, 12), QPointF(15.5, 14)}));
        p.drawPolyline(QPolygonF({QPointF(2.5, 8), QPointF(4, 11.5), QPointF(7.5, 10)}));
        break;
    case ShellIcon::questionAnswer: {
        QPainterPath bubble;
        bubble.addRoundedRect(QRectF(3, 4, 13, 10), 2.5, 2.5);
        p.drawPath(bubble);
        p.drawPolyline(QPolygonF({QPointF(6, 14), QPointF(5, 17.5), QPointF(9, 14)}));
        // The rear bubble is an open outline so it seems to pass behind the front one instead of
        // crossing it.
        p.drawPolyline(QPolygonF({QPointF(18.5, 8), QPointF(21, 8), QPointF(21, 17), QPointF(18.5, 17),
                                  QPointF(19.5, 20.5), QPointF(15, 17), QPointF(9.5, 17), QPointF(9.5, 16)}));
        break;
    }
    case ShellIcon::settings:
        p.drawEllipse(QPointF(12, 12), 3, 3);
        for (int i = 0; i < 8; ++i) {
            // save() and restore() undo each rotation, so every tooth turns 45° times its index
            // from the same origin rather than accumulating.
            p.save();
            p.translate(12, 12);
            p.rotate(45.0 * i);
            p.drawLine(QPointF(0, -6.5), QPointF(0, -9));
            p.restore();
        }
        p.drawEllipse(QPointF(12, 12), 6.5, 6.5);
        break;
    case ShellIcon::add:
        p.drawLine(QPointF(12, 5), QPointF(12, 19));
        p.drawLine(QPointF(5, 12), QPointF(19, 12));
        break;
    case ShellIcon::uploadFile:
        p.drawPolyline(QPolygonF({QPointF(14, 3), QPointF(6, 3), QPointF(6, 21), QPointF(18, 21), QPointF(18, 7),
                                  QPointF(14, 3), QPointF(14, 7), QPointF(18, 7)}));
        p.drawLine(QPointF(12, 18), QPointF(12, 11));
        p.drawPolyline(QPolygonF({QPointF(9.5, 13.5), QPointF(12, 11), QPointF(14.5, 13.5)}));
        break;
    case ShellIcon::person:
    case ShellIcon::personOutline: {
        QPainterPath body;
        body.moveTo(4.5, 20.5);
        body.cubicTo(4.5, 15, 8, 13.5, 12, 13.5);
        body.cubicTo(16, 13.5, 19.5, 15, 19.5, 20.5);
        body.closeSubpath();
        if (icon == ShellIcon::person) {
            // The brush then fills both head and body in the pen colour; the outline variant keeps
            // the no-fill brush set by paintShellIcon().
            p.setBrush(p.pen().color());
        }
        p.drawEllipse(QPointF(12, 8), 4, 4);
        p.drawPath(body);
        break;
    }
    case ShellIcon::chevronRight:
        p.drawPolyline(QPolygonF({QPointF(9.5, 6), QPointF(15.5, 12), QPointF(9.5, 18)}));
        break;
    case ShellIcon::minimize:
        p.drawLine(QPointF(5, 12), QPointF(19, 12));
        break;
    case ShellIcon::maximize:
        p.drawRect(QRectF(5, 5, 14, 14));
        break;
    case ShellIcon::close:
        p.drawLine(QPointF(6, 6), QPointF(18, 18));
        p.drawLine(QPointF(18, 6), QPointF(6, 18));
        break;
    }
}

} // namespace

void paintShellIcon(QPainter& painter, const QRectF& box, ShellIcon icon, const QColor& color)
{
    // The smaller side keeps the grid square: a 40 × 32 box gives side 32, a scale of 32 / 24 ≈
    // 1.33 and a 4 px shift to centre it horizontally.
    const qreal side = std::min(box.width(), box.height());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(box.center().x() - side / 2, box.center().y() - side / 2);
    painter.scale(side / 24.0, side / 24.0);
    // The width is in grid units and scales with the glyph, e.g. about 2.4 px at a side of 32.
    QPen pen(color, 1.8);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    paintOnGrid(painter, icon);
    painter.restore();
}

} // namespace cf
