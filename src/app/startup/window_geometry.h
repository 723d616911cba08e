#pragma once

#include <optional>

#include <QSizeF>

class QScreen;

namespace cf {

// The size the window opens with: the default fitted to the primary
// screen's available area, with the log lines that say why. `devicePixelRatio`
// is the window's, absent while it has none.
QSizeF clampedDefaultWindowSize(const QScreen* screen, std::optional<qreal> devicePixelRatio);

} // namespace cf
