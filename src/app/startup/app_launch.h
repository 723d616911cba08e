#pragma once

#include <functional>

class QWidget;

namespace cf {

class ConferaApplication;

// What follows the QApplication at start-up: the platform error hook, the
// native core (loading on a thread of its own while the application root
// builds its first page inside the guarded zone), the theme, the exit
// routes and the window sized to the screen. Runs the event loop and
// returns its exit code; 1 when the core cannot be loaded (no window is
// built then). `onShown` runs once the window is shown.
int launchConfera(ConferaApplication& app, const std::function<void(QWidget& window)>& onShown = {});

} // namespace cf
