/*
 * Computes the shared look of the live transcript panes from the current design tokens and two
 * fixed amber shades: line backgrounds at rest and during the arrival flash, animation progress
 * from timestamps, the text formats of a final line, the star's colour and tooltip, and tinted
 * icons from resources. The functions keep no state; callers supply times, flags and lengths, and
 * the flash comes from passing animationProgress() into finalBackgroundAt().
 */
#include "ui/theme/transcript_pane_style.h"

#include "ui/theme/app_design_tokens.h"
#include "ui/theme/app_fonts.h"
#include "ui/theme/app_svg_icons.h"

namespace cf {

namespace {

constexpr QColor kAmber = argb(0xFFFFC107);
constexpr QColor kStarAmber = argb(0xFFFFA000);

// Linear mix of every channel including alpha: t = 0 gives `from`, t = 1 gives `to`. Halfway from
// amber at 30 % to an unstarred resting background gives amber at 15 %.
QColor blend(const QColor& from, const QColor& to, qreal t)
{
    const auto mix = [t](float a, float b) { return a + (b - a) * static_cast<float>(t); };
    QColor color;
    color.setRgbF(mix(from.redF(), to.redF()), mix(from.greenF(), to.greenF()), mix(from.blueF(), to.blueF()),
                  mix(from.alphaF(), to.alphaF()));
    return color;
}

} // namespace

QColor finalRestingBackground(bool isKey)
{
    // Transparent amber, so a blend towards it only fades the flash out.
    return withOpacity(kAmber, isKey ? 0.12 : 0.0);
}

QColor finalBackgroundAt(bool isKey, bool justReplaced, qreal t)
{
    const QColor resting = finalRestingBackground(isKey);
    if (!justReplaced)
        return resting;
    return blend(withOpacity(kAmber, 0.30), resting, qBound(0.0, t, 1.0));
}

qreal animationProgress(std::optional<qint64> startedAtMs, qint64 nowMs, int durationMs)
{
    if (!startedAtMs || durationMs <= 0)
        return 1.0;
    // Example: started at 1000 ms, now 1100 ms, 200 ms long gives 0.5; a clock before the start
    // clamps to 0.
    return qBound(0.0, static_cast<qreal>(nowMs - *startedAtMs) / durationMs, 1.0);
}

QList<QTextLayout::FormatRange> finalLineFormats(int timestampLength, int prefixLength, int textLength, int speakerId)
{
    const AppDesignTokens& tokens = AppDesignTokens::of();
    const auto format = [](const QFont& font, const QColor& color) {
        QTextCharFormat charFormat;
        charFormat.setFont(font);
        charFormat.setForeground(color);
        return charFormat;
    };
    const QFont body = appFont(AppTextStyle::body);
    QFont speaker = body;
    speaker.setWeight(QFont::DemiBold);
    // The three ranges are consecutive, each starting where the last ended, so the lengths must
    // follow the line's order of time, prefix and text.
    return {
        {0, timestampLength, format(appMonoFont(13), tokens.textSecondary)},
        {timestampLength, prefixLength, format(speaker, tokens.speakerColor(speakerId))},
        {timestampLength + prefixLength, textLength, format(body, tokens.textPrimary)},
    };
}

QColor finalStarColor(bool isKey)
{
    return isKey ? kStarAmber : AppDesignTokens::of().textSecondary;
}

QString finalStarToolTip(bool isKey)
{
    return isKey ? QStringLiteral("取消重点标记") : QStringLiteral("标记为会议重点");
}

QPixmap transcriptPaneIcon(const QString& name, int size, const QColor& color, qreal devicePixelRatio)
{
    // The name becomes the file stem of an SVG under the icons resource folder.
    return tintedSvgPixmap(QStringLiteral(":/assets/icons/%1.svg").arg(name), size, color, devicePixelRatio);
}

} // namespace cf
