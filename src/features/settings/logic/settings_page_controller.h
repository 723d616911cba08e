#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QList>
#include <QString>

// moc cannot parse the concepts of the coroutine headers.
#ifndef Q_MOC_RUN
#include <qcoro/qcorotask.h>
#endif

#include "core/config/settings.h"
#include "features/settings/logic/settings_controller.h"
#include "native/generated/core_types.h"
#include "platform/state/state_controller.h"

namespace cf {

class AccountService;
class ConfigService;
class MeetingController;
class PreferencesService;
class ProviderContainer;
class SettingsHost;
class SettingsService;
class SettingsWriter;

// What the settings page tells the user when an action ends.
struct SettingsNotice {
    enum class Kind { none, success, error };

    Kind kind = Kind::none;
    QString text;
    // The word stands after the page has gone: the action itself sends the
    // user elsewhere (an account deletion ends on the login page).
    bool outlivesPage = false;
    // The message shown now goes first (an earlier failure with its retry).
    bool replacesShown = false;

    bool operator==(const SettingsNotice&) const = default;
};

// A question put to the user before logout or account deletion; both are
// destructive.
struct SettingsQuestion {
    QString title;
    QString message;
    QString confirmLabel;
    QString cancelKey;
    QString confirmKey;

    bool operator==(const SettingsQuestion&) const = default;
};

// What the settings page reads, stores and listens to.
struct SettingsPageServices {
    // The account's preferences, which outlive the page: other screens read
    // them too.
    std::shared_ptr<SettingsController> holder;
    std::shared_ptr<const ConfigService> config;
    std::shared_ptr<const SettingsService> settings;
    std::shared_ptr<const AccountService> account;
    std::shared_ptr<SettingsWriter> writer;
    // The live meeting: a current one locks the cloud switch, forces the
    // logout and refuses the deletion.
    std::shared_ptr<MeetingController> meeting;
    std::shared_ptr<const PreferencesService> preferences;
    // Makes the other readers of the proxy configuration read it again.
    std::function<void()> proxyConfigChanged;
};

// What the settings page shows.
struct SettingsPageViewState {
    // The account's preferences, as the holder has them.
    SettingsViewState settings;
    // The stored values have been read; before, no preference can be changed.
    bool loaded = false;
    // As read; empty when none are stored or their read failed.
    QList<QString> workTerms;
    // The work terms cannot be edited until a retry reads them.
    bool termsLoadFailed = false;
    // None until it has been read.
    std::optional<ProxyConfig> proxy;
    // A meeting is current.
    bool meetingCurrent = false;

    bool operator==(const SettingsPageViewState&) const = default;
};

// The settings page without its widgets: loads the stored preferences into
// the account's holder, stores each change, switches the two core flags
// with roll-back, keeps the work terms, and logs out or deletes the account.
// Leaving the page cancels nothing: an action running on keeps what it
// needs, changes the holder and tells the host, but this page's state only
// while the controller lives.
class SettingsPageController final : public StateController<SettingsPageViewState> {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingsPageController)

public:
    SettingsPageController(SettingsPageServices services, std::shared_ptr<SettingsHost> host);
    ~SettingsPageController() override;

    // Reads the seven stored preferences, the two core flags, the proxy
    // configuration (shown at once) and the work terms, then applies what
    // was read. Values that fail to load keep what the holder held; the
    // failure is told once. Nothing is applied once the controller has gone.
    QCoro::Task<void> load();

    // A preference chosen on the page: set at once and, with `store`,
    // stored. Refused (false) until the stored values are known: it would
    // overwrite them.
    template <typename T>
    bool choose(const Setting<T>& setting, T value, bool store = true);
    // Stores one of the seven preferences as the holder has it now; a
    // failed write is told and the new value kept.
    template <typename T>
    void persist(const Setting<T>& setting);
    // The recording backup's switch, turned `on`.
    void toggleRecordingEnabled(bool on);
    // A failure rolls back to the opposite of `enabled`.
    QCoro::Task<void> toggleCloudFeatures(bool enabled);
    // A failure rolls back to what the core reports, or to the opposite of
    // `enabled` when that read fails too.
    QCoro::Task<void> toggleStats(bool enabled);
    QCoro::Task<void> resetAnonId();
    // Refused while the stored terms are unknown: the list would replace them.
    QCoro::Task<void> saveWorkTerms(QList<QString> terms);
    // The work terms read again after a failed load.
    QCoro::Task<void> reloadWorkTerms();
    // Opens the network page; back from it, the proxy configuration is read
    // again (a failure is only logged).
    QCoro::Task<void> openNetworkProxy();
    // With a current meeting, asks whether to force the logout and aborts
    // the meeting first. The login and the current account are cleared
    // whatever the core answers.
    QCoro::Task<void> logout();
    // Refused during a meeting. A failed core call leaves the current
    // account in the registry.
    QCoro::Task<void> deleteAccount();

private:
    void follow();

    SettingsPageServices m_services;
    std::shared_ptr<SettingsHost> m_host;
};

// The page's controller over the container's holders and services.
std::unique_ptr<SettingsPageController> composeSettingsPageController(ProviderContainer& container,
                                                                      std::shared_ptr<SettingsHost> host);

} // namespace cf
