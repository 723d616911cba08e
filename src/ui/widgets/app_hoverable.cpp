/*
 * Wraps a child widget in a tappable surface that fades a rounded hover fill in and out. Enter and
 * leave events go through setHovered, which animates m_fill between 0 and 1. Each animation step
 * stores the value and repaints, and paintEvent scales the hover colour's alpha by m_fill. A mouse
 * tap needs both the press and the release on this widget.
 */
#include "ui/widgets/app_hoverable.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "ui/theme/app_theme.h"
#include "ui/widgets/app_button_keys.h"

namespace cf {

// The default hover colour is taken from the theme once, at construction.
AppHoverable::AppHoverable(QWidget* child, std::function<void()> onTap, qreal borderRadius,
                           std::optional<QColor> hoverColor, QWidget* parent)
    : QWidget(parent)
    , m_child(child)
    , m_onTap(std::move(onTap))
    , m_borderRadius(borderRadius)
    , m_hoverColor(hoverColor.value_or(withOpacity(AppColorScheme::of().onSurface, 0.04)))
{
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    // TabFocus: reached by Tab but not by a click, so clicking does not move focus here.
    setFocusPolicy(Qt::TabFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // A null child is allowed and leaves the layout empty.
    if (child)
        layout->addWidget(child);
    m_animation.setDuration(100);
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_fill = value.toReal();
        update();
    });
}

void AppHoverable::setHovered(bool hovered)
{
    // A repeated state is ignored, so a second enter does not restart the fade.
    if (m_hovered == hovered)
        return;
    m_hovered = hovered;
    // The fade restarts from the current m_fill. For example, leaving at 0.4 fades from 0.4 to 0
    // over the full 100 ms rather than jumping from 1.
    m_animation.stop();
    m_animation.setStartValue(m_fill);
    m_animation.setEndValue(hovered ? 1.0 : 0.0);
    m_animation.start();
}

void AppHoverable::enterEvent(QEnterEvent* event)
{
    setHovered(true);
    QWidget::enterEvent(event);
}

void AppHoverable::leaveEvent(QEvent* event)
{
    setHovered(false);
    QWidget::leaveEvent(event);
}

void AppHoverable::mousePressEvent(QMouseEvent* event)
{
    // A press with any other button clears m_pressed. The press is accepted so that the release is
    // delivered here.
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void AppHoverable::mouseReleaseEvent(QMouseEvent* event)
{
    // A release outside the rect, after dragging away, is not a tap.
    const bool tap = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    event->accept();
    if (tap && m_onTap)
        m_onTap();
}

void AppHoverable::keyPressEvent(QKeyEvent* event)
{
    // Keys that tapOnActivationKey does not handle go to the base class.
    if (!tapOnActivationKey(event, m_onTap))
        QWidget::keyPressEvent(event);
}

void AppHoverable::focusInEvent(QFocusEvent* event)
{
    update();
    QWidget::focusInEvent(event);
}

void AppHoverable::focusOutEvent(QFocusEvent* event)
{
    update();
    QWidget::focusOutEvent(event);
}

void AppHoverable::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The focus ring is painted first, so the hover fill lies over it.
    if (hasFocus())
        paintFocusRing(painter, QRectF(rect()), m_borderRadius);
    if (m_fill <= 0)
        return;
    QColor fill = m_hoverColor;
    // For example, the default 4 % alpha at m_fill 0.5 gives 2 %.
    fill.setAlphaF(static_cast<float>(m_hoverColor.alphaF() * m_fill));
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), m_borderRadius, m_borderRadius);
    painter.fillPath(path, fill);
}

} // namespace cf
