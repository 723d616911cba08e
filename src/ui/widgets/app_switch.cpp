/*
 * Paints a checkable button as a pill-shaped track with a round knob, inside a fixed 50 by 32 box
 * whose 3-pixel margin leaves room for a focus ring. Hover or press darkens the track, focus adds
 * a translucent ring, and a disabled switch fades the whole drawing. The hover flag comes from the
 * enter and leave handlers.
 */
#include "ui/widgets/app_switch.h"

#include <QPainter>
#include <QPainterPath>

#include "ui/theme/app_design_tokens.h"
#include "ui/theme/app_theme.h"

namespace cf {

namespace {

constexpr int kTrackWidth = 44;
constexpr int kTrackHeight = 26;
constexpr int kKnobInset = 2;
// Room around the track for the focus ring.
constexpr int kFocusMargin = 3;
constexpr qreal kFocusRingWidth = 2;
constexpr qreal kDisabledOpacity = 0.38;

} // namespace

AppSwitch::AppSwitch(QWidget* parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize AppSwitch::sizeHint() const
{
    return {kTrackWidth + 2 * kFocusMargin, kTrackHeight + 2 * kFocusMargin};
}

QSize AppSwitch::minimumSizeHint() const
{
    return sizeHint();
}

bool AppSwitch::hitButton(const QPoint& pos) const
{
    // The whole widget takes clicks, focus margin included, not only the track.
    return rect().contains(pos);
}

void AppSwitch::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void AppSwitch::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void AppSwitch::paintEvent(QPaintEvent*)
{
    const AppColorScheme& scheme = AppColorScheme::of();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        painter.setOpacity(kDisabledOpacity);

    const QRectF track(kFocusMargin, (height() - kTrackHeight) / 2.0, kTrackWidth, kTrackHeight);
    const qreal radius = track.height() / 2;
    QColor trackColor = isChecked() ? scheme.primary : scheme.outlineVariant;
    // darker(108) divides the brightness by 1.08 and darker(106) by 1.06, so a checked track
    // darkens a little more.
    if (isEnabled() && (m_hovered || isDown()))
        trackColor = isChecked() ? trackColor.darker(108) : trackColor.darker(106);

    if (hasFocus() && isEnabled()) {
        // The pen's centre line runs midway through the margin.
        const qreal grow = kFocusMargin - kFocusRingWidth / 2;
        // grow is 3 - 1 = 2, so the 2-wide pen covers 1 to 3 pixels outside the track and fills
        // the margin.
        const QRectF ringRect = track.adjusted(-grow, -grow, grow, grow);
        painter.setPen(QPen(withOpacity(scheme.primary, 0.45), kFocusRingWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(ringRect, ringRect.height() / 2, ringRect.height() / 2);
    }

    painter.setPen(Qt::NoPen);
    painter.setBrush(trackColor);
    painter.drawRoundedRect(track, radius, radius);

    const qreal knobDiameter = track.height() - 2 * kKnobInset;
    // The knob is 26 - 4 = 22 across. On a track from x 3 to 47 it sits at x 5 when unchecked and
    // at 47 - 2 - 22 = 23 when checked.
    const qreal knobX = isChecked() ? track.right() - kKnobInset - knobDiameter : track.left() + kKnobInset;
    const QRectF knob(knobX, track.top() + kKnobInset, knobDiameter, knobDiameter);
    // The knob's own faint shadow, as the form cards carry.
    painter.setBrush(withOpacity(scheme.shadow, 0.12));
    painter.drawEllipse(knob.translated(0, 1));
    painter.setBrush(scheme.surface);
    painter.drawEllipse(knob);
}

} // namespace cf
