#include "app/root/confera_app.h"

#include <QStackedLayout>
#include <QTimer>

#include "app/close/close_providers.h"
#include "app/root/app_update_dialog.h"
#include "app/router/app_router.h"
#include "app/router/router_view.h"
#include "app/shell/app_shell.h"
#include "core/providers/bootstrap.h"
#include "core/providers/core_providers.h"
#include "core/session/root_notice.h"
#include "platform/async/spawn.h"
#include "platform/state/provider_container.h"
#include "ui/widgets/app_snack_bar.h"

namespace cf {

ConferaApp::ConferaApp(ProviderContainer& container, QWidget* parent, ConferaAppHooks hooks)
    : QWidget(parent)
    , m_container(container)
    , m_hooks(std::move(hooks))
    , m_layout(new QStackedLayout(this))
{
    setObjectName(QStringLiteral("confera-app"));
    if (!m_hooks.hardExit) {
        m_hooks.hardExit = [this](const QString& reason) {
            spawn(m_container.read(hardExitProvider)(reason));
        };
    }
    if (!m_hooks.forcedUpdateExit) {
        m_hooks.forcedUpdateExit = [this] {
            spawn(m_container.read(closeGatekeeperProvider)->handleForcedUpdateExit());
        };
    }
    if (!m_hooks.showUpdateDialog)
        m_hooks.showUpdateDialog = showAppUpdateDialog;

    // Before the bootstrap starts and creates the folders.
    m_freshStart = m_container.read(freshDataFolderProvider);
    // The intro needs no core to be built; the core library may still be
    // loading meanwhile.
    if (m_freshStart)
        show(Screen::routed, buildRouted());
    if (m_hooks.awaitCore)
        m_hooks.awaitCore();
    const auto rebuildOnChange = [this](const auto&, const auto&) { rebuild(); };
    m_container.listen(apiBootstrapProvider, this, ProviderListener<AsyncValue<Unit>>(rebuildOnChange));
    m_container.listen(authStateProvider, this, ProviderListener<std::optional<bool>>(rebuildOnChange));
    m_container.listen(onboardedProvider, this, ProviderListener<std::optional<bool>>(rebuildOnChange));
    // Kept running for as long as the root lives.
    m_container.listen(authInitProvider, this,
                       ProviderListener<AsyncValue<std::optional<AuthResult>>>(rebuildOnChange));
    m_container.listen(authLogoutCleanupProvider, this, ProviderListener<Unit>([](const auto&, const auto&) {}));
    m_container.listen(authStateStreamProvider, this,
                       ProviderListener<AsyncValue<AuthState>>([this](const auto&, const AsyncValue<AuthState>& next) {
                           if (next.isLoading() || next.hasError() || !next.hasValue())
                               return;
                           if (!next.value().loggedIn)
                               m_container.set(authStateProvider, std::optional<bool>(false));
                       }));
    m_container.listen(appUpdateProvider, this,
                       ProviderListener<AsyncValue<std::optional<AppUpdateDecision>>>(
                           [this](const auto&, const auto&) { maybeShowUpdatePrompt(); }));
    rebuild();
    QTimer::singleShot(0, this, &ConferaApp::maybeShowUpdatePrompt);
}

ConferaApp::~ConferaApp() = default;

void ConferaApp::rebuild()
{
    const AsyncValue<Unit> bootstrap = m_container.read(apiBootstrapProvider);
    if (bootstrap.hasError()) {
        const std::exception_ptr error = bootstrap.error();
        if (isAlreadyRunningError(error)) {
            if (m_screen != Screen::alreadyRunning)
                show(Screen::alreadyRunning, new AlreadyRunningPage(m_hooks.hardExit));
            return;
        }
        // An automatic retry that fails the same way keeps the page the user
        // is reading; a different failure, or the end of a retry the user
        // asked for, shows anew.
        const bool showAnew =
            m_screen != Screen::bootstrapError
            || (error != m_shownError
                && (m_retryAsked || bootstrapFailureText(error) != bootstrapFailureText(m_shownError)));
        m_shownError = error;
        m_freshStart = false;
        if (showAnew) {
            m_retryAsked = false;
            show(Screen::bootstrapError, new BootstrapErrorPage(error, [this] { retryBootstrap(); }));
        }
        return;
    }
    m_shownError = nullptr;
    m_retryAsked = false;
    const bool ready = bootstrap.hasValue() && m_container.read(authStateProvider).has_value()
                       && m_container.read(onboardedProvider).has_value();
    if (ready)
        m_freshStart = false;
    // A data folder never set up can only lead to the first-run intro: it
    // shows at once, while the core opens, instead of the splash. Its
    // actions wait for the core themselves. Should reading the stored login
    // fail, the splash takes over with its retry.
    if (m_freshStart && m_container.read(authInitProvider).hasError())
        m_freshStart = false;
    if (!ready && !m_freshStart) {
        if (m_screen != Screen::splash)
            show(Screen::splash, new SplashPage([this] { retryBootstrap(); }, m_hooks.splashTimeout));
        return;
    }
    if (m_screen != Screen::routed) {
        show(Screen::routed, buildRouted());
        QTimer::singleShot(0, this, &ConferaApp::maybeShowUpdatePrompt);
    }
}

void ConferaApp::show(Screen screen, QWidget* widget)
{
    QPointer<QWidget> previous = m_current;
    m_screen = screen;
    m_current = widget;
    m_layout->addWidget(widget);
    m_layout->setCurrentWidget(widget);
    if (previous) {
        m_layout->removeWidget(previous);
        previous->hide();
        previous->deleteLater();
    }
}

QWidget* ConferaApp::buildRouted()
{
    const std::shared_ptr<Router> router = m_container.read(appRouterProvider);
    Router* routerPtr = router.get();
    // Built in place: moving a built, polished page into a parent polishes
    // all of it again under the application's style sheet.
    auto* view = new RouterView(
        routerPtr,
        [this, routerPtr](const RouteState& route) { return buildAppPage(m_container, *routerPtr, route); },
        AppShell::factory(routerPtr, m_container), this);
    m_routerView = view;
    appNavigatorKey().attach(view);
    // The root host: snack bars of code without a page of its own.
    new AppSnackBarHost(view, &rootMessengerKey());
    installRootInfoNotice([](const QString& message) {
        AppSnackBarHost* host = rootMessengerKey().currentState();
        if (!host)
            return false;
        if (isUnreadChangesNotice(message)) {
            host->showSnackBar(AppSnackBar::build(host->area(), message, AppSnackBarType::error,
                                                  AppSnackBarAction{QStringLiteral("知道了"), [] {}}));
            return true;
        }
        AppSnackBar::showOn(QPointer<AppSnackBarHost>(host), message);
        return true;
    });
    return view;
}

void ConferaApp::retryBootstrap()
{
    m_retryAsked = true;
    m_container.invalidate(apiBootstrapProvider);
}

void ConferaApp::maybeShowUpdatePrompt()
{
    const AsyncValue<std::optional<AppUpdateDecision>> update = m_container.read(appUpdateProvider);
    if (update.isLoading() || !update.hasValue() || !update.value())
        return;
    if (m_container.read(updatePromptShownProvider))
        return;
    // Only over the routed application, never over the splash or an error.
    QWidget* navigator = appNavigatorKey().currentContext();
    if (m_screen != Screen::routed || !navigator)
        return;
    m_container.set(updatePromptShownProvider, true);
    m_hooks.showUpdateDialog(navigator, *update.value(), m_hooks.forcedUpdateExit);
}

} // namespace cf
