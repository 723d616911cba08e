#pragma once

#include <functional>

#include "platform/state/providers.h"

namespace cf {

// What the desktop around the window offers a close that keeps the
// application running: a system tray whose icon brings the window back,
// and a window manager that minimises it. Both are asked at each use: a
// tray may come and go while the application runs.
struct DesktopShell {
    std::function<bool()> hasSystemTray;
    std::function<bool()> canMinimise;
};

// The running desktop's answers: Qt's system tray check and whether a
// window manager answers minimise requests.
DesktopShell systemDesktopShell();

extern const Provider<DesktopShell> desktopShellProvider;

} // namespace cf
