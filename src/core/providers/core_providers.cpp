/*
 * Registers the core's entries in the provider container, along with the helpers behind them. Work
 * that needs the core first awaits apiBootstrapProvider, then reads apiPortProvider. That provider
 * wraps whatever handle apiHolderProvider holds and throws ProviderStateError while it holds none.
 * The three optional start-up flags are the shared state. runAuthInit sets them once the stored
 * login is read, and refreshOnboardedAfterLogin sets them after a login. Two listeners on the
 * logged-in flag reread the other two flags when it turns true, and reset the per-account
 * providers when it turns from true to false.
 */
#include "core/providers/core_providers.h"

#include <utility>

#include "core/accounts/file_accounts_store.h"
#include "core/app_paths.h"
#include "core/config/config_keys.h"
#include "core/config/settings.h"
#include "core/errors/cf_exception.h"
#include "core/logging/cf_log.h"
#include "core/providers/per_account_providers.h"
#include "core/services/transcript_service.h"
#include "native/bridge/confera_api.h"
#include "native/generated/confera_api_adapter.h"
#include "platform/async/spawn.h"
#include "platform/async/stream.h"

namespace cf {

namespace {

// C++ exceptions carry no stack trace; the line keeps its place in the log.
const QString kNoStackTrace = QStringLiteral("null");

// A failed read counts as not yet done.
bool readTrue(const Result<bool>& result)
{
    // Only a successful read of a stored true gives true; a stored false and a failed read both
    // give false.
    return result.isSuccess() && result.success()->value();
}

bool holdsCurrentConsent(const Result<QString>& result)
{
    // True only for a successful read equal to config_keys::currentConsentVersion; a stored older
    // version, like a failed read, gives false, so the user is asked to consent again.
    return result.isSuccess() && result.success()->value() == QLatin1String(config_keys::currentConsentVersion);
}

bool isTrue(const std::optional<bool>& flag)
{
    return flag.has_value() && *flag;
}

// The core's login-state stream, opened once the bootstrap has completed.
struct AuthStateForward {
    // What subscribers of authStateStreamProvider listen to; the core's items are relayed into it.
    StreamController<AuthState> controller;
    StreamSubscription core;
    // Set by the cancel callback, so a forward still waiting for the bootstrap never subscribes.
    bool cancelled = false;
};

// Waits for the bootstrap, then relays the core's items, errors and end into the controller. A
// failed bootstrap or a failed port read becomes an error item of the stream instead of escaping
// the spawned task.
QCoro::Task<void> forwardAuthState(Ref ref, std::shared_ptr<AuthStateForward> forward)
{
    Stream<AuthState> core;
    try {
        co_await ref.watchFuture(apiBootstrapProvider);
        // The subscriber may have cancelled during the wait, at a time when there was no
        // subscription yet for the cancel callback to end.
        if (forward->cancelled)
            co_return;
        core = ref.read(apiPortProvider)->observeAuthState();
    } catch (...) {
        forward->controller.addError(std::current_exception());
        co_return;
    }
    // The core stream's callbacks keep the forward alive; cancelling or the
    // end of the stream lets go of them.
    forward->core = core.listen(
        [forward](const AuthState& state) {
            // Logged-out items are logged as well as forwarded; logged-in items are only
            // forwarded.
            if (!state.loggedIn)
                cfWarn(QStringLiteral("auth"), QStringLiteral("authState false (401 kicked out or logout)"));
            forward->controller.add(state);
        },
        [forward](std::exception_ptr error) { forward->controller.addError(error); },
        [forward] { forward->controller.close(); });
}

// Returns the controller's stream at once; items start only after the spawned forward has seen the
// bootstrap complete.
Stream<AuthState> openAuthStateStream(Ref ref)
{
    auto forward = std::make_shared<AuthStateForward>();
    // The cancel callback holds the forward weakly: the forward owns the controller, which owns
    // this callback, so a strong capture would keep the forward alive by itself.
    forward->controller.setOnCancel([weak = std::weak_ptr<AuthStateForward>(forward)] {
        if (auto target = weak.lock()) {
            target->cancelled = true;
            target->core.cancel();
        }
    });
    spawn(forwardAuthState(ref, forward));
    return forward->controller.stream();
}

// Awaits the bootstrap and loads the stored login, then reads both stored preferences before
// setting any flag, so the three flags change one after another with no wait between them. Returns
// the stored login, or none when there is none.
QCoro::Task<std::optional<AuthResult>> runAuthInit(Ref ref)
{
    const QString tag = QStringLiteral("authInit");
    co_await ref.watchFuture(apiBootstrapProvider);
    cfInfo(tag, QStringLiteral("bootstrap future 已完成，调 loadPersistedAuth"));
    const std::shared_ptr<const ConferaApiPort> port = ref.read(apiPortProvider);
    const std::optional<AuthResult> auth = co_await port->loadPersistedAuth();
    cfInfo(tag, QStringLiteral("loadPersistedAuth 返回 auth=") + (auth ? QStringLiteral("true") : QStringLiteral("false")));
    // The root leaves the splash once the login and onboarded flags are set,
    // and the router stays where it starts (the onboarding) while the
    // consent flag is unset: set that one first, so a returning user never
    // sees the onboarding flash before the home page.
    const bool onboarded = co_await readOnboarded(ref);
    const bool consentOk = co_await readConsentOk(ref);
    ref.set(consentOkProvider, std::optional<bool>(consentOk));
    ref.set(authStateProvider, std::optional<bool>(auth.has_value()));
    ref.set(onboardedProvider, std::optional<bool>(onboarded));
    cfInfo(tag, QStringLiteral("onboarded 已读，authInit 完成"));
    co_return auth;
}

// Rereads one stored preference with the given reader and sets its flag to the outcome, true or
// false, never none.
QCoro::Task<void> reloadFlag(Ref ref, const StateProvider<std::optional<bool>>& flag, QCoro::Task<bool> (*read)(Ref))
{
    const bool value = co_await read(ref);
    ref.set(flag, std::optional<bool>(value));
}

// Programming errors such as ProviderStateError fail the future; any other std::exception from the
// bootstrap or the check turns into none, so the future then holds no update rather than an error.
QCoro::Task<std::optional<AppUpdateDecision>> runAppUpdate(Ref ref)
{
    const QString tag = QStringLiteral("update");
    try {
        co_await ref.watchFuture(apiBootstrapProvider);
        co_return co_await checkAppUpdate(ref.read(apiPortProvider));
    } catch (const std::logic_error& e) {
        cfWarn(tag, QStringLiteral("版本检查遭遇编程 Error（不吞，继续外达）: ") + QString::fromUtf8(e.what()), kNoStackTrace);
        throw;
    } catch (const std::exception&) {
        cfWarn(tag, QStringLiteral("版本检查未完成（fail-safe 视为无更新）: ") + describeErr(std::current_exception()));
        co_return std::nullopt;
    }
}

QCoro::Task<ProxyConfig> readProxyConfig(Ref ref)
{
    // Watching the port ties the read to the current handle; before there is one, the port throws
    // ProviderStateError and the future fails with it.
    const std::shared_ptr<const ConferaApiPort> port = ref.watch(apiPortProvider);
    co_return co_await port->proxyConfigGet();
}

} // namespace

const Provider<std::shared_ptr<AccountsStore>> accountsStoreProvider(
    "accountsStoreProvider", [](Ref) -> std::shared_ptr<AccountsStore> {
        // Earlier versions kept the registry and the databases under the
        // home folder; they move to the root once, before anything reads them.
        const QString root = accountsRegistryRoot();
        moveLegacyDataFolder(legacyDataRoot(), root);
        return std::make_shared<FileAccountsStore>(root);
    });

// Empty until the bootstrap stores the opened core.
const StateProvider<std::shared_ptr<const ConferaApi>> apiHolderProvider("apiHolderProvider",
                                                                         std::shared_ptr<const ConferaApi>());

const Provider<std::shared_ptr<const ConferaApiPort>> apiPortProvider(
    "apiPortProvider", [](Ref ref) -> std::shared_ptr<const ConferaApiPort> {
        std::shared_ptr<const ConferaApi> api = ref.watch(apiHolderProvider);
        if (!api)
            throw ProviderStateError("apiPortProvider: bootstrap 未完成（apiHolderProvider=null）");
        // Each evaluation wraps the same handle in a new adapter.
        return std::make_shared<ConferaApiAdapter>(std::move(api));
    });

const Provider<std::shared_ptr<const ConfigService>> configServiceProvider(
    "configServiceProvider", [](Ref ref) -> std::shared_ptr<const ConfigService> {
        return std::make_shared<ConfigService>(ref.watch(apiPortProvider));
    });

const Provider<std::shared_ptr<PreferencesService>> preferencesServiceProvider(
    "preferencesServiceProvider", [](Ref ref) -> std::shared_ptr<PreferencesService> {
        // The service gets a getter rather than a watched value, so a new config service does not
        // rebuild it; each call reaches the current one.
        return std::make_shared<PreferencesService>([ref] { return ref.read(configServiceProvider); });
    });

const StreamProvider<MeetingState> meetingStateStreamProvider(
    "meetingStateStreamProvider", [](Ref ref) { return ref.watch(transcriptServiceProvider)->observeMeetingState(); });

const StreamProvider<TranscriptUpdate> transcriptStreamProvider(
    "transcriptStreamProvider", [](Ref ref) { return ref.watch(transcriptServiceProvider)->observeTranscript(); });

const StreamProvider<AuthState> authStateStreamProvider("authStateStreamProvider",
                                                        [](Ref ref) { return openAuthStateStream(ref); });

const StateProvider<std::optional<bool>> authStateProvider("authStateProvider", std::optional<bool>());
const StateProvider<std::optional<bool>> onboardedProvider("onboardedProvider", std::optional<bool>());
const StateProvider<std::optional<bool>> consentOkProvider("consentOkProvider", std::optional<bool>());
const StateProvider<bool> updatePromptShownProvider("updatePromptShownProvider", false);

const FutureProvider<std::optional<AuthResult>> authInitProvider("authInitProvider",
                                                                 [](Ref ref) { return runAuthInit(ref); });

const Provider<Unit> authStateReloadProvider("authStateReloadProvider", [](Ref ref) {
    ref.listen(authStateProvider, [ref](const std::optional<std::optional<bool>>& previous,
                                        const std::optional<bool>& next) {
        // Goes on only for a change into true from false or none: none to true at start-up and
        // false to true after a login both reread, while true to true does not.
        if (!isTrue(next) || (previous && isTrue(*previous)))
            return;
        // Both at once; each flag is set when its own read arrives.
        spawn(reloadFlag(ref, onboardedProvider, &readOnboarded));
        spawn(reloadFlag(ref, consentOkProvider, &readConsentOk));
    });
    return Unit{};
});

const FutureProvider<ProxyConfig> proxyConfigProvider("proxyConfigProvider",
                                                      [](Ref ref) { return readProxyConfig(ref); });

const FutureProvider<std::optional<AppUpdateDecision>> appUpdateProvider("appUpdateProvider",
                                                                         [](Ref ref) { return runAppUpdate(ref); });

const Provider<Unit> authLogoutCleanupProvider("authLogoutCleanupProvider", [](Ref ref) {
    // Trace: true to false resets; none to false, false to false and true to none do not.
    ref.listen(authStateProvider, [ref](const std::optional<std::optional<bool>>& previous,
                                        const std::optional<bool>& next) {
        // Only a logout: a start without a stored login (none to false)
        // has nothing to reset.
        if (previous && isTrue(*previous) && next == std::optional<bool>(false))
            invalidatePerAccount(ref);
    });
    return Unit{};
});

const Provider<std::function<void()>> authLoginCleanupProvider("authLoginCleanupProvider", [](Ref ref) {
    // Each call invalidates the per-account providers in rank order, using the Ref captured when
    // this provider was built.
    return std::function<void()>([ref] { invalidatePerAccount(ref); });
});

QCoro::Task<bool> readOnboarded(Ref ref)
{
    const std::shared_ptr<const PreferencesService> preferences = ref.read(preferencesServiceProvider);
    const Result<bool> value = co_await preferences->read(settings::onboarded);
    co_return readTrue(value);
}

QCoro::Task<bool> readConsentOk(Ref ref)
{
    const std::shared_ptr<const PreferencesService> preferences = ref.read(preferencesServiceProvider);
    const Result<QString> value = co_await preferences->read(settings::consentVersion);
    co_return holdsCurrentConsent(value);
}

// Each failed read is logged and counts as false. If anything throws, the flags not yet set keep
// their old values (for example consent, when the onboarded read threw) and the error is logged.
// In every case the logged-in flag is set true last.
QCoro::Task<void> refreshOnboardedAfterLogin(Ref ref)
{
    const QString tag = QStringLiteral("auth");
    try {
        const std::shared_ptr<const PreferencesService> preferences = ref.read(preferencesServiceProvider);
        const Result<bool> onboarded = co_await preferences->read(settings::onboarded);
        if (!onboarded.isSuccess())
            cfWarn(tag, QStringLiteral("登录重读 onboarded 失败，按未 onboard 兜底（将进 onboarding）"));
        ref.set(onboardedProvider, std::optional<bool>(readTrue(onboarded)));

        const Result<QString> consent = co_await preferences->read(settings::consentVersion);
        if (!consent.isSuccess())
            cfWarn(tag, QStringLiteral("登录重读 consent_version 失败，按未同意兜底（将重勾选政策）"));
        ref.set(consentOkProvider, std::optional<bool>(holdsCurrentConsent(consent)));
    } catch (...) {
        cfError(tag, QStringLiteral("refreshOnboardedAfterLogin 重读异常（按未 onboard 兜底，登录仍完成）"),
                thrownText(std::current_exception()));
        cfError(tag, QStringLiteral("stack: ") + kNoStackTrace);
    }
    // If the flag was false or none, this change also starts authStateReloadProvider's two
    // rereads.
    ref.set(authStateProvider, std::optional<bool>(true));
}

QCoro::Task<std::optional<AppUpdateDecision>> checkAppUpdate(std::shared_ptr<const ConferaApiPort> port)
{
    try {
        const AppVersionInfo info = co_await port->checkAppVersion();
        const AppUpdateDecision decision = decideAppUpdate(info);
        // Kind none becomes none, so a present value always means some update was decided.
        if (decision.kind == AppUpdateKind::none)
            co_return std::nullopt;
        co_return decision;
    } catch (const std::logic_error&) {
        throw;
    } catch (const std::exception&) {
        cfWarn(QStringLiteral("update"),
               QStringLiteral("版本检查失败（视为无更新，不影响启动）: ") + describeErr(std::current_exception()));
        co_return std::nullopt;
    }
}

} // namespace cf
