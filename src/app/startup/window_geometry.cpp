/*
 * Sizes the start window to the primary screen. The default size is clamped to the screen's
 * available area, the minimum is capped at that size, and each choice is logged with sizes in a
 * fixed decimal form.
 */
#include "app/startup/window_geometry.h"

#include <cmath>

#include <QScreen>
#include <QWidget>

#include "app/crash_log.h"
#include "core/logging/cf_log.h"

namespace cf {

namespace {

const QString kTag = QStringLiteral("boot");
const QString kDisplayService = QStringLiteral("QScreen");

// Decimals with at least one digit after the point: 1440 reads "1440.0".
QString decimal(qreal value)
{
    // Whole finite values below 1e15 get one decimal ("1440.0"). Fractions, NaN and infinities use
    // up to 15 significant digits.
    if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e15)
        return QString::number(value, 'f', 1);
    return QString::number(value, 'g', 15);
}

QString size(QSizeF s)
{
    return decimal(s.width()) + QLatin1Char('x') + decimal(s.height());
}

} // namespace

QSizeF clampedDefaultWindowSize(const QScreen* screen, std::optional<qreal> devicePixelRatio)
{
    if (!screen) {
        cfWarn(kTag, kDisplayService + QStringLiteral(" 未返回可视区（visibleSize=null），窗口默认尺寸不 clamp"));
        return kDefaultWindowSize;
    }
    const QSizeF visible = screen->availableSize();
    // NaN passes this test on purpose and is handled by the clamp.
    if (!(visible.width() <= 0) && !(visible.height() <= 0)) {
        const QSizeF clamped = clampWindowToVisible(visible);
        cfInfo(kTag, QStringLiteral("window size: visibleSize=%1 dpr=%2 desired=%3 clamped=%4")
                         .arg(size(visible), devicePixelRatio ? decimal(*devicePixelRatio) : QStringLiteral("null"),
                              size(kDefaultWindowSize), size(clamped)));
        return clamped;
    }
    cfWarn(kTag, QStringLiteral("visibleSize 非正值（%1），窗口默认尺寸不 clamp").arg(size(visible)));
    return kDefaultWindowSize;
}

QSizeF minimumWindowSizeWithin(QSizeF windowSize)
{
    // boundedTo takes the smaller value on each axis on its own.
    return kMinimumWindowSize.boundedTo(windowSize);
}

void fitWindowToScreen(QWidget& window, const QScreen* screen)
{
    const QSizeF size =
        clampedDefaultWindowSize(screen, screen ? std::optional<qreal>(screen->devicePixelRatio()) : std::nullopt);
    window.setMinimumSize(minimumWindowSizeWithin(size).toSize());
    // The minimum is set first because resize respects minimumSize, and an older, larger minimum
    // would hold the window above the clamped size. toSize rounds to whole pixels.
    window.resize(size.toSize());
}

} // namespace cf
