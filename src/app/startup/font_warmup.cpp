/*
 * Measures one mixed Chinese and Latin sample in five text styles. The widths are discarded; only
 * the side effect of resolving each font counts.
 */
#include "app/startup/font_warmup.h"

#include <QFontMetrics>
#include <QString>

#include "ui/theme/app_fonts.h"

namespace cf {

void warmUpFonts()
{
    const QString sample = QStringLiteral("Confera 欢迎使用，请登录");
    for (const AppTextStyle style : {AppTextStyle::body, AppTextStyle::pageTitle, AppTextStyle::secondary,
                                     AppTextStyle::label, AppTextStyle::caption})
        QFontMetrics(appFont(style)).horizontalAdvance(sample);
}

} // namespace cf
