#pragma once

#include <QColor>
#include <QImage>
#include <QMargins>
#include <QRectF>
#include <QWidget>

#include "ui/theme/app_design_tokens.h"

class QPainter;

namespace cf {

// The room a shadow set needs around its box on each side.
QMargins shadowMargins(const AppShadowSet& shadow);

// Paints the layers of `shadow` for a rounded box, first layer first. For
// delegates and widgets that draw cards themselves; the painting may reach
// shadowMargins() beyond the box.
void paintShadowSet(QPainter& painter, const QRectF& box, qreal cornerRadius, const AppShadowSet& shadow);

// The blurred shadow of one layer for a box of `boxSize` at (0, 0), placed
// so that drawing it at `origin` puts it where it belongs.
struct ShadowImage {
    QImage image;
    QPointF origin;
};
ShadowImage renderShadowLayer(const QSizeF& boxSize, qreal cornerRadius, const AppBoxShadow& layer,
                              qreal devicePixelRatio);

// A rounded surface with a border and a (two-layer) shadow painted
// underneath, which Qt's one-layer drop-shadow effect cannot draw. The
// widget keeps room for the shadow in its contents margins; the surface
// itself is surfaceRect(), and a layout set on the widget lays its children
// out inside it (inner padding goes on the layout).
class ElevatedSurface : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ElevatedSurface)

public:
    explicit ElevatedSurface(QWidget* parent = nullptr);

    void setShadow(const AppShadowSet& shadow);
    const AppShadowSet& shadow() const { return m_shadow; }
    void setCornerRadius(qreal radius);
    qreal cornerRadius() const { return m_cornerRadius; }
    void setSurfaceColor(const QColor& color);
    QColor surfaceColor() const { return m_surfaceColor; }
    // A transparent colour or zero width draws no border.
    void setBorder(const QColor& color, qreal width = 1);

    QRect surfaceRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void dropShadowCache();

    AppShadowSet m_shadow;
    qreal m_cornerRadius = 0;
    QColor m_surfaceColor = Qt::white;
    QColor m_borderColor = Qt::transparent;
    qreal m_borderWidth = 0;
    QImage m_shadowCache;
};

} // namespace cf
