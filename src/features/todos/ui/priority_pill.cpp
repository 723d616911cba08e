/*
 * Holds a priority's text, colors and caption font, and paints them as a rounded pill. The colors
 * are chosen once at construction from the exact text. sizeHint and paint both use the font stored
 * at that time.
 */
#include "features/todos/ui/priority_pill.h"

#include <QFontMetrics>
#include <QPainter>

#include "ui/theme/app_design_tokens.h"
#include "ui/theme/app_fonts.h"
#include "ui/theme/app_theme.h"

namespace cf {

namespace {

// The fill is the text's hue at 15% opacity.
constexpr qreal kFillOpacity = 0.15;
constexpr int kHorizontalPadding = 8;
constexpr int kVerticalPadding = 2;

} // namespace

PriorityPill::PriorityPill(const QString& priority)
    : m_text(priority)
    , m_font(appFont(AppTextStyle::caption))
{
    const AppDesignTokens& tokens = AppDesignTokens::of();
    // Only the exact text "高" is red; any other text, including an empty one, is grey.
    if (priority == QStringLiteral("高")) {
        m_textColor = tokens.dangerText;
        m_fillColor = withOpacity(AppColorScheme::of().error, kFillOpacity);
    } else {
        m_textColor = tokens.textSecondary;
        m_fillColor = withOpacity(tokens.textSecondary, kFillOpacity);
    }
}

QSize PriorityPill::sizeHint() const
{
    const QFontMetrics metrics(m_font);
    // Example: text 24 px wide in a font 16 px high gives 24 + 16 by 16 + 4, that is 40 × 20.
    return {metrics.horizontalAdvance(m_text) + 2 * kHorizontalPadding, metrics.height() + 2 * kVerticalPadding};
}

void PriorityPill::paint(QPainter& painter, const QRect& box) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // A half-pixel inset keeps the antialiased edge inside the box.
    const QRectF shape = QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_fillColor);
    // A radius of half the height makes both ends fully round.
    painter.drawRoundedRect(shape, shape.height() / 2, shape.height() / 2);
    painter.setFont(m_font);
    painter.setPen(m_textColor);
    // Priorities are the core's free text: drawn as plain text.
    painter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, m_text);
    painter.restore();
}

} // namespace cf
