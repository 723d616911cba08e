/*
 * Wires the close flow to the rest of the app through providers. closeGatekeeperProvider gives the
 * gatekeeper callbacks into the preferences, meeting controller, tray, desktop shell and router,
 * plus dialog factories that open on the root navigator's widget. appReadyProvider decides whether
 * an exit goes through the router check and the tray, or straight to the hard exit routine. The
 * preference helpers convert between the stored text form the gatekeeper uses and the typed close
 * behavior setting.
 */
#include "app/close/close_providers.h"

#include <utility>

#include "app/close/close_ask_dialog.h"
#include "app/router/app_router.h"
#include "app/tray/tray_service.h"
#include "core/close/hard_exit.h"
#include "core/config/settings.h"
#include "core/providers/core_providers.h"
#include "core/session/meeting_controller.h"
#include "ui/widgets/app_confirm_dialog.h"
#include "ui/window/desktop_shell.h"

namespace cf {

namespace {

// Converts the stored setting to its text form. Any read failure becomes an empty optional instead
// of an error.
QCoro::Task<std::optional<QString>> readCloseBehavior(std::shared_ptr<const PreferencesService> preferences)
{
    const Result<CloseBehavior> stored = co_await preferences->read(settings::closeBehavior);
    co_return stored.isSuccess() ? std::optional<QString>(storedText(stored.success()->value())) : std::nullopt;
}

// The write's result is ignored; the task ends whether or not the value was saved.
QCoro::Task<void> writeCloseBehavior(std::shared_ptr<PreferencesService> preferences, QString text)
{
    (void)co_await preferences->write(settings::closeBehavior, closeBehaviorFromStored(text));
}

// Copies the request into dialog options field by field. cancelLabel is copied only when it is
// given; otherwise the option is left as it is.
QCoro::Task<std::optional<bool>> confirmOnContext(QWidget* context, CloseConfirmRequest request)
{
    AppConfirmDialogOptions options;
    options.title = request.title;
    options.message = request.message;
    options.confirmLabel = request.confirmLabel;
    options.confirmKey = request.confirmKey;
    options.secondaryLabel = request.secondaryLabel;
    options.secondaryKey = request.secondaryKey;
    if (request.cancelLabel)
        options.cancelLabel = *request.cancelLabel;
    options.cancelKey = request.cancelKey;
    options.isDestructive = request.isDestructive;
    co_return co_await AppConfirmDialog::show(context, options);
}

// A page holding unsaved work (a note being edited) is asked first, as
// leaving it for another page would ask.
QCoro::Task<void> exitThroughTray(std::shared_ptr<Router> router, std::shared_ptr<TrayService> tray)
{
    // A null router skips the leave check and exits at once.
    if (router) {
        // Named before the co_await: see src/platform/async/README.md.
        QCoro::Task<bool> asked = router->confirmLeave();
        // If the page refuses to be left, the exit stops here and the app keeps running.
        if (!co_await std::move(asked))
            co_return;
    }
    co_await tray->exitApp();
}

} // namespace

// One key for the whole process, created on first use.
AppNavigatorKey& appNavigatorKey()
{
    static AppNavigatorKey key;
    return key;
}

// All three inputs must be settled. A bootstrap that is still loading or has failed keeps this
// false even after auth and onboarding are known.
const Provider<bool> appReadyProvider("appReadyProvider", [](Ref ref) {
    const AsyncValue<Unit> bootstrap = ref.watch(apiBootstrapProvider);
    const bool bootstrapped = !bootstrap.isLoading() && !bootstrap.hasError() && bootstrap.hasValue();
    const bool authKnown = ref.watch(authStateProvider).has_value();
    const bool onboardedKnown = ref.watch(onboardedProvider).has_value();
    return bootstrapped && authKnown && onboardedKnown;
});

// Wraps hardExit so it is reached through the container, like the other services.
const Provider<HardExitFunction> hardExitProvider("hardExitProvider", [](Ref) {
    return HardExitFunction([](QString reason) { return hardExit(std::move(reason)); });
});

const Provider<std::shared_ptr<CloseGatekeeper>> closeGatekeeperProvider("closeGatekeeperProvider", [](Ref ref) {
    CloseGatekeeper::Callbacks callbacks;
    // The configuration and the tray are looked up when used: before the
    // bootstrap there is no port, and a close then exits directly.
    callbacks.readConfig = [ref]() { return readCloseBehavior(ref.read(preferencesServiceProvider)); };
    callbacks.writeConfig = [ref](QString text) { return writeCloseBehavior(ref.read(preferencesServiceProvider), text); };
    callbacks.isReady = [ref] { return ref.read(appReadyProvider); };
    callbacks.isRecording = [ref] { return ref.read(meetingControllerProvider).isRecording; };
    callbacks.linesWaiting = [ref] { return ref.read(meetingControllerProvider).linesWaiting; };
    // When the app is ready, the exit goes through the router's leave check and the tray. Before
    // that, it goes to the hard exit with reason close_not_ready.
    callbacks.exitApp = [ref]() -> QCoro::Task<void> {
        if (ref.read(appReadyProvider))
            return exitThroughTray(ref.read(appRouterProvider), ref.read(trayServiceProvider));
        return ref.read(hardExitProvider)(QStringLiteral("close_not_ready"));
    };
    callbacks.hideToTray = [ref](bool recording) { return ref.read(trayServiceProvider)->hideToTray(recording); };
    callbacks.trayAvailable = [ref] { return ref.read(trayServiceProvider)->canHideToTray(); };
    callbacks.canMinimise = [ref] { return ref.read(desktopShellProvider).canMinimise(); };
    CloseGatekeeper::Dialogs dialogs;
    // Evaluated at each use, so a widget attached later is picked up, and a destroyed one gives
    // null.
    dialogs.context = [] { return appNavigatorKey().currentContext(); };
    dialogs.ask = [](QWidget* context, bool trayAvailable) { return CloseAskDialog::show(context, trayAvailable); };
    dialogs.confirm = [](QWidget* context, CloseConfirmRequest request) {
        return confirmOnContext(context, std::move(request));
    };
    return std::make_shared<CloseGatekeeper>(std::move(callbacks), std::move(dialogs));
});

} // namespace cf
