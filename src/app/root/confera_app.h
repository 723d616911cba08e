#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include <QPointer>
#include <QString>
#include <QWidget>

#include "app/root/startup_pages.h"
#include "app/router/router_view.h"

class QStackedLayout;

namespace cf {

class ProviderContainer;
class Router;
struct AppUpdateDecision;

// What the root hands to the rest of the application; tests put recorders
// in place of the real ones.
struct ConferaAppHooks {
    // Ends the process; empty: hardExitProvider's exit routine.
    std::function<void(const QString& reason)> hardExit;
    // The forced update dialog's "退出"; empty: the close gatekeeper's
    // handleForcedUpdateExit.
    std::function<void()> forcedUpdateExit;
    // Shows the update prompt; empty: showAppUpdateDialog.
    std::function<void(QWidget* context, const AppUpdateDecision& decision, std::function<void()> onForcedExit)>
        showUpdateDialog;
    std::chrono::milliseconds splashTimeout = SplashPage::kDefaultTimeout;
    // Runs once in the constructor, after a first page that needs no core
    // has been built and before the bootstrap starts: the start waits there
    // for the core library loading on another thread. What it throws ends
    // the construction.
    std::function<void()> awaitCore;
};

// The root of the user interface. It follows the bootstrap and the login
// and onboarding flags and shows the already-running page, the
// bootstrap-error page, the splash, or the routed application (on a data
// folder never set up at once: its first page can only be the intro); it
// turns a logged-out item of the core's login-state stream into the
// logged-out flag and shows the update prompt at most once per run.
class ConferaApp final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ConferaApp)

public:
    enum class Screen { none, splash, bootstrapError, alreadyRunning, routed };

    ConferaApp(ProviderContainer& container, QWidget* parent = nullptr, ConferaAppHooks hooks = {});
    ~ConferaApp() override;

    Screen screen() const { return m_screen; }
    QWidget* currentScreen() const { return m_current; }
    // The routed application's view; null before it is shown.
    RouterView* routerView() const { return m_routerView; }

private:
    void rebuild();
    void show(Screen screen, QWidget* widget);
    QWidget* buildRouted();
    void maybeShowUpdatePrompt();
    void retryBootstrap();

    ProviderContainer& m_container;
    ConferaAppHooks m_hooks;
    QStackedLayout* m_layout;
    Screen m_screen = Screen::none;
    QPointer<QWidget> m_current;
    QPointer<RouterView> m_routerView;
    std::exception_ptr m_shownError;
    // The user asked for the bootstrap to run again; its failure shows anew.
    bool m_retryAsked = false;
    // The data folder had never been set up: the routed application (the
    // first-run intro) shows while the core opens, until the start-up
    // flags are known or the start fails.
    bool m_freshStart = false;
};

} // namespace cf
