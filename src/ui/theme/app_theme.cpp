#include "ui/theme/app_theme.h"

#include <QApplication>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>

#include "ui/theme/app_fonts.h"

namespace cf {

namespace {

std::optional<AppThemeData>& installedTheme()
{
    static std::optional<AppThemeData> theme;
    return theme;
}

AppColorScheme buildLightScheme()
{
    AppColorScheme scheme;
    scheme.primary = argb(0xFF007AFF);
    scheme.onPrimary = argb(0xFFFFFFFF);
    scheme.primaryContainer = argb(0xFFE8F2FF);
    scheme.onPrimaryContainer = argb(0xFF00275A);
    scheme.secondary = argb(0xFFF2F2F7);
    scheme.onSecondary = argb(0xFF1D1D1F);
    scheme.secondaryContainer = argb(0xFFE5E5EA);
    scheme.onSecondaryContainer = argb(0xFF3A3A3C);
    scheme.tertiary = argb(0xFFFF9500);
    scheme.onTertiary = argb(0xFFFFFFFF);
    scheme.error = argb(0xFFFF3B30);
    scheme.onError = argb(0xFFFFFFFF);
    scheme.errorContainer = argb(0xFFFFECEA);
    scheme.onErrorContainer = argb(0xFFFF3B30);
    scheme.surface = argb(0xFFFFFFFF);
    scheme.onSurface = argb(0xFF1D1D1F);
    scheme.surfaceContainerHighest = argb(0xFFF7F7FA);
    scheme.onSurfaceVariant = argb(0xFF8E8E93);
    scheme.outline = argb(0xFFE5E5EA);
    scheme.outlineVariant = argb(0xFFD1D1D6);
    scheme.shadow = argb(0xFF000000);
    scheme.scrim = argb(0xFF000000);
    scheme.inverseSurface = argb(0xFF1C1C1E);
    scheme.onInverseSurface = argb(0xFFF5F5F7);
    scheme.inversePrimary = argb(0xFF2E8DFF);
    return scheme;
}

QPalette buildPalette(const AppColorScheme& scheme)
{
    QPalette palette;
    palette.setColor(QPalette::Window, scheme.surface);
    palette.setColor(QPalette::WindowText, scheme.onSurface);
    palette.setColor(QPalette::Base, scheme.surface);
    palette.setColor(QPalette::AlternateBase, scheme.surfaceContainerHighest);
    palette.setColor(QPalette::Text, scheme.onSurface);
    palette.setColor(QPalette::PlaceholderText, scheme.onSurfaceVariant);
    palette.setColor(QPalette::Button, scheme.surface);
    // Toolkit widgets (combo boxes, file dialog headers) draw with this one.
    palette.setColor(QPalette::ButtonText, scheme.onSurface);
    palette.setColor(QPalette::BrightText, scheme.onError);
    palette.setColor(QPalette::Highlight, scheme.primary);
    palette.setColor(QPalette::HighlightedText, scheme.onPrimary);
    palette.setColor(QPalette::Link, scheme.primary);
    palette.setColor(QPalette::LinkVisited, scheme.primary);
    palette.setColor(QPalette::ToolTipBase, scheme.inverseSurface);
    palette.setColor(QPalette::ToolTipText, scheme.onInverseSurface);
    palette.setColor(QPalette::Light, scheme.surface);
    palette.setColor(QPalette::Midlight, scheme.outline);
    palette.setColor(QPalette::Mid, scheme.outlineVariant);
    palette.setColor(QPalette::Dark, scheme.onSurfaceVariant);
    palette.setColor(QPalette::Shadow, scheme.shadow);
    const QColor disabledText = withOpacity(scheme.onSurface, 0.38);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, disabledText);
    return palette;
}

QString rgba(const QColor& color)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alpha());
}

// Hover and pressed states lay the label colour over the button at 8 % and
// 10 %, the way the design's buttons react.
QString buildStyleSheet(const AppColorScheme& s)
{
    const QString primary = rgba(s.primary);
    const QString disabledFill = rgba(withOpacity(s.onSurface, 0.12));
    const QString disabledText = rgba(withOpacity(s.onSurface, 0.38));
    QString sheet;
    // Only buttons given a look through setButtonVariant: a bare QPushButton
    // (a navigation row, a toolkit dialog's button) keeps the sizes and
    // colours set in code.
    const QString themed =
        QStringLiteral("QPushButton[cfVariant=\"outlined\"]%1, QPushButton[cfVariant=\"text\"]%1, "
                       "QPushButton[cfVariant=\"filled\"]%1");
    sheet += QStringLiteral("%1 { min-width: 30px; min-height: 38px; padding: 0px 16px; border-radius: 10px;"
                            " font-size: 13px; font-weight: 600; color: %3; background: transparent; border: 1px solid %2; }\n")
                 .arg(themed.arg(QString()), rgba(s.outline), primary);
    sheet += QStringLiteral("%1 { background: %2; }\n").arg(themed.arg(QStringLiteral(":hover")), rgba(withOpacity(s.primary, 0.08)));
    sheet += QStringLiteral("%1 { background: %2; }\n").arg(themed.arg(QStringLiteral(":pressed")), rgba(withOpacity(s.primary, 0.10)));
    sheet += QStringLiteral("%1 { color: %2; border-color: %3; }\n")
                 .arg(themed.arg(QStringLiteral(":disabled")), disabledText, disabledFill);
    sheet += QStringLiteral(
                 "QPushButton[cfVariant=\"text\"] { border: 1px solid transparent; padding: 0px 12px; min-width: 38px; }\n"
                 "QPushButton[cfVariant=\"filled\"] { color: %1; background: %2; border: 1px solid %2; }\n"
                 "QPushButton[cfVariant=\"filled\"]:hover { background: %3; border-color: %3; }\n"
                 "QPushButton[cfVariant=\"filled\"]:pressed { background: %4; border-color: %4; }\n"
                 "QPushButton[cfVariant=\"filled\"]:disabled { color: %5; background: %6; border-color: transparent; }\n")
                 .arg(rgba(s.onPrimary), primary, rgba(s.primary.lighter(108)), rgba(s.primary.darker(110)),
                      disabledText, disabledFill);
    sheet += QStringLiteral(
                 "QPushButton[cfVariant=\"filled\"][cfDestructive=\"true\"] { color: %1; background: %2; border-color: %2; }\n"
                 "QPushButton[cfVariant=\"filled\"][cfDestructive=\"true\"]:hover { background: %3; border-color: %3; }\n"
                 "QPushButton[cfVariant=\"filled\"][cfDestructive=\"true\"]:pressed { background: %4; border-color: %4; }\n")
                 .arg(rgba(s.onError), rgba(s.error), rgba(s.error.lighter(108)), rgba(s.error.darker(110)));
    sheet += QStringLiteral("QToolTip { color: %1; background: %2; border: none; padding: 4px 8px; }\n")
                 .arg(rgba(s.onInverseSurface), rgba(s.inverseSurface));
    return sheet;
}

} // namespace

const AppColorScheme& AppColorScheme::light()
{
    static const AppColorScheme scheme = buildLightScheme();
    return scheme;
}

const AppColorScheme& AppColorScheme::of()
{
    const AppThemeData* theme = AppTheme::current();
    return theme ? theme->colorScheme : light();
}

AppThemeData AppTheme::buildTheme()
{
    AppThemeData theme;
    theme.colorScheme = AppColorScheme::light();
    theme.font = appFont(AppTextStyle::body);
    theme.palette = buildPalette(theme.colorScheme);
    theme.styleSheet = buildStyleSheet(theme.colorScheme);
    theme.designTokens = AppDesignTokens::light();
    return theme;
}

void AppTheme::apply(QApplication& app, AppThemeData theme)
{
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(fusion);
    QApplication::setPalette(theme.palette);
    QApplication::setFont(theme.font);
    app.setStyleSheet(theme.styleSheet);
    installedTheme() = std::move(theme);
}

const AppThemeData* AppTheme::current()
{
    const std::optional<AppThemeData>& theme = installedTheme();
    return theme ? &*theme : nullptr;
}

void setButtonVariant(QPushButton* button, AppButtonVariant variant, bool destructive)
{
    const char* name = "outlined";
    if (variant == AppButtonVariant::filled)
        name = "filled";
    else if (variant == AppButtonVariant::text)
        name = "text";
    button->setProperty("cfVariant", QString::fromLatin1(name));
    button->setProperty("cfDestructive", destructive ? QStringLiteral("true") : QStringLiteral("false"));
    // Property selectors are matched at polish time.
    button->style()->unpolish(button);
    button->style()->polish(button);
}

void setButtonTextColor(QPushButton* button, const QColor& color)
{
    // The button's own sheet wins over the application's rules.
    button->setStyleSheet(QStringLiteral("QPushButton:enabled { color: %1; }").arg(rgba(color)));
}

} // namespace cf
