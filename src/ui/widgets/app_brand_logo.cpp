/*
 * Draws the product mark: a rounded square filled with a top-to-bottom blue gradient, a thick
 * white polyline in the shape of an M, and, in the full variant, three white dots above it. Every
 * coordinate is a fraction of the side, multiplied by `size` only when painting, so one table per
 * variant serves any size. AppBrandLogo keeps the pixel size, fixes itself to that square and asks
 * AppBrandLogoPainter::forSize for the variant on every paint, so crossing 32 px swaps the table.
 */
#include "ui/widgets/app_brand_logo.h"

#include <array>

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "ui/theme/app_design_tokens.h"

namespace cf {

namespace {

struct Dot {
    qreal x;
    qreal y;
    qreal radius;
};

// The mark as fractions of its side length.
struct Geometry {
    qreal leftX;
    qreal rightX;
    qreal topY;
    qreal bottomY;
    qreal valleyX;
    qreal valleyY;
    qreal strokeWidth;
    std::array<Dot, 3> dots;
    bool hasDots;
};

// The compact table lifts the top and valley of the M and thickens the stroke: at 20 px it is
// 0.13671875 × 20 ≈ 2.7 px wide. Its dots stay zero and are not drawn.
constexpr Geometry kCompact{0.265625, 0.734375, 0.3046875, 0.6953125, 0.5, 0.5390625, 0.13671875, {}, false};
constexpr Geometry kFull{0.265625,
                         0.734375,
                         0.359375,
                         0.75,
                         0.5,
                         0.59375,
                         0.1015625,
                         {Dot{0.359375, 0.234375, 0.041015625}, Dot{0.5, 0.197265625, 0.052734375},
                          Dot{0.640625, 0.234375, 0.041015625}},
                         true};

} // namespace

void AppBrandLogoPainter::paint(QPainter& painter, qreal size) const
{
    const Geometry& g = m_compact ? kCompact : kFull;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);

    // Both gradient points lie on the vertical centre line, so the colour changes only with
    // height.
    QLinearGradient gradient(QPointF(size / 2, 0), QPointF(size / 2, size));
    gradient.setColorAt(0, argb(0xFF0A84FF));
    gradient.setColorAt(1, argb(0xFF004FB8));
    QPainterPath tile;
    // The corner radius is 0.219 of the side, about 12.3 px on a 56 px logo.
    tile.addRoundedRect(QRectF(0, 0, size, size), 0.219 * size, 0.219 * size);
    painter.fillPath(tile, gradient);

    QPen pen(Qt::white, g.strokeWidth * size, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // The five points run up the left leg, down to the valley, up the right leg and down again. At
    // 56 px in the full variant the left leg stands at x 14.875 and rises from y 42 to 20.125, and
    // the valley sits at (28, 33.25).
    const std::array<QPointF, 5> line{QPointF(g.leftX, g.bottomY) * size, QPointF(g.leftX, g.topY) * size,
                                      QPointF(g.valleyX, g.valleyY) * size, QPointF(g.rightX, g.topY) * size,
                                      QPointF(g.rightX, g.bottomY) * size};
    painter.drawPolyline(line.data(), static_cast<int>(line.size()));

    if (g.hasDots) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        for (const Dot& dot : g.dots)
            painter.drawEllipse(QPointF(dot.x, dot.y) * size, dot.radius * size, dot.radius * size);
    }
    // Restoring undoes the pen, brush and antialiasing, so the caller's painter comes back
    // unchanged.
    painter.restore();
}

AppBrandLogo::AppBrandLogo(int size, QWidget* parent)
    : QWidget(parent)
    , m_size(size)
{
    setFixedSize(size, size);
}

void AppBrandLogo::setLogoSize(int size)
{
    // Setting the same size again skips the re-layout and the repaint.
    if (size == m_size)
        return;
    m_size = size;
    setFixedSize(size, size);
    update();
}

void AppBrandLogo::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    logoPainter().paint(painter, m_size);
}

} // namespace cf
