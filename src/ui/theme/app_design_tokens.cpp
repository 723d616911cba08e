/*
 * Builds the light set of design tokens and blends two token sets for theme transitions. Colours
 * in the light set are fixed values, and shadows are sets of one or two box shadows with a count.
 * A theme can carry its own tokens; lookups without them fall back to the light set. lerp() blends
 * every listed colour channel by channel and switches the shadows as a whole at the midpoint.
 */
#include "ui/theme/app_design_tokens.h"

#include <cmath>

#include "ui/theme/app_theme.h"

namespace cf {

namespace {

AppShadowSet oneShadow(AppBoxShadow first)
{
    // The unused second slot holds a default shadow; the count of 1 says that only the first slot
    // is used.
    return AppShadowSet{{first, AppBoxShadow{}}, 1};
}

AppShadowSet twoShadows(AppBoxShadow first, AppBoxShadow second)
{
    return AppShadowSet{{first, second}, 2};
}

int lerpChannel(int from, int to, qreal t)
{
    // Rounds to the nearest integer: from 0 to 255 at t 0.5 gives 127.5, which lround makes 128.
    return static_cast<int>(std::lround(from + (to - from) * t));
}

QColor lerpColor(const QColor& from, const QColor& to, qreal t)
{
    // Alpha is blended like the other channels, so a transparent colour and an opaque one meet at
    // half alpha midway.
    return QColor(lerpChannel(from.red(), to.red(), t), lerpChannel(from.green(), to.green(), t),
                  lerpChannel(from.blue(), to.blue(), t), lerpChannel(from.alpha(), to.alpha(), t));
}

AppDesignTokens buildLight()
{
    AppDesignTokens tokens;
    tokens.chromeBackground = argb(0xFFF2F2F7);
    tokens.chromeForeground = argb(0xFF1D1D1F);
    tokens.chromeBorder = argb(0xFFE5E5EA);
    tokens.chromeHover = argb(0xFFE5E5EA);
    tokens.chromeForegroundStrong = argb(0xFF1D1D1F);
    tokens.success = argb(0xFF34C759);
    tokens.onSuccess = argb(0xFFFFFFFF);
    tokens.successContainer = argb(0xFFE9F9EE);
    tokens.successBorder = argb(0x3334C759);
    tokens.successText = argb(0xFF2E7D4F);
    tokens.warning = argb(0xFFFF9500);
    tokens.warningContainer = argb(0x14FF9500);
    tokens.warningBorder = argb(0x33FF9500);
    tokens.warningText = argb(0xFFB45F0E);
    tokens.dangerContainer = argb(0xFFFFECEA);
    tokens.dangerText = argb(0xFFD70015);
    tokens.surfaceMuted = argb(0xFFF2F2F7);
    tokens.textSecondary = argb(0xFF6E6E73);
    tokens.surfaceSubtle = argb(0xFFF7F7FA);
    tokens.textPrimary = argb(0xFF1D1D1F);
    tokens.speakerColor1 = argb(0xFF2E7D4F);
    tokens.speakerColor2 = argb(0xFF1F66C2);
    tokens.speakerColor3 = argb(0xFFB45F0E);
    tokens.speakerColor4 = argb(0xFF6558C0);
    tokens.speakerColor5 = argb(0xFF9C4DAC);
    tokens.shadowSm = oneShadow({argb(0x0D000000), {0, 1}, 2, 0});
    tokens.shadowMd = twoShadows({argb(0x0F000000), {0, 4}, 8, -2}, {argb(0x0D000000), {0, 2}, 4, -2});
    tokens.shadowLg = twoShadows({argb(0x14000000), {0, 8}, 24, -8}, {argb(0x0D000000), {0, 4}, 8, -4});
    tokens.shadowXl = twoShadows({argb(0x1A000000), {0, 16}, 40, -10}, {argb(0x0F000000), {0, 8}, 16, -8});
    return tokens;
}

} // namespace

QColor withOpacity(QColor color, qreal opacity)
{
    // The opacity replaces the colour's alpha rather than scaling it.
    color.setAlphaF(static_cast<float>(opacity));
    return color;
}

const AppDesignTokens& AppDesignTokens::light()
{
    // Built once on first use and shared afterwards; initialising a function-local static is
    // thread-safe in C++.
    static const AppDesignTokens tokens = buildLight();
    return tokens;
}

const AppDesignTokens& AppDesignTokens::of()
{
    return of(AppTheme::current());
}

const AppDesignTokens& AppDesignTokens::of(const AppThemeData* theme)
{
    // A theme without its own tokens, or no theme at all, gets the light set.
    if (theme && theme->designTokens)
        return *theme->designTokens;
    return light();
}

AppDesignTokens AppDesignTokens::lerp(const AppDesignTokens* other, qreal t) const
{
    // Without a second set there is nothing to blend toward, so the result is this set whatever t
    // is.
    if (!other)
        return *this;
    AppDesignTokens blend;
    const auto colour = [&](QColor AppDesignTokens::*field) {
        blend.*field = lerpColor(this->*field, other->*field, t);
    };
    // A colour field is blended only if it is listed here; a field left out keeps the value a
    // default-constructed AppDesignTokens gives it.
    for (QColor AppDesignTokens::*field :
         {&AppDesignTokens::chromeBackground, &AppDesignTokens::chromeForeground, &AppDesignTokens::chromeBorder,
          &AppDesignTokens::chromeHover, &AppDesignTokens::chromeForegroundStrong, &AppDesignTokens::success,
          &AppDesignTokens::onSuccess, &AppDesignTokens::successContainer, &AppDesignTokens::successBorder,
          &AppDesignTokens::successText, &AppDesignTokens::warning, &AppDesignTokens::warningContainer,
          &AppDesignTokens::warningBorder, &AppDesignTokens::warningText, &AppDesignTokens::dangerContainer,
          &AppDesignTokens::dangerText, &AppDesignTokens::surfaceMuted, &AppDesignTokens::textSecondary,
          &AppDesignTokens::surfaceSubtle, &AppDesignTokens::textPrimary, &AppDesignTokens::speakerColor1,
          &AppDesignTokens::speakerColor2, &AppDesignTokens::speakerColor3, &AppDesignTokens::speakerColor4,
          &AppDesignTokens::speakerColor5})
        colour(field);
    // Shadows are not interpolated: below t 0.5 they come from this set, and from 0.5 on from the
    // other, so t 0.5 already takes the other set's shadows.
    const AppDesignTokens& shadows = t < 0.5 ? *this : *other;
    blend.shadowSm = shadows.shadowSm;
    blend.shadowMd = shadows.shadowMd;
    blend.shadowLg = shadows.shadowLg;
    blend.shadowXl = shadows.shadowXl;
    return blend;
}

QColor AppDesignTokens::speakerColor(int speaker) const
{
    // Wraps any speaker number, negative ones included, onto the five entries: 7 gives 2, and -1
    // gives ((-1 % 5) + 5) % 5 = 4, the fifth colour.
    const int entry = ((speaker % 5) + 5) % 5;
    const std::array<const QColor*, 5> palette{&speakerColor1, &speakerColor2, &speakerColor3, &speakerColor4,
                                               &speakerColor5};
    return *palette[static_cast<std::size_t>(entry)];
}

} // namespace cf
