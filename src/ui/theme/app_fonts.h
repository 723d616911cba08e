#pragma once

#include <QFont>
#include <QStringList>

namespace cf {

// The size and weight pairs the screens keep to (logical pixels).
enum class AppTextStyle {
    pageTitle, // 30 semi-bold: page titles, the brand title
    heading, // 20 semi-bold: start-up error, onboarding steps, import page
    title, // 16 semi-bold: section and card titles, dialog titles
    body, // 15 regular: lists, Markdown, snack bars, transcript
    secondary, // 13 regular: secondary text, dialog content, hints, navigation
    label, // 13 medium: group and day headers, speaker labels, banners
    button, // 13 semi-bold: button labels
    caption, // 12 regular: captions, badges, metadata, window title
};

// The text family with its fallbacks in order. The list ends with the
// Noto CJK face (installed on Linux), so Chinese text always finds glyphs,
// then the colour emoji face.
QStringList appFontFamilies();
// Last in every chain: the text faces carry no emoji, so without it they draw as empty boxes.
QString appEmojiFontFamily();

// "JetBrains Mono" for timers, transcript times and code, followed by the
// text families for the characters it lacks (Chinese).
QStringList appMonoFontFamilies();

QFont appFont(AppTextStyle style);
QFont appFont(int pixelSize, QFont::Weight weight = QFont::Normal);
QFont appMonoFont(int pixelSize, QFont::Weight weight = QFont::Normal);

} // namespace cf
