/*
 * Draws the meeting list's status visuals: a day heading, a square status tile, a status pill and
 * an "AI" mark. The icon and pill widgets compute their appearance once, in their constructors,
 * and each paintEvent hands its work to a static paint function. A list delegate can call those
 * same functions to get the same look without creating widgets. Sizes come from font metrics plus
 * fixed paddings, rounded up to whole pixels, and the static badgeSize functions give the rect the
 * paint functions expect.
 */
#include "ui/widgets/meeting_status_widgets.h"

#include <algorithm>
#include <cmath>

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include "ui/theme/app_fonts.h"
#include "ui/theme/app_theme.h"

namespace cf {

namespace {

// Serves as the AI mark's icon and text colour and, at 12% opacity, as its fill.
const QColor kAiColour = argb(0xFF9C4DAC);

// Pixels of padding on each side of the pill text. badgeSize adds each of them twice.
constexpr int kBadgePaddingX = 10;
constexpr int kBadgePaddingY = 4;
constexpr int kAiPaddingX = 6;
constexpr int kAiPaddingY = 2;
// Side of the sparkle icon's square, then the gap between it and the "AI" text.
constexpr int kAiIcon = 12;
constexpr int kAiGap = 2;

QFont badgeFont()
{
    return appFont(AppTextStyle::caption);
}

QFont aiFont()
{
    return appFont(12, QFont::Medium);
}

// Rounds each side up rather than truncating, so a text measured 41.3 px wide gets 42 px and its
// last pixel column is not clipped.
QSize roundedUp(const QSizeF& size)
{
    return QSize(static_cast<int>(std::ceil(size.width())), static_cast<int>(std::ceil(size.height())));
}

} // namespace

MeetingDayHeader::MeetingDayHeader(const QString& label, QWidget* parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setText(label);
    setFont(appFont(AppTextStyle::label));
    // The top margin (20) is larger than the bottom one (8), which puts most of the space above
    // each heading.
    setContentsMargins(4, 20, 0, 8);
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, AppDesignTokens::of().textSecondary);
    setPalette(palette);
}

MeetingStatusIcon::MeetingStatusIcon(MeetingStatus status, bool isCurrentRecording, const QString& source,
                                     QWidget* parent)
    : QWidget(parent)
    , m_appearance(meetingStatusIconAppearance(status, isCurrentRecording, source))
{
    // The widget is fixed at 40 x 40 because paintTile fills the whole rect it is given.
    setFixedSize(40, 40);
}

void MeetingStatusIcon::paintTile(QPainter& painter, const QRectF& tile, const MeetingStatusIconAppearance& appearance)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(tile, 10, 10);
    // The tile is a 12% tint of the appearance colour; the icon on top is drawn in the full
    // colour.
    painter.fillPath(shape, withOpacity(appearance.color, 0.12));
    // A 20 x 20 icon centred in the tile: for a 40 x 40 tile the centre is (20, 20), so the icon
    // spans (10, 10) to (30, 30).
    const QRectF icon(tile.center() - QPointF(10, 10), QSizeF(20, 20));
    paintAppIcon(painter, icon, appearance.icon, appearance.color);
    painter.restore();
}

void MeetingStatusIcon::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintTile(painter, QRectF(rect()), m_appearance);
}

MeetingStatusBadge::MeetingStatusBadge(MeetingStatus status, bool isCurrentRecording, bool hasNote, const QString& source,
                                       QWidget* parent)
    : QWidget(parent)
    , m_appearance(meetingStatusBadgeAppearance(status, isCurrentRecording, hasNote, source))
{
    // The fixed policy keeps the widget at sizeHint, the only size paintEvent draws.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize MeetingStatusBadge::badgeSize(const QString& text)
{
    const QFontMetricsF metrics(badgeFont());
    // Example: text 28 px wide in a 16 px high font gives 28 + 20 = 48 by 16 + 8 = 24.
    return roundedUp(QSizeF(metrics.horizontalAdvance(text) + 2 * kBadgePaddingX, metrics.height() + 2 * kBadgePaddingY));
}

QSize MeetingStatusBadge::sizeHint() const
{
    return badgeSize(m_appearance.text);
}

void MeetingStatusBadge::paintBadge(QPainter& painter, const QRectF& box, const MeetingStatusBadgeAppearance& appearance)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath pill;
    // A corner radius of half the height makes both ends full semicircles, whatever the text
    // width.
    pill.addRoundedRect(box, box.height() / 2, box.height() / 2);
    painter.fillPath(pill, withOpacity(appearance.tint, 0.15));
    painter.setFont(badgeFont());
    painter.setPen(appearance.textColor);
    painter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, appearance.text);
    painter.restore();
}

void MeetingStatusBadge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The paint area is sizeHint's rect from the origin, not rect(), so a widget given more room
    // still draws a pill of badgeSize.
    paintBadge(painter, QRectF(QPointF(0, 0), QSizeF(sizeHint())), m_appearance);
}

MeetingAiBadge::MeetingAiBadge(QWidget* parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize MeetingAiBadge::badgeSize()
{
    const QFontMetricsF metrics(aiFont());
    // Content height is the taller of the 12 px icon and the text line, so a small font cannot
    // make the badge cut the icon off.
    const qreal contentHeight = std::max<qreal>(kAiIcon, metrics.height());
    // Width is padding 6 + icon 12 + gap 2 + the text's advance + padding 6.
    return roundedUp(QSizeF(kAiIcon + kAiGap + metrics.horizontalAdvance(QStringLiteral("AI")) + 2 * kAiPaddingX,
                            contentHeight + 2 * kAiPaddingY));
}

QSize MeetingAiBadge::sizeHint() const
{
    return badgeSize();
}

void MeetingAiBadge::paintBadge(QPainter& painter, const QRectF& box)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(box, 6, 6);
    painter.fillPath(shape, withOpacity(kAiColour, 0.12));
    // The icon sits at the left padding and is centred vertically: in a 20 px box whose centre is
    // at 10, its top is at 10 - 6 = 4.
    const QRectF icon(box.left() + kAiPaddingX, box.center().y() - kAiIcon / 2.0, kAiIcon, kAiIcon);
    paintAppIcon(painter, icon, AppIcon::sparkle, kAiColour);
    painter.setFont(aiFont());
    painter.setPen(kAiColour);
    // The text box starts after the icon and gap and ends at the right padding, matching the width
    // badgeSize reserved.
    const QRectF text(icon.right() + kAiGap, box.top(), box.right() - kAiPaddingX - icon.right() - kAiGap, box.height());
    painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, QStringLiteral("AI"));
    painter.restore();
}

void MeetingAiBadge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Like the status pill, it paints into its own sizeHint rect from the origin.
    paintBadge(painter, QRectF(QPointF(0, 0), QSizeF(sizeHint())));
}

} // namespace cf
