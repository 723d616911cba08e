/*
 * Shows a failed load as a vertically centred column: an error icon, the message and a retry
 * button. Everything is built in the constructor. The only state kept is m_onRetry, which the
 * button's click runs.
 */
#include "ui/widgets/app_error_view.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/theme/app_fonts.h"
#include "ui/theme/app_icons.h"
#include "ui/theme/app_theme.h"

namespace cf {

AppErrorView::AppErrorView(const QString& message, std::function<void()> onRetry, QWidget* parent)
    : QWidget(parent)
    , m_onRetry(std::move(onRetry))
{
    const AppColorScheme& scheme = AppColorScheme::of();
    auto* outer = new QVBoxLayout(this);
    // Stretches on both sides of the column centre it from top to bottom.
    outer->addStretch(1);
    auto* column = new QVBoxLayout;
    column->setSpacing(0);

    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("app-error-view-icon"));
    icon->setPixmap(appIconPixmap(AppIcon::errorOutline, 28, scheme.error, devicePixelRatioF()));
    icon->setFixedSize(28, 28);
    column->addWidget(icon, 0, Qt::AlignHCenter);
    column->addSpacing(8);

    auto* text = new QLabel(this);
    text->setObjectName(QStringLiteral("app-error-view-message"));
    // Plain text format, so any markup in the message is shown as written.
    text->setTextFormat(Qt::PlainText);
    text->setText(message);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    text->setFont(appFont(AppTextStyle::secondary));
    QPalette palette = text->palette();
    // onSurfaceVariant is used only when the scheme defines it as a valid colour; otherwise the
    // message falls back to onSurface.
    palette.setColor(QPalette::WindowText, scheme.onSurfaceVariant.isValid() ? scheme.onSurfaceVariant : scheme.onSurface);
    text->setPalette(palette);
    column->addWidget(text);
    column->addSpacing(12);

    auto* retry = new QPushButton(QStringLiteral("重试"), this);
    retry->setObjectName(QStringLiteral("app-error-view-retry"));
    setButtonVariant(retry, AppButtonVariant::outlined);
    retry->setCursor(Qt::PointingHandCursor);
    // An empty onRetry still leaves the button shown, but a click then does nothing.
    connect(retry, &QPushButton::clicked, this, [this] {
        if (m_onRetry)
            m_onRetry();
    });
    column->addWidget(retry, 0, Qt::AlignHCenter);

    outer->addLayout(column);
    outer->addStretch(1);
}

} // namespace cf
