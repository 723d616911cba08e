/*
 * Draws the application's vector glyphs. Each icon is one QPainterPath on a 24-unit grid, built
 * from circles, rings, rounded rectangles and polylines. Strokes are turned into outlines so they
 * can be united with filled shapes or cut out of them. paintAppIcon scales that path into the
 * largest square centred in the target box and fills it in one colour with the odd-even rule.
 * appIconPixmap does the same onto a transparent pixmap from emptyGlyphPixmap at the given device
 * pixel ratio.
 */
#include "ui/theme/app_icons.h"

#include <algorithm>
#include <initializer_list>

#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QPolygonF>

namespace cf {

namespace {

// All glyphs are drawn on a 24 x 24 grid.
constexpr qreal kGrid = 24;

QPainterPath circle(QPointF centre, qreal radius)
{
    QPainterPath path;
    path.addEllipse(centre, radius, radius);
    return path;
}

QPainterPath ring(QPointF centre, qreal outer, qreal inner)
{
    QPainterPath path = circle(centre, outer);
    return path.subtracted(circle(centre, inner));
}

QPainterPath roundedRect(const QRectF& rect, qreal radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// The points become an open polygon; closed adds the segment back to the first point, which a
// later stroke then outlines as well.
QPainterPath polyline(std::initializer_list<QPointF> points, bool closed = false)
{
    QPainterPath path;
    path.addPolygon(QPolygonF(QList<QPointF>(points)));
    if (closed)
        path.closeSubpath();
    return path;
}

// The outline of a stroke, so it can be combined with filled shapes.
QPainterPath stroked(const QPainterPath& path, qreal width)
{
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    // simplified() merges the stroke's overlapping pieces at joins and caps into one outline, so
    // the odd-even fill at paint time does not punch holes where they overlap.
    return stroker.createStroke(path).simplified();
}

// Starts from an empty path and unites each part in turn, so overlaps between parts merge instead
// of cancelling under the odd-even fill.
QPainterPath unite(std::initializer_list<QPainterPath> parts)
{
    QPainterPath result;
    for (const QPainterPath& part : parts)
        result = result.united(part);
    return result;
}

// A page with a folded top-right corner.
QPainterPath documentOutline()
{
    const QPainterPath page = polyline({{6, 2.5}, {14, 2.5}, {19, 7.5}, {19, 21.5}, {6, 21.5}}, true);
    const QPainterPath fold = polyline({{14, 2.5}, {14, 7.5}, {19, 7.5}});
    return unite({stroked(page, 1.8), stroked(fold, 1.8)});
}

QPainterPath glyph(AppIcon icon)
{
    switch (icon) {
    case AppIcon::checkCircle:
        // The check mark's stroked outline is subtracted from the filled disc, so the mark shows
        // whatever lies behind the icon.
        return circle({12, 12}, 10).subtracted(stroked(polyline({{7.5, 12.3}, {10.6, 15.3}, {16.6, 9.1}}), 2.2));
    case AppIcon::errorOutline:
        return unite({ring({12, 12}, 10, 8), roundedRect({11, 6.8, 2, 6.6}, 1), circle({12, 16.4}, 1.2)});
    case AppIcon::image:
        return unite({stroked(roundedRect({3.5, 3.5, 17, 17}, 2.5), 1.8),
                      polyline({{6.5, 17.5}, {10, 12.5}, {12.8, 15.6}, {14.8, 13.2}, {18, 17.5}}, true),
                      circle({9, 8.6}, 1.6)});
    case AppIcon::recordDot:
        return circle({12, 12}, 7);
    case AppIcon::eventNote:
        return unite({stroked(roundedRect({3.5, 4.5, 17, 16.5}, 2), 1.8), QPainterPath(roundedRect({3.5, 4.5, 17, 4}, 1.5)),
                      roundedRect({7, 2, 2, 4.5}, 1), roundedRect({15, 2, 2, 4.5}, 1),
                      roundedRect({7, 12, 10, 1.8}, 0.9), roundedRect({7, 15.8, 6.5, 1.8}, 0.9)});
    case AppIcon::uploadFile:
        return unite({documentOutline(), stroked(polyline({{12.5, 18}, {12.5, 11.5}}), 1.8),
                      stroked(polyline({{9.8, 14}, {12.5, 11.3}, {15.2, 14}}), 1.8)});
    case AppIcon::audioFile:
        return unite({documentOutline(), circle({11, 17}, 2.1), stroked(polyline({{12.9, 17}, {12.9, 10.5}, {15.5, 11.5}}), 1.7)});
    case AppIcon::documentOutline:
        return unite({documentOutline(), roundedRect({9, 12, 7, 1.8}, 0.9), roundedRect({9, 15.8, 7, 1.8}, 0.9)});
    case AppIcon::folderOpenOutline:
        return unite({stroked(polyline({{3, 19}, {3, 5}, {9.5, 5}, {11.5, 7.5}, {19.5, 7.5}, {19.5, 10.5}}), 1.8),
                      stroked(polyline({{3, 19}, {6.2, 10.5}, {22, 10.5}, {18.8, 19}}, true), 1.8)});
    case AppIcon::warningRounded: {
        const QPainterPath triangle = polyline({{12, 3.5}, {21.5, 20}, {2.5, 20}}, true);
        // Uniting the triangle with its own 2.4-wide stroke rounds its corners and grows it by 1.2
        // on every side; the bar and dot are then cut out of that body.
        const QPainterPath body = triangle.united(stroked(triangle, 2.4));
        return body.subtracted(unite({roundedRect({11, 9, 2, 6}, 1), circle({12, 17.4}, 1.15)}));
    }
    case AppIcon::pauseCircleOutline:
        return unite({ring({12, 12}, 10, 8), roundedRect({9, 8, 2, 8}, 0.8), roundedRect({13, 8, 2, 8}, 0.8)});
    case AppIcon::sparkle: {
        // A four-pointed star with curved sides, and a small one beside it.
        const auto star = [](QPointF c, qreal r) {
            QPainterPath path(QPointF(c.x(), c.y() - r));
            // Each side is a quadratic curve whose control point sits near the centre, offset by
            // 0.18 of the radius, which pinches the sides in between the points; r = 8.5 gives k =
            // 1.53.
            const qreal k = r * 0.18;
            path.quadTo(QPointF(c.x() + k, c.y() - k), QPointF(c.x() + r, c.y()));
            path.quadTo(QPointF(c.x() + k, c.y() + k), QPointF(c.x(), c.y() + r));
            path.quadTo(QPointF(c.x() - k, c.y() + k), QPointF(c.x() - r, c.y()));
            path.quadTo(QPointF(c.x() - k, c.y() - k), QPointF(c.x(), c.y() - r));
            return path;
        };
        return unite({star({10, 13}, 8.5), star({18.5, 5.5}, 3.8)});
    }
    }
    // Reached only for values outside the enum: an empty path, so nothing is filled.
    return {};
}

} // namespace

void paintAppIcon(QPainter& painter, const QRectF& box, AppIcon icon, const QColor& color)
{
    // The glyph stays square: a 40 x 24 box gives side 24, scale 1 and 8 units of margin left and
    // right. A zero or negative side paints nothing.
    const qreal side = std::min(box.width(), box.height());
    if (side <= 0)
        return;
    // save/restore keeps the translate, scale and render hint from leaking into the caller's
    // painter state.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(box.center().x() - side / 2, box.center().y() - side / 2);
    painter.scale(side / kGrid, side / kGrid);
    QPainterPath path = glyph(icon);
    // Every glyph is a union of non-overlapping outlines with holes.
    path.setFillRule(Qt::OddEvenFill);
    painter.fillPath(path, color);
    painter.restore();
}

QPixmap appIconPixmap(AppIcon icon, int size, const QColor& color, qreal devicePixelRatio)
{
    QPixmap pixmap = emptyGlyphPixmap(size, devicePixelRatio);
    QPainter painter(&pixmap);
    paintAppIcon(painter, QRectF(0, 0, size, size), icon, color);
    return pixmap;
}

QPixmap emptyGlyphPixmap(int size, qreal devicePixelRatio)
{
    // The backing store is the size times the ratio in device pixels, so 24 at ratio 2 gives 48 x
    // 48, while setDevicePixelRatio keeps the logical size at 24.
    QPixmap pixmap(QSize(size, size) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

} // namespace cf
