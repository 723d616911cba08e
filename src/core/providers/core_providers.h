#pragma once

// The core's entries of the provider container: the bootstrap that opens
// the native core on the current account's database, the held core handle
// and the port over it, the configuration service, the core's streams, the
// start-up flags, the update check and the two per-account clean-ups.
// Feature code reaches the core only through these.

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

#include <QString>

#include <qcoro/qcorotask.h>

#include "core/accounts/accounts_store.h"
#include "core/config/config_service.h"
#include "core/config/preferences_service.h"
#include "core/update/app_update.h"
#include "native/generated/confera_api_port.h"
#include "native/generated/core_types.h"
#include "platform/state/providers.h"
#include "platform/state/unit.h"

namespace cf {

class ConferaApi;

// The port was asked for before the bootstrap held a handle.
class ProviderStateError final : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// The database folder of the chosen account could not be created.
class BootstrapFolderError final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A FileAccountsStore under accountsRegistryRoot(), after moving the data an
// earlier version kept under the home folder there.
extern const Provider<std::shared_ptr<AccountsStore>> accountsStoreProvider;
// Opens the core; its failure is the core's error unchanged (for example
// the ApiError "ALREADY_RUNNING", which it does not retry by itself).
// Invalidating it opens the core again.
extern const FutureProvider<Unit> apiBootstrapProvider;
// The opened core; set only by the bootstrap.
extern const StateProvider<std::shared_ptr<const ConferaApi>> apiHolderProvider;
// A ConferaApiAdapter over the held handle; follows the holder, so a
// retried bootstrap's handle replaces the old one everywhere. Without a
// handle it throws ProviderStateError.
extern const Provider<std::shared_ptr<const ConferaApiPort>> apiPortProvider;
extern const Provider<std::shared_ptr<const ConfigService>> configServiceProvider;
// The typed door to the stored preferences over the config service, asked
// for at each call: one service, and one set of listeners, for the
// container's life.
extern const Provider<std::shared_ptr<PreferencesService>> preferencesServiceProvider;

// The core's streams through TranscriptService, unchanged; the latest item
// of each.
extern const StreamProvider<MeetingState> meetingStateStreamProvider;
extern const StreamProvider<TranscriptUpdate> transcriptStreamProvider;
// After the bootstrap, the core's login-state stream; a logged-out item is
// logged each time it arrives.
extern const StreamProvider<AuthState> authStateStreamProvider;

// The start-up flags; none until known.
extern const StateProvider<std::optional<bool>> authStateProvider;
extern const StateProvider<std::optional<bool>> onboardedProvider;
extern const StateProvider<std::optional<bool>> consentOkProvider;
extern const StateProvider<bool> updatePromptShownProvider;

// The stored login after the bootstrap; sets the three flags.
extern const FutureProvider<std::optional<AuthResult>> authInitProvider;
// Reads the onboarded and consent flags again when a user becomes logged in.
extern const Provider<Unit> authStateReloadProvider;
extern const FutureProvider<ProxyConfig> proxyConfigProvider;
// The update decision, or none; never fails for a failed check.
extern const FutureProvider<std::optional<AppUpdateDecision>> appUpdateProvider;
// Resets the per-account providers when the logged-in flag turns from true
// to false.
extern const Provider<Unit> authLogoutCleanupProvider;
// A callback that resets the per-account providers; the login card calls
// it before a new login takes effect.
extern const Provider<std::function<void()>> authLoginCleanupProvider;

// "onboarded" is "true"; a failed read counts as not onboarded.
QCoro::Task<bool> readOnboarded(Ref ref);
// "consent_version" is the current policy version; a failed read counts as
// not consented.
QCoro::Task<bool> readConsentOk(Ref ref);
// After a successful login: the two flags, then the logged-in flag, so the
// router sees them together.
QCoro::Task<void> refreshOnboardedAfterLogin(Ref ref);
// The core's answer turned into a decision; none for kind none and for a
// failed check (logged); programming errors pass on.
QCoro::Task<std::optional<AppUpdateDecision>> checkAppUpdate(std::shared_ptr<const ConferaApiPort> port);

// For the log: "<code>: <message>" for an ApiError, the text form of
// anything else.
QString describeErr(std::exception_ptr error);
// The core's "ALREADY_RUNNING": another instance holds the data folder.
bool isAlreadyRunningError(std::exception_ptr error);

} // namespace cf
