#pragma once

#include <array>
#include <cstddef>

#include <QColor>
#include <QPointF>

namespace cf {

struct AppThemeData;

// One layer of a box shadow. The blur radius is the designer's value (the
// painter turns it into a Gaussian sigma); a negative spread shrinks the
// shadow's box before it is blurred.
struct AppBoxShadow {
    QColor color;
    QPointF offset;
    qreal blurRadius = 0;
    qreal spreadRadius = 0;

    bool operator==(const AppBoxShadow&) const = default;
};

// Up to two shadow layers, painted first to last.
struct AppShadowSet {
    std::array<AppBoxShadow, 2> layers{};
    std::size_t count = 0;

    const AppBoxShadow* begin() const { return layers.data(); }
    const AppBoxShadow* end() const { return layers.data() + count; }
    bool isEmpty() const { return count == 0; }

    bool operator==(const AppShadowSet&) const = default;
};

// The application's own colours and shadows beside the colour scheme.
// There is one set, the light one; screens read it through of().
struct AppDesignTokens {
    QColor chromeBackground;
    QColor chromeForeground;
    QColor chromeBorder;
    QColor chromeHover;
    QColor chromeForegroundStrong;
    QColor success;
    QColor onSuccess;
    QColor successContainer;
    QColor successBorder;
    QColor successText;
    QColor warning;
    QColor warningContainer;
    QColor warningBorder;
    QColor warningText;
    QColor dangerContainer;
    QColor dangerText;
    QColor surfaceMuted;
    QColor textSecondary;
    QColor surfaceSubtle;
    QColor textPrimary;
    QColor speakerColor1;
    QColor speakerColor2;
    QColor speakerColor3;
    QColor speakerColor4;
    QColor speakerColor5;
    AppShadowSet shadowSm;
    AppShadowSet shadowMd;
    AppShadowSet shadowLg;
    AppShadowSet shadowXl;

    // The constant light set.
    static const AppDesignTokens& light();

    // The set of the installed theme; the light set when no theme is
    // installed or the theme carries none.
    static const AppDesignTokens& of();
    static const AppDesignTokens& of(const AppThemeData* theme);

    // The blend while a theme change animates: colours linearly at t (0 is
    // this set, 1 is `other`), shadow sets whole from this set below 0.5 and
    // from `other` from 0.5 on. Without `other`, this set unchanged.
    AppDesignTokens lerp(const AppDesignTokens* other, qreal t) const;

    // The colour of speaker number `speaker` (0-based; -1 is the speaker not
    // identified): entry (speaker mod 5) + 1, the remainder taken non-negative.
    QColor speakerColor(int speaker) const;

    bool operator==(const AppDesignTokens&) const = default;
};

// 0xAARRGGBB as a colour.
constexpr QColor argb(quint32 value)
{
    return QColor(static_cast<int>((value >> 16) & 0xFFu), static_cast<int>((value >> 8) & 0xFFu),
                  static_cast<int>(value & 0xFFu), static_cast<int>(value >> 24));
}

// `color` with its alpha replaced by `opacity` (0..1) of full alpha.
QColor withOpacity(QColor color, qreal opacity);

} // namespace cf
