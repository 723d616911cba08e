/*
 * Builds a list's empty-state widget in one of two layouts, chosen by whether an icon is given.
 * The constructor keeps the action handler in m_onAction and passes the options to buildTitleOnly
 * or buildFull. Both parent every child to this widget and give it a fixed object name. Every
 * piece of text goes through centredLabel.
 */
#include "ui/widgets/app_empty_state.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/theme/app_fonts.h"
#include "ui/theme/app_theme.h"

namespace cf {

namespace {

// The text is set as plain text, so markup in a title or subtitle shows literally. The colour goes
// into the palette's WindowText role rather than a style sheet.
QLabel* centredLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

} // namespace

AppEmptyState::AppEmptyState(AppEmptyStateOptions options, QWidget* parent)
    : QWidget(parent)
    , m_onAction(std::move(options.onAction))
{
    // Without an icon, the subtitle, action label and handler are all ignored; only the title is
    // shown.
    if (options.icon)
        buildFull(options);
    else
        buildTitleOnly(options);
}

void AppEmptyState::buildTitleOnly(const AppEmptyStateOptions& options)
{
    auto* layout = new QVBoxLayout(this);
    // Only vertical margins, 16 px above and below the one-line note.
    layout->setContentsMargins(0, 16, 0, 16);
    auto* title = centredLabel(options.title, appFont(AppTextStyle::secondary), AppDesignTokens::of().textSecondary, this);
    title->setObjectName(QStringLiteral("app-empty-state-title"));
    layout->addWidget(title, 0, Qt::AlignCenter);
}

void AppEmptyState::buildFull(const AppEmptyStateOptions& options)
{
    const AppDesignTokens& tokens = AppDesignTokens::of();
    auto* outer = new QVBoxLayout(this);
    // Equal stretches above and below the column split the spare height, keeping the group in the
    // vertical middle.
    outer->addStretch(1);
    auto* column = new QVBoxLayout;
    column->setSpacing(0);

    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("app-empty-state-icon"));
    // The icon is drawn at 32 px in the secondary text colour for the current device pixel ratio.
    // The label is fixed at the same 32x32, so the layout never resizes it.
    icon->setPixmap(appIconPixmap(*options.icon, 32, tokens.textSecondary, devicePixelRatioF()));
    icon->setFixedSize(32, 32);
    column->addWidget(icon, 0, Qt::AlignHCenter);
    column->addSpacing(12);

    auto* title = centredLabel(options.title, appFont(AppTextStyle::title), AppColorScheme::of().onSurface, this);
    title->setObjectName(QStringLiteral("app-empty-state-title"));
    column->addWidget(title);

    if (options.subtitle) {
        column->addSpacing(6);
        auto* subtitle = centredLabel(*options.subtitle, appFont(AppTextStyle::secondary), tokens.textSecondary, this);
        subtitle->setObjectName(QStringLiteral("app-empty-state-subtitle"));
        column->addWidget(subtitle);
    }
    // A label without a handler, or a handler without a label, shows no button. m_onAction is
    // checked here and not reassigned anywhere in this class, so the click lambda calls it
    // directly.
    if (options.actionLabel && m_onAction) {
        column->addSpacing(16);
        auto* button = new QPushButton(*options.actionLabel, this);
        button->setObjectName(QStringLiteral("app-empty-state-action"));
        setButtonVariant(button, AppButtonVariant::filled);
        button->setCursor(Qt::PointingHandCursor);
        connect(button, &QPushButton::clicked, this, [this] { m_onAction(); });
        column->addWidget(button, 0, Qt::AlignHCenter);
    }
    outer->addLayout(column);
    outer->addStretch(1);
}

} // namespace cf
