/*
 * Draws soft, multi-layer shadows under rounded boxes: each layer's shape is drawn into an alpha
 * mask, blurred by three box passes that approximate a Gaussian, and tinted with the layer's
 * colour. shadowMargins() tells callers how much room blur, spread and offset need,
 * renderShadowLayer() makes one layer's image, and paintShadowSet() draws the layers in order.
 * ElevatedSurface keeps those margins as its contents margins, caches the whole shadow set as one
 * widget-sized image, and paints its fill and optional border over it. Changing the shadow or
 * corner radius, or a resize, drops the cache so the next paint rebuilds it.
 */
#include "ui/theme/elevated_surface.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>

namespace cf {

namespace {

// The design's blur radius as a Gaussian sigma (the convention of the
// design tool the values come from).
qreal sigmaOf(qreal blurRadius)
{
    // Example: a blur radius of 10 gives 10 × 0.57735 + 0.5 ≈ 6.27; a zero or negative radius
    // gives no blur at all.
    return blurRadius > 0 ? blurRadius * 0.57735 + 0.5 : 0;
}

// How far a blurred edge stays visible: three sigmas.
int blurReach(qreal blurRadius)
{
    // With the sigma of 6.27 above this is ceil(18.8) = 19 px; a zero blur radius reaches 0.
    return static_cast<int>(std::ceil(3 * sigmaOf(blurRadius)));
}

// Widths of three box blurs whose succession approximates a Gaussian.
std::array<int, 3> boxWidths(qreal sigma)
{
    constexpr int passes = 3;
    const qreal ideal = std::sqrt(12 * sigma * sigma / passes + 1);
    int lower = static_cast<int>(std::floor(ideal));
    // Forced odd so each box has a centre pixel and a whole radius.
    if (lower % 2 == 0)
        --lower;
    const int upper = lower + 2;
    // m is how many passes take the narrower width so the summed variance comes nearest to sigma².
    // For sigma 2: ideal √17 ≈ 4.12 gives lower 3 and upper 5, m = -24 / -16 = 1.5 rounds to 2, so
    // the widths are 3, 3, 5.
    const qreal m = (12 * sigma * sigma - passes * lower * lower - 4 * passes * lower - 3 * passes) / (-4 * lower - 4);
    const int lowerCount = static_cast<int>(std::lround(m));
    std::array<int, 3> widths{};
    for (int i = 0; i < passes; ++i)
        widths[static_cast<std::size_t>(i)] = i < lowerCount ? lower : upper;
    return widths;
}

// One running-sum box blur of the alpha bytes along rows (stride 1) or
// columns (stride = bytes per line). Outside the image counts as zero.
void boxBlurLine(const uchar* source, uchar* target, int length, int step, int radius)
{
    const int width = 2 * radius + 1;
    int sum = 0;
    // The first window is centred on index 0 with its left half outside, so only indices 0 to
    // radius (clipped to the length) start in the sum.
    for (int i = 0; i <= std::min(radius, length - 1); ++i)
        sum += source[i * step];
    for (int i = 0; i < length; ++i) {
        // Dividing by the full width even near the ends darkens the edges, as if zeros lay beyond;
        // integer division truncates.
        target[i * step] = static_cast<uchar>(sum / width);
        const int incoming = i + radius + 1;
        const int outgoing = i - radius;
        if (incoming < length)
            sum += source[incoming * step];
        if (outgoing >= 0)
            sum -= source[outgoing * step];
    }
}

// Blurs the mask in place: each pass blurs the rows into scratch and then the columns back into
// alpha, so the result ends in alpha. Scratch has the same size and format, so one stride serves
// both.
void blurAlpha(QImage& alpha, qreal sigma)
{
    if (sigma <= 0)
        return;
    QImage scratch(alpha.size(), QImage::Format_Alpha8);
    const int w = alpha.width();
    const int h = alpha.height();
    const auto line = static_cast<int>(alpha.bytesPerLine());
    for (int boxWidth : boxWidths(sigma)) {
        const int radius = (boxWidth - 1) / 2;
        for (int y = 0; y < h; ++y)
            boxBlurLine(alpha.constScanLine(y), scratch.scanLine(y), w, 1, radius);
        for (int x = 0; x < w; ++x)
            boxBlurLine(scratch.constBits() + x, alpha.bits() + x, h, line, radius);
    }
}

QImage colourise(const QImage& alpha, const QColor& color)
{
    QImage image(alpha.size(), QImage::Format_ARGB32_Premultiplied);
    const int colourAlpha = color.alpha();
    for (int y = 0; y < alpha.height(); ++y) {
        const uchar* a = alpha.constScanLine(y);
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < alpha.width(); ++x) {
            // Each mask byte scales the colour's own alpha, e.g. a byte of 128 under a colour of
            // alpha 64 gives 128 × 64 / 255 = 32.
            const int pixelAlpha = a[x] * colourAlpha / 255;
            out[x] = qPremultiply(qRgba(color.red(), color.green(), color.blue(), pixelAlpha));
        }
    }
    return image;
}

} // namespace

// Each side takes the largest need over all layers: blur reach plus spread, grown by an offset
// towards that side and shrunk by one away from it, never below zero. Example: blur 10 (reach 19),
// spread 0, offset (0, 4) needs 15 on top, 23 at the bottom and 19 left and right.
QMargins shadowMargins(const AppShadowSet& shadow)
{
    QMargins margins;
    for (const AppBoxShadow& layer : shadow) {
        const qreal reach = blurReach(layer.blurRadius) + layer.spreadRadius;
        const auto side = [&](qreal shift) { return std::max(0, static_cast<int>(std::ceil(reach + shift))); };
        margins.setLeft(std::max(margins.left(), side(-layer.offset.x())));
        margins.setRight(std::max(margins.right(), side(layer.offset.x())));
        margins.setTop(std::max(margins.top(), side(-layer.offset.y())));
        margins.setBottom(std::max(margins.bottom(), side(layer.offset.y())));
    }
    return margins;
}

ShadowImage renderShadowLayer(const QSizeF& boxSize, qreal cornerRadius, const AppBoxShadow& layer,
                              qreal devicePixelRatio)
{
    const qreal spread = layer.spreadRadius;
    const QRectF shape = QRectF(QPointF(0, 0), boxSize).adjusted(-spread, -spread, spread, spread);
    // A spread negative enough to leave no area, or a fully transparent colour, yields a null
    // image, which paintShadowSet() skips.
    if (shape.isEmpty() || layer.color.alpha() == 0)
        return {};
    const int reach = blurReach(layer.blurRadius);
    // The image extends past the shape by the blur reach so the blurred fringe is not cut off.
    const QRectF area = shape.adjusted(-reach, -reach, reach, reach);
    const QSize pixels = (area.size() * devicePixelRatio).toSize();
    QImage alpha(pixels, QImage::Format_Alpha8);
    alpha.fill(0);
    {
        QPainter painter(&alpha);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(devicePixelRatio, devicePixelRatio);
        painter.translate(-area.topLeft());
        QPainterPath path;
        // The radius grows with the spread so the larger outline stays concentric, and a negative
        // spread cannot push it below zero.
        const qreal radius = std::max<qreal>(0, cornerRadius + spread);
        path.addRoundedRect(shape, radius, radius);
        painter.fillPath(path, Qt::black);
    }
    // Sigma is scaled to device pixels because the mask is in device pixels.
    blurAlpha(alpha, sigmaOf(layer.blurRadius) * devicePixelRatio);
    QImage image = colourise(alpha, layer.color);
    image.setDevicePixelRatio(devicePixelRatio);
    // The origin is negative by the reach plus spread, then moved by the layer's offset.
    return {image, area.topLeft() + layer.offset};
}

void paintShadowSet(QPainter& painter, const QRectF& box, qreal cornerRadius, const AppShadowSet& shadow)
{
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    for (const AppBoxShadow& layer : shadow) {
        const ShadowImage shadowImage = renderShadowLayer(box.size(), cornerRadius, layer, ratio);
        if (!shadowImage.image.isNull())
            painter.drawImage(box.topLeft() + shadowImage.origin, shadowImage.image);
    }
}

ElevatedSurface::ElevatedSurface(QWidget* parent)
    : QWidget(parent)
{
}

void ElevatedSurface::setShadow(const AppShadowSet& shadow)
{
    m_shadow = shadow;
    setContentsMargins(shadowMargins(shadow));
    dropShadowCache();
}

void ElevatedSurface::setCornerRadius(qreal radius)
{
    m_cornerRadius = radius;
    dropShadowCache();
}

void ElevatedSurface::setSurfaceColor(const QColor& color)
{
    m_surfaceColor = color;
    update();
}

void ElevatedSurface::setBorder(const QColor& color, qreal width)
{
    m_borderColor = color;
    m_borderWidth = width;
    update();
}

QRect ElevatedSurface::surfaceRect() const
{
    // Margins are recomputed from the shadow set, not read back from the contents margins.
    return rect().marginsRemoved(shadowMargins(m_shadow));
}

void ElevatedSurface::dropShadowCache()
{
    m_shadowCache = QImage();
    update();
}

void ElevatedSurface::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The cache is as large as the widget, so any real size change needs a new one, built on the
    // next paint.
    if (event->size() != event->oldSize())
        m_shadowCache = QImage();
}

void ElevatedSurface::paintEvent(QPaintEvent*)
{
    const QRectF box = surfaceRect();
    if (box.isEmpty())
        return;
    const qreal ratio = devicePixelRatioF();
    // Built lazily; with no shadow layers the cache stays null and only the surface is painted.
    if (m_shadowCache.isNull() && !m_shadow.isEmpty()) {
        m_shadowCache = QImage((size() * ratio), QImage::Format_ARGB32_Premultiplied);
        m_shadowCache.setDevicePixelRatio(ratio);
        m_shadowCache.fill(Qt::transparent);
        QPainter cachePainter(&m_shadowCache);
        // The box is in widget coordinates, so each layer lands around surfaceRect() inside the
        // cache.
        paintShadowSet(cachePainter, box, m_cornerRadius, m_shadow);
    }

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!m_shadowCache.isNull())
        painter.drawImage(QPointF(0, 0), m_shadowCache);
    QPainterPath surface;
    surface.addRoundedRect(box, m_cornerRadius, m_cornerRadius);
    painter.fillPath(surface, m_surfaceColor);
    if (m_borderWidth > 0 && m_borderColor.alpha() > 0) {
        // Inset by half the pen width so the whole stroke stays inside the surface edge, and the
        // radius shrinks by the same amount to follow the outer curve.
        const qreal inset = m_borderWidth / 2;
        const qreal radius = std::max<qreal>(0, m_cornerRadius - inset);
        painter.setPen(QPen(m_borderColor, m_borderWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box.adjusted(inset, inset, -inset, -inset), radius, radius);
    }
}

} // namespace cf
