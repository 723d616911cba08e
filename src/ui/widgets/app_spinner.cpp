/*
 * Draws a 270-degree arc that turns: a 16 ms timer adds the step to the angle, modulo 360, and
 * repaints. The timer runs only between show and hide events.
 */
#include "ui/widgets/app_spinner.h"

#include <QPainter>
#include <QPen>

#include "ui/theme/app_theme.h"

namespace cf {

AppSpinner::AppSpinner(QWidget* parent, int size, qreal penWidth, int degreesPerStep)
    : QWidget(parent)
    , m_penWidth(penWidth)
    , m_degreesPerStep(degreesPerStep)
{
    setFixedSize(size, size);
    m_timer.setInterval(16);
    QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
        // With the default 8 degrees a step, 45 frames make one turn, about 0.72 s at 16 ms a
        // frame.
        m_angle = (m_angle + m_degreesPerStep) % 360;
        update();
    });
}

void AppSpinner::showEvent(QShowEvent*)
{
    m_timer.start();
}

void AppSpinner::hideEvent(QHideEvent*)
{
    m_timer.stop();
}

void AppSpinner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(AppColorScheme::of().primary, m_penWidth);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    // Qt counts arcs in sixteenths of a degree, counter-clockwise.
    painter.drawArc(QRectF(rect()).adjusted(3, 3, -3, -3), -m_angle * 16, 270 * 16);
}

} // namespace cf
