// Start-up: error hooks first, then the native core, then the window, then
// the user interface inside the guarded zone, with the close-and-tray host
// around the application root and one provider container for the process.

#include <cstdio>
#include <exception>

#include <QScreen>

#include "app/close/close_tray_host.h"
#include "app/close/exit_routes.h"
#include "app/close/hard_exit.h"
#include "app/root/confera_app.h"
#include "app/startup/error_hooks.h"
#include "app/startup/window_geometry.h"
#include "app/theme/app_theme.h"
#include "app/widgets/app_text_editing_shortcuts.h"
#include "app/window/frameless_window.h"
#include "native/bridge/core_entrypoint.h"
#include "platform/state/provider_container.h"

namespace {

int run(int& argc, char** argv)
{
    cf::ConferaApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Confera"));
    QApplication::setApplicationVersion(QStringLiteral("1.0.3"));
    QApplication::setQuitOnLastWindowClosed(false);
    cf::installPlatformErrorHook();

    // Without the core there is nothing to show: the failure is logged as a
    // platform error and no window is built.
    try {
        cf::CoreEntrypoint::instance().init();
    } catch (...) {
        cf::logUncaught(cf::CrashSource::platformError, std::current_exception());
        const cf::DescribedError error = cf::describeException(std::current_exception());
        std::fprintf(stderr, "Confera cannot start: %s\n", error.text.toLocal8Bit().constData());
        return 1;
    }

    cf::AppTheme::apply(app, cf::AppTheme::buildTheme());
    new cf::AppTextEditingShortcuts(&app);
    // Signals and the end of the desktop session leave through the same
    // exit routine as the window.
    cf::ExitRoutes exitRoutes(app, [](QString reason) { return cf::hardExit(std::move(reason)); });

    cf::FramelessWindow window;
    window.setMinimumSize(cf::kMinimumWindowSize.toSize());
    const QScreen* screen = QGuiApplication::primaryScreen();
    window.resize(cf::clampedDefaultWindowSize(screen, screen ? std::optional<qreal>(screen->devicePixelRatio())
                                                                : std::nullopt)
                      .toSize());

    cf::installZoneErrorHook();
    cf::ProviderContainer& container = cf::ProviderContainer::process();
    auto* root = new cf::ConferaApp(container);
    window.setContent(new cf::CloseTrayHost(root, &window, container));
    window.show();
    return QApplication::exec();
}

} // namespace

int main(int argc, char** argv)
{
    try {
        return run(argc, argv);
    } catch (...) {
        cf::logUncaught(cf::CrashSource::platformError, std::current_exception());
        return 1;
    }
}
