/*
 * Builds and installs the application's look. A light colour scheme is turned into a QPalette and
 * one application-wide style sheet, then bundled with the body font and design tokens into
 * AppThemeData. apply() pushes all of it into QApplication and keeps the theme in a function-local
 * optional, which current() and the of() lookups read. The sheet's rules key on dynamic
 * properties, so they reach only widgets opted in through the set...Style helpers; each helper
 * sets the property and re-polishes the widget. A few helpers instead give one button its own
 * sheet.
 */
#include "ui/theme/app_theme.h"

#include <algorithm>
#include <cmath>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleFactory>
#include <QTextLayout>
#include <QToolButton>

#include "ui/theme/app_fonts.h"

namespace cf {

namespace {

// The one installed theme, empty until apply() runs; function-local, so it is created on first
// use.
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

// Maps scheme roles onto palette roles for widgets the sheet does not cover. Roles set without a
// group apply to every group; the disabled group's text roles are then overridden.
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
    // Disabled text is the foreground at 0.38 opacity, the same dimming the sheets use for
    // disabled controls.
    const QColor disabledText = withOpacity(scheme.onSurface, 0.38);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, disabledText);
    return palette;
}

// Corner radius in pixels, shared by single-line and multi-line form fields.
constexpr int kFieldRadius = 12;

// Property selectors are matched at polish time.
void repolish(QWidget* widget)
{
    // Unpolish then polish makes the style re-match the sheet against the widget's current
    // property values; setting a property alone leaves the old rules applied.
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
}

QString rgba(const QColor& color)
{
    // Alpha is written as an integer 0..255, which Qt style sheets accept inside rgba(); a colour
    // at 0.38 opacity comes out near 97.
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alpha());
}

// Fields, radios, check boxes and sliders marked by setFormControlStyle:
// a subtle fill inside a rounded outline that turns into a 2 px primary ring
// while focused. The padding shrinks with the wider ring so the text stays put.
QString buildFormControlSheet(const AppColorScheme& s)
{
    // Field fills come from the constant light token set, not from AppDesignTokens::of(); this
    // sheet is built inside buildTheme, before apply installs any theme.
    const AppDesignTokens& tokens = AppDesignTokens::light();
    const QString primary = rgba(s.primary);
    const QString outline = rgba(s.outlineVariant);
    const QString surface = rgba(s.surface);
    const QString disabledText = rgba(withOpacity(s.onSurface, 0.38));
    const QString disabledPrimary = rgba(withOpacity(s.primary, 0.38));
    // %1 takes a pseudo-state (none, :focus or :disabled) appended to each of the four selectors,
    // so one list serves all three rules.
    const QString fields = QStringLiteral("QLineEdit[cfForm=\"true\"]%1, QComboBox[cfForm=\"true\"]%1, "
                                          "QSpinBox[cfForm=\"true\"]%1, QDoubleSpinBox[cfForm=\"true\"]%1");
    QString sheet;
    // The placeholders fill in three arg() rounds, each taking the lowest numbers left: the four
    // strings fill %1 to %4, the int fills %5, then the last two fill %6 and %7.
    sheet += QStringLiteral("%1 { background: %2; color: %3; border: 1px solid %4; border-radius: %5px;"
                            " padding: 8px 11px; selection-background-color: %6; selection-color: %7; }\n")
                 .arg(fields.arg(QString()), rgba(tokens.surfaceSubtle), rgba(s.onSurface), outline)
                 .arg(kFieldRadius)
                 .arg(primary, rgba(s.onPrimary));
    // A 1 px border with 8/11 px padding and a 2 px border with 7/10 px both add up to 9/12 px, so
    // the text does not shift when focus arrives.
    sheet += QStringLiteral("%1 { border: 2px solid %2; padding: 7px 10px; }\n").arg(fields.arg(QStringLiteral(":focus")), primary);
    sheet += QStringLiteral("%1 { color: %2; background: %3; }\n")
                 .arg(fields.arg(QStringLiteral(":disabled")), disabledText, rgba(s.secondary));
    sheet += QStringLiteral("QComboBox[cfForm=\"true\"]::drop-down { border: none; width: 28px; }\n");
    // Multi-line fields get the same look; their document margin of 4 px
    // makes up the rest of the single-line padding.
    const QString editors = QStringLiteral("QPlainTextEdit[cfForm=\"true\"]%1");
    sheet += QStringLiteral("%1 { background: %2; color: %3; border: 1px solid %4; border-radius: %5px;"
                            " padding: 4px 7px; selection-background-color: %6; selection-color: %7; }\n")
                 .arg(editors.arg(QString()), rgba(tokens.surfaceSubtle), rgba(s.onSurface), outline)
                 .arg(kFieldRadius)
                 .arg(primary, rgba(s.onPrimary));
    // The same trade for editors: 1 + 4 and 2 + 3 keep the text in place on focus.
    sheet += QStringLiteral("%1 { border: 2px solid %2; padding: 3px 6px; }\n").arg(editors.arg(QStringLiteral(":focus")), primary);
    sheet += QStringLiteral("%1 { color: %2; background: %3; }\n")
                 .arg(editors.arg(QStringLiteral(":disabled")), disabledText, rgba(s.secondary));

    // %5 (primary) serves hover, focus and checked, %4 is the surface fill, %6 and %7 the disabled
    // border and fill. The checked radio draws its dot as a radial gradient, solid primary out to
    // 0.55 of the radius and surface from 0.62, so a dot sits inside the ring.
    sheet += QStringLiteral(
                 "QRadioButton[cfForm=\"true\"], QCheckBox[cfForm=\"true\"] { spacing: 8px; color: %1; background: transparent; }\n"
                 "QRadioButton[cfForm=\"true\"]:disabled, QCheckBox[cfForm=\"true\"]:disabled { color: %2; }\n"
                 "QRadioButton[cfForm=\"true\"]::indicator { width: 14px; height: 14px; border-radius: 9px;"
                 " border: 2px solid %3; background: %4; }\n"
                 "QCheckBox[cfForm=\"true\"]::indicator { width: 14px; height: 14px; border-radius: 5px;"
                 " border: 2px solid %3; background: %4; }\n"
                 "QRadioButton[cfForm=\"true\"]::indicator:hover, QCheckBox[cfForm=\"true\"]::indicator:hover,"
                 " QRadioButton[cfForm=\"true\"]::indicator:focus, QCheckBox[cfForm=\"true\"]::indicator:focus"
                 " { border-color: %5; }\n"
                 "QRadioButton[cfForm=\"true\"]::indicator:checked { border-color: %5;"
                 " background: qradialgradient(cx: 0.5, cy: 0.5, radius: 0.5, fx: 0.5, fy: 0.5,"
                 " stop: 0 %5, stop: 0.55 %5, stop: 0.62 %4, stop: 1 %4); }\n"
                 "QRadioButton[cfForm=\"true\"]::indicator:disabled, QCheckBox[cfForm=\"true\"]::indicator:disabled"
                 " { border-color: %6; }\n"
                 "QRadioButton[cfForm=\"true\"]::indicator:checked:disabled { border-color: %7;"
                 " background: qradialgradient(cx: 0.5, cy: 0.5, radius: 0.5, fx: 0.5, fy: 0.5,"
                 " stop: 0 %7, stop: 0.55 %7, stop: 0.62 %4, stop: 1 %4); }\n"
                 "QCheckBox[cfForm=\"true\"]::indicator:checked { border-color: %5; background: %5;"
                 " image: url(:/assets/icons/check_white.svg); }\n"
                 "QCheckBox[cfForm=\"true\"]::indicator:checked:disabled { border-color: transparent; background: %7; }\n")
                 .arg(rgba(s.onSurface), disabledText, outline, surface, primary, rgba(s.outline), disabledPrimary);

    // The sub-page left of the handle is primary and the add-page the track colour. The -8 px
    // vertical margin makes the handle 4 + 16 = 20 px tall over the 4 px groove; its width is 18 +
    // 2 x 1 = 20, and on focus 16 + 2 x 2 = 20, so the thicker border does not grow it.
    sheet += QStringLiteral(
                 "QSlider[cfForm=\"true\"] { min-height: 24px; background: transparent; }\n"
                 "QSlider[cfForm=\"true\"]::groove:horizontal { height: 4px; border-radius: 2px; background: %1; }\n"
                 "QSlider[cfForm=\"true\"]::add-page:horizontal { height: 4px; border-radius: 2px; background: %1; }\n"
                 "QSlider[cfForm=\"true\"]::sub-page:horizontal { height: 4px; border-radius: 2px; background: %2; }\n"
                 "QSlider[cfForm=\"true\"]::sub-page:horizontal:disabled { background: %3; }\n"
                 "QSlider[cfForm=\"true\"]::handle:horizontal { width: 18px; margin: -8px 0px; border-radius: 10px;"
                 " background: %4; border: 1px solid %5; }\n"
                 "QSlider[cfForm=\"true\"]::handle:horizontal:hover { border-color: %2; }\n"
                 "QSlider[cfForm=\"true\"]::handle:horizontal:focus { width: 16px; border: 2px solid %2; }\n"
                 "QSlider[cfForm=\"true\"]::handle:horizontal:disabled { border-color: %6; }\n")
                 .arg(rgba(s.secondaryContainer), primary, disabledPrimary, surface, outline, rgba(s.outline));
    return sheet;
}

// Thin bars with a grey handle on a clear track: the toolkit's look with our
// palette drew a white handle on a grey track, which reads the wrong way round.
QString buildScrollBarSheet(const AppColorScheme& s)
{
    // add-line and sub-line collapse to zero size so the bars have no arrow buttons; the handle's
    // 2 px margin inside the 10 px bar leaves a 6 px thumb.
    return QStringLiteral(
               "QScrollBar[cfScroll=\"true\"]:vertical { background: transparent; width: 10px; margin: 0px; border: none; }\n"
               "QScrollBar[cfScroll=\"true\"]:horizontal { background: transparent; height: 10px; margin: 0px; border: none; }\n"
               "QScrollBar[cfScroll=\"true\"]::handle { background: %1; border-radius: 3px; margin: 2px; }\n"
               "QScrollBar[cfScroll=\"true\"]::handle:vertical { min-height: 32px; }\n"
               "QScrollBar[cfScroll=\"true\"]::handle:horizontal { min-width: 32px; }\n"
               "QScrollBar[cfScroll=\"true\"]::handle:hover, QScrollBar[cfScroll=\"true\"]::handle:pressed"
               " { background: %2; }\n"
               "QScrollBar[cfScroll=\"true\"]::add-line, QScrollBar[cfScroll=\"true\"]::sub-line"
               " { width: 0px; height: 0px; border: none; background: none; }\n"
               "QScrollBar[cfScroll=\"true\"]::add-page, QScrollBar[cfScroll=\"true\"]::sub-page { background: none; }\n")
        .arg(rgba(withOpacity(s.onSurfaceVariant, 0.45)), rgba(withOpacity(s.onSurfaceVariant, 0.75)));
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
    // Base for all three variants: the outlined look with a primary label. The text and filled
    // rules further down have equal specificity and come later, so they override parts of it.
    sheet += QStringLiteral("%1 { min-width: 30px; min-height: 38px; padding: 0px 16px; border-radius: 10px;"
                            " font-size: 13px; font-weight: 600; color: %3; background: transparent; border: 1px solid %2; }\n")
                 .arg(themed.arg(QString()), rgba(s.outline), primary);
    // Primary at 0.08 and 0.10 opacity over a transparent fill; the filled rules below replace
    // these with shades of their own fill.
    sheet += QStringLiteral("%1 { background: %2; }\n").arg(themed.arg(QStringLiteral(":hover")), rgba(withOpacity(s.primary, 0.08)));
    sheet += QStringLiteral("%1 { background: %2; }\n").arg(themed.arg(QStringLiteral(":pressed")), rgba(withOpacity(s.primary, 0.10)));
    sheet += QStringLiteral("%1 { color: %2; border-color: %3; }\n")
                 .arg(themed.arg(QStringLiteral(":disabled")), disabledText, disabledFill);
    // lighter(108) multiplies the fill's HSV value by 1.08 and darker(110) divides it by 1.10,
    // giving the filled hover and pressed shades.
    sheet += QStringLiteral(
                 "QPushButton[cfVariant=\"text\"] { border: 1px solid transparent; padding: 0px 12px; min-width: 38px; }\n"
                 "QPushButton[cfVariant=\"filled\"] { color: %1; background: %2; border: 1px solid %2; }\n"
                 "QPushButton[cfVariant=\"filled\"]:hover { background: %3; border-color: %3; }\n"
                 "QPushButton[cfVariant=\"filled\"]:pressed { background: %4; border-color: %4; }\n"
                 "QPushButton[cfVariant=\"filled\"]:disabled { color: %5; background: %6; border-color: transparent; }\n")
                 .arg(rgba(s.onPrimary), primary, rgba(s.primary.lighter(108)), rgba(s.primary.darker(110)),
                      disabledText, disabledFill);
    // These selectors need both properties, so they are more specific than the plain filled rules
    // and win regardless of order; a destructive button shown as outlined or text keeps the
    // ordinary look.
    sheet += QStringLiteral(
                 "QPushButton[cfVariant=\"filled\"][cfDestructive=\"true\"] { color: %1; background: %2; border-color: %2; }\n"
                 "QPushButton[cfVariant=\"filled\"][cfDestructive=\"true\"]:hover { background: %3; border-color: %3; }\n"
                 "QPushButton[cfVariant=\"filled\"][cfDestructive=\"true\"]:pressed { background: %4; border-color: %4; }\n")
                 .arg(rgba(s.onError), rgba(s.error), rgba(s.error.lighter(108)), rgba(s.error.darker(110)));
    // A keyboard user must see which button Enter or Space presses: a ring
    // in a darker shade, clear on the filled buttons too. The padding and
    // the height give back the wider border so nothing moves.
    sheet += QStringLiteral(
                 "QPushButton[cfVariant=\"outlined\"]:focus, QPushButton[cfVariant=\"text\"]:focus"
                 " { border: 2px solid %1; padding: 0px 15px; min-height: 36px; }\n"
                 "QPushButton[cfVariant=\"text\"]:focus { padding: 0px 11px; }\n"
                 "QPushButton[cfVariant=\"filled\"]:focus { border: 2px solid %2; padding: 0px 15px; min-height: 36px; }\n"
                 "QPushButton[cfVariant=\"filled\"][cfDestructive=\"true\"]:focus { border-color: %3; }\n")
                 .arg(primary, rgba(s.onPrimaryContainer), rgba(s.error.darker(160)));
    // Tooltips use the inverse surface, the same pair as the palette's ToolTipBase and ToolTipText
    // roles.
    sheet += QStringLiteral("QToolTip { color: %1; background: %2; border: none; padding: 4px 8px; }\n")
                 .arg(rgba(s.onInverseSurface), rgba(s.inverseSurface));
    sheet += buildFormControlSheet(s);
    sheet += buildScrollBarSheet(s);
    // The chunk repeats the 3 px radius so the filled part keeps round ends inside the 6 px bar
    // fixed by setLinearProgressStyle.
    sheet += QStringLiteral("QProgressBar[cfLinear=\"true\"] { border: none; border-radius: 3px; background: %1; }\n"
                            "QProgressBar[cfLinear=\"true\"]::chunk { border-radius: 3px; background: %2; }\n")
                 .arg(rgba(s.secondaryContainer), primary);
    return sheet;
}

} // namespace

const AppColorScheme& AppColorScheme::light()
{
    // Built once on first call and kept for the program's life, so the returned reference stays
    // valid.
    static const AppColorScheme scheme = buildLightScheme();
    return scheme;
}

const AppColorScheme& AppColorScheme::of()
{
    const AppThemeData* theme = AppTheme::current();
    // Falls back to the constant light scheme until apply() has run.
    return theme ? theme->colorScheme : light();
}

// The font, palette and sheet all derive from the scheme copied in first; the light design tokens
// are taken unchanged.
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
    // If the Fusion style cannot be created, the current style stays and only the palette, font
    // and sheet change.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(fusion);
    QApplication::setPalette(theme.palette);
    QApplication::setFont(theme.font);
    app.setStyleSheet(theme.styleSheet);
    // Stored last, moved in, so current() returns the theme only once QApplication already carries
    // its palette, font and sheet.
    installedTheme() = std::move(theme);
}

const AppThemeData* AppTheme::current()
{
    const std::optional<AppThemeData>& theme = installedTheme();
    // The address stays the same across calls; a later apply() overwrites the theme it points to.
    return theme ? &*theme : nullptr;
}

void setButtonVariant(QPushButton* button, AppButtonVariant variant, bool destructive)
{
    // Any variant other than filled or text, outlined included, maps to outlined.
    const char* name = "outlined";
    if (variant == AppButtonVariant::filled)
        name = "filled";
    else if (variant == AppButtonVariant::text)
        name = "text";
    button->setProperty("cfVariant", QString::fromLatin1(name));
    // The flag is also written as "false", so making a destructive button ordinary again drops the
    // error rules on the repolish below.
    button->setProperty("cfDestructive", destructive ? QStringLiteral("true") : QStringLiteral("false"));
    repolish(button);
}

void setFormControlStyle(QWidget* control)
{
    // Only the property is set; the look comes from the cfForm rules in the application sheet.
    control->setProperty("cfForm", QStringLiteral("true"));
    repolish(control);
}

int plainTextFieldHeight(const QPlainTextEdit* field, int lines)
{
    // The style's padding and border are known only once it is polished.
    field->ensurePolished();
    // A line of Chinese takes the height of the fallback face that draws
    // it, which can exceed the first family's line spacing.
    QTextLayout sample(QStringLiteral("中Ag"), field->font());
    // One line of the sample is laid out to read its height with whatever fallback faces draw it.
    sample.beginLayout();
    const QTextLine line = sample.createLine();
    sample.endLayout();
    // The larger of the font's line spacing and the sample's height rounded up: 20 and 21.3 give
    // 22.
    const int lineHeight = std::max(field->fontMetrics().lineSpacing(), static_cast<int>(std::ceil(line.height())));
    // The frame's margins hold the style's border and padding as well.
    const QMargins frame = field->contentsMargins();
    // Two pixels more, or the field scrolls its last line by one.
    return lines * lineHeight + 2 * static_cast<int>(field->document()->documentMargin()) + frame.top()
           + frame.bottom() + 2;
}

void setScrollBarStyle(QAbstractScrollArea* area)
{
    // Both bars are marked even when one is hidden, so a bar that shows up later already has the
    // thin look.
    for (QScrollBar* bar : {area->verticalScrollBar(), area->horizontalScrollBar()}) {
        bar->setProperty("cfScroll", QStringLiteral("true"));
        repolish(bar);
    }
}

void setLinearProgressStyle(QProgressBar* bar)
{
    bar->setProperty("cfLinear", QStringLiteral("true"));
    // The text is hidden and the height fixed at 6 px, so the sheet's 3 px radii give fully
    // rounded ends.
    bar->setTextVisible(false);
    bar->setFixedHeight(6);
    repolish(bar);
}

void setButtonTextColor(QPushButton* button, const QColor& color)
{
    // The button's own sheet wins over the application's rules.
    button->setStyleSheet(QStringLiteral("QPushButton:enabled { color: %1; }").arg(rgba(color)));
}

void setPillButtonStyle(QPushButton* button, const QColor& fill, const QColor& text, int height)
{
    // The ring takes its width from the padding, so the label stays put.
    constexpr int kRing = 3;
    constexpr int kPadding = 16;
    // The radius is half the height, so a 36 px button gets 18 px and round ends; height sets no
    // size itself. Hover uses darker(112) of the fill, focus a darker(220) ring, and padding 16
    // drops to 13 so 3 + 13 keeps the label still.
    button->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: %3px;"
                                         " padding: 0px %4px; outline: none; }"
                                         "QPushButton:hover { background: %5; }"
                                         "QPushButton:focus { border: %6px solid %7; padding: 0px %8px; }")
                              .arg(rgba(text), rgba(fill))
                              .arg(height / 2)
                              .arg(kPadding)
                              .arg(rgba(fill.darker(112)))
                              .arg(kRing)
                              .arg(rgba(fill.darker(220)))
                              .arg(kPadding - kRing));
}

void setGlyphButtonStyle(QToolButton* button)
{
    const AppColorScheme& scheme = AppColorScheme::of();
    // The scheme is read at call time, so a button styled before apply() keeps the light colours.
    // The transparent 2 px border reserves room for the focus ring, so focus does not shift the
    // glyph.
    button->setStyleSheet(QStringLiteral("QToolButton { background: transparent; border: 2px solid transparent;"
                                         " border-radius: 6px; padding: 2px; }"
                                         "QToolButton:hover { background: %1; }"
                                         "QToolButton:focus { border-color: %2; }")
                              .arg(rgba(withOpacity(scheme.onSurface, 0.08)), rgba(scheme.primary)));
}

} // namespace cf
