#pragma once

#include <optional>

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>

#include "ui/theme/app_design_tokens.h"

class QAbstractScrollArea;
class QApplication;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QToolButton;
class QWidget;

namespace cf {

// The light colour scheme by role. There is no dark scheme.
struct AppColorScheme {
    QColor primary;
    QColor onPrimary;
    QColor primaryContainer;
    QColor onPrimaryContainer;
    QColor secondary;
    QColor onSecondary;
    QColor secondaryContainer;
    QColor onSecondaryContainer;
    QColor tertiary;
    QColor onTertiary;
    QColor error;
    QColor onError;
    QColor errorContainer;
    QColor onErrorContainer;
    QColor surface;
    QColor onSurface;
    QColor surfaceContainerHighest;
    QColor onSurfaceVariant;
    QColor outline;
    QColor outlineVariant;
    QColor shadow;
    QColor scrim;
    QColor inverseSurface;
    QColor onInverseSurface;
    QColor inversePrimary;

    static const AppColorScheme& light();
    // The scheme of the installed theme, else the light one.
    static const AppColorScheme& of();

    bool operator==(const AppColorScheme&) const = default;
};

// Everything the one look consists of: colour scheme, the text font, the
// palette and application style sheet derived from them, and the design
// tokens (absent only in themes made by hand, e.g. in tests).
struct AppThemeData {
    AppColorScheme colorScheme;
    QFont font;
    QPalette palette;
    QString styleSheet;
    std::optional<AppDesignTokens> designTokens;
};

class AppTheme final {
public:
    AppTheme() = delete;

    // A new theme with the light scheme, fonts, component styles and tokens.
    static AppThemeData buildTheme();

    // Installs a theme on the application: the Fusion style (the same look
    // on every desktop), the palette, the font and the style sheet. The
    // theme stays the one AppDesignTokens::of() and AppColorScheme::of() read.
    static void apply(QApplication& app, AppThemeData theme);

    // The installed theme; none before apply().
    static const AppThemeData* current();
};

// Button looks of the style sheet. Plain buttons look outlined.
enum class AppButtonVariant { filled, text, outlined };

// Gives a button one of the looks; a destructive filled button takes the
// error colours.
void setButtonVariant(QPushButton* button, AppButtonVariant variant, bool destructive = false);
// Gives a line edit, combo or spin box, radio button, check box or slider
// the theme's form look: fill, rounded outline and focus ring. Only marked
// controls take it, so toolkit dialogs keep their own.
void setFormControlStyle(QWidget* control);
// The height of a multi-line field that shows `lines` lines, with its
// document margin, padding and border.
int plainTextFieldHeight(const QPlainTextEdit* field, int lines);
// The theme's thin scroll bars, for both bars of `area`.
void setScrollBarStyle(QAbstractScrollArea* area);
// The theme's flat progress bar: a rounded primary fill on a light track,
// 6 px high, without the toolkit's striped look or its percentage text.
void setLinearProgressStyle(QProgressBar* bar);
// Recolours the label of a button given a variant (the theme draws outlined
// and text buttons in the primary colour).
void setButtonTextColor(QPushButton* button, const QColor& color);
// A pill `height` px high filled in `fill` with its label in `text`, a
// shade darker under the pointer. Focused, it wears a ring in a deep shade
// of its fill that follows the pill, instead of the toolkit's faint square.
void setPillButtonStyle(QPushButton* button, const QColor& fill, const QColor& text, int height);
// A borderless icon button (a row's save or delete glyph) that shows a
// primary ring while it has the keyboard focus.
void setGlyphButtonStyle(QToolButton* button);

} // namespace cf
