/*
 * Turns the named text styles into fonts: each style maps to a pixel size and weight, and every
 * font is built on one family fallback chain with a sans-serif style hint. The mono variant puts
 * its own family ahead of that same chain and marks the font fixed-pitch. appFont(style) routes
 * through the size-and-weight overload that screens can also call directly.
 */
#include "ui/theme/app_fonts.h"

namespace cf {

namespace {

struct SizeAndWeight {
    int pixelSize;
    QFont::Weight weight;
};

// Every enumerator has a case; the trailing return only serves a value cast outside the enum,
// which gets the body style's size and weight.
SizeAndWeight sizeAndWeight(AppTextStyle style)
{
    switch (style) {
    case AppTextStyle::pageTitle:
        return {30, QFont::DemiBold};
    case AppTextStyle::heading:
        return {20, QFont::DemiBold};
    case AppTextStyle::title:
        return {16, QFont::DemiBold};
    case AppTextStyle::body:
        return {15, QFont::Normal};
    case AppTextStyle::secondary:
        return {13, QFont::Normal};
    case AppTextStyle::label:
        return {13, QFont::Medium};
    case AppTextStyle::button:
        return {13, QFont::DemiBold};
    case AppTextStyle::caption:
        return {12, QFont::Normal};
    }
    return {15, QFont::Normal};
}

// The families go in as a list, so each character falls through to the first family that has a
// glyph for it. The style hint guides matching when no listed family is found.
QFont fontOf(const QStringList& families, int pixelSize, QFont::Weight weight)
{
    QFont font;
    font.setFamilies(families);
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

} // namespace

QString appEmojiFontFamily()
{
    return QStringLiteral("Noto Color Emoji");
}

QStringList appFontFamilies()
{
    return {QStringLiteral("AlibabaPuHuiTi"), QStringLiteral("SourceHanSansSC"), QStringLiteral("Microsoft YaHei"),
            QStringLiteral("PingFang SC"), QStringLiteral("Noto Sans CJK SC"), appEmojiFontFamily()};
}

QStringList appMonoFontFamilies()
{
    return QStringList{QStringLiteral("JetBrains Mono")} + appFontFamilies();
}

QFont appFont(AppTextStyle style)
{
    const SizeAndWeight pair = sizeAndWeight(style);
    return appFont(pair.pixelSize, pair.weight);
}

QFont appFont(int pixelSize, QFont::Weight weight)
{
    return fontOf(appFontFamilies(), pixelSize, weight);
}

// The monospace hint is set over the sans-serif one from fontOf, so matching prefers fixed-pitch
// faces.
QFont appMonoFont(int pixelSize, QFont::Weight weight)
{
    QFont font = fontOf(appMonoFontFamilies(), pixelSize, weight);
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    return font;
}

} // namespace cf
