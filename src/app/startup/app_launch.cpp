#include "app/startup/app_launch.h"

#include <cstdio>
#include <exception>
#include <system_error>
#include <thread>

#include <QGuiApplication>
#include <QTimer>

#include "app/close/close_tray_host.h"
#include "app/close/exit_routes.h"
#include "app/root/confera_app.h"
#include "app/startup/error_hooks.h"
#include "app/startup/font_warmup.h"
#include "app/startup/fontconfig_preload.h"
#include "app/startup/toolkit_translations.h"
#include "app/startup/window_geometry.h"
#include "core/close/hard_exit.h"
#include "core/update/app_version.h"
#include "native/bridge/core_entrypoint.h"
#include "platform/state/provider_container.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/app_button_keys.h"
#include "ui/widgets/app_text_editing_shortcuts.h"
#include "ui/window/frameless_window.h"

namespace cf {

namespace {

// CoreEntrypoint::init on a thread of its own; wait() joins it and passes
// on its failure. Without a thread to spare it loads at once.
class CoreLibraryLoad final {
public:
    CoreLibraryLoad()
    {
        try {
            m_worker = std::thread([this] { load(); });
        } catch (const std::system_error&) {
            load();
        }
    }
    ~CoreLibraryLoad()
    {
        if (m_worker.joinable())
            m_worker.join();
    }
    CoreLibraryLoad(const CoreLibraryLoad&) = delete;
    CoreLibraryLoad& operator=(const CoreLibraryLoad&) = delete;

    void wait()
    {
        if (m_worker.joinable())
            m_worker.join();
        if (m_failure)
            std::rethrow_exception(m_failure);
    }
    // After wait(): the library could not be loaded.
    bool failed() const { return m_failure != nullptr; }

private:
    void load()
    {
        try {
            CoreEntrypoint::instance().init();
        } catch (...) {
            m_failure = std::current_exception();
        }
    }

    std::exception_ptr m_failure;
    std::thread m_worker;
};

} // namespace

int launchConfera(ConferaApplication& app, const std::function<void(QWidget& window)>& onShown)
{
    QApplication::setApplicationName(QStringLiteral("Confera"));
    QApplication::setApplicationVersion(QString::fromLatin1(appVersion()));
    // Names the installed desktop entry, so the desktop ties the window, the
    // tray icon and notifications to the application.
    QGuiApplication::setDesktopFileName(QStringLiteral("confera"));
    QApplication::setQuitOnLastWindowClosed(false);
    installPlatformErrorHook();

    installToolkitTranslations(app);
    AppTheme::apply(app, AppTheme::buildTheme());
    new AppTextEditingShortcuts(&app);
    new AppButtonKeys(&app);
    // The core library opens on a thread of its own while the first page is
    // built; the root waits for it before the bootstrap asks the core. Only
    // after the theme: set up while the library loads, the style took up to
    // ten times as long.
    CoreLibraryLoad coreLoad;

    installZoneErrorHook();
    ProviderContainer& container = ProviderContainer::process();
    // The root measures the text of its first page.
    awaitFontconfigPreload();
    ConferaAppHooks hooks;
    hooks.awaitCore = [&coreLoad] { coreLoad.wait(); };
    ConferaApp* root = nullptr;
    // Without the core there is nothing to show: the failure is logged as a
    // platform error and no window is built.
    try {
        root = new ConferaApp(container, nullptr, std::move(hooks));
    } catch (...) {
        if (!coreLoad.failed())
            throw;
        logUncaught(CrashSource::platformError, std::current_exception());
        const DescribedError error = describeException(std::current_exception());
        std::fprintf(stderr, "Confera cannot start: %s\n", error.text.toLocal8Bit().constData());
        return 1;
    }
    // Signals and the end of the desktop session leave through the same
    // exit routine as the window.
    ExitRoutes exitRoutes(app, [](QString reason) { return hardExit(std::move(reason)); });

    FramelessWindow window;
    fitWindowToScreen(window, QGuiApplication::primaryScreen());

    // The host is made in the window, so placing it there moves nothing:
    // each move of the built first page polishes all of it again.
    window.setContent(new CloseTrayHost(root, &window, container, &window));
    window.show();
    // Behind the splash the core opens on its own thread; the page that
    // follows needs these. A root that shows its first page at once has
    // loaded the faces that page draws, and the first frame waits for none.
    if (root->screen() == ConferaApp::Screen::splash)
        QTimer::singleShot(0, &app, &warmUpFonts);
    if (onShown)
        onShown(window);
    return QApplication::exec();
}

} // namespace cf
