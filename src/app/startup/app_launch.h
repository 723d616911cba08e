#pragma once

#include <functional>

class QWidget;

namespace cf {

class ConferaApplication;

// What follows the QApplication at start-up: the platform error hook, the
// native core, the theme, the exit routes, the window sized to the screen
// and the application root inside the guarded zone. Runs the event loop and
// returns its exit code; 1 when the core cannot be loaded (no window is
// built then). `onShown` runs once the window is shown.
int launchConfera(ConferaApplication& app, const std::function<void(QWidget& window)>& onShown = {});

} // namespace cf
