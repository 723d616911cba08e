#include "features/todos/ui/priority_pill.h"

#include <QFontMetrics>
#include <QPainter>

#include "ui/theme/app_design_tokens.h"
#include "ui/theme/app_fonts.h"
#include "ui/theme/app_theme.h"

namespace cf {

namespace {

constexpr qreal kFillOpacity = 0.15;
constexpr int kHorizontalPadding = 8;
constexpr int kVerticalPadding = 2;

} // namespace

PriorityPill::PriorityPill(const QString& priority, QWidget* parent)
    : QWidget(parent)
    , m_text(priority)
{
    setFont(appFont(AppTextStyle::caption));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    const AppDesignTokens& tokens = AppDesignTokens::of();
    if (priority == QStringLiteral("高")) {
        m_textColor = tokens.dangerText;
        m_fillColor = withOpacity(AppColorScheme::of().error, kFillOpacity);
    } else {
        m_textColor = tokens.textSecondary;
        m_fillColor = withOpacity(tokens.textSecondary, kFillOpacity);
    }
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize PriorityPill::sizeHint() const
{
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(m_text) + 2 * kHorizontalPadding, metrics.height() + 2 * kVerticalPadding};
}

void PriorityPill::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_fillColor);
    painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    painter.setPen(m_textColor);
    painter.drawText(rect(), Qt::AlignCenter, m_text);
}

} // namespace cf
