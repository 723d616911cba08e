/*
 * Builds the DesktopShell from live system checks. Each lambda asks again on every call rather
 * than caching an answer. desktopShellProvider exposes the result under that name through the
 * application's Provider.
 */
#include "ui/window/desktop_shell.h"

#include <QSystemTrayIcon>

#include "ui/theme/window_compositing.h"

namespace cf {

DesktopShell systemDesktopShell()
{
    return DesktopShell{[] { return QSystemTrayIcon::isSystemTrayAvailable(); }, [] { return windowSystemMinimises(); }};
}

const Provider<DesktopShell> desktopShellProvider("desktopShellProvider", [](Ref) { return systemDesktopShell(); });

} // namespace cf
