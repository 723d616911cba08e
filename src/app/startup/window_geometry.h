#pragma once

#include <optional>

#include <QSizeF>

class QScreen;
class QWidget;

namespace cf {

// The size the window opens with: the default fitted to the primary
// screen's available area, with the log lines that say why. `devicePixelRatio`
// is the window's, absent while it has none.
QSizeF clampedDefaultWindowSize(const QScreen* screen, std::optional<qreal> devicePixelRatio);

// The window's minimum for a window opened at `windowSize`: the usual
// minimum, but no larger than that size on either axis. On a small or
// scaled screen (1920x1080 at twice the scale is 960x540 logical pixels)
// the usual minimum would push the window, its caption buttons and the
// pages' bottom bars past the screen's edge; the pages scroll instead.
QSizeF minimumWindowSizeWithin(QSizeF windowSize);

// Gives the window its minimum and the size it opens with on `screen` (the
// primary screen; null when there is none).
void fitWindowToScreen(QWidget& window, const QScreen* screen);

} // namespace cf
