#pragma once

#include <cstddef>
#include <memory>
#include <optional>

#include <QList>
#include <QString>
#include <QStringView>

// moc cannot parse the concepts of the coroutine headers.
#ifndef Q_MOC_RUN
#include <qcoro/qcorotask.h>

#include "platform/state/providers.h"
#endif
#include "core/close/close_behavior.h"
#include "core/config/preference_values.h"
#include "core/config/settings.h"
#include "native/generated/core_types.h"
#include "platform/state/state_controller.h"

namespace cf {

class AccountService;
class ConfigService;
class MeetingController;
class PreferencesService;
class SettingsHost;
class SettingsService;
class SettingsWriter;

// "CloseBehavior.ask".
QString toString(CloseBehavior behavior);

// The user's preferences. Seven are stored as text settings, the last two
// are flags of the core.
struct SettingsViewState {
    NoteStyle noteStyle = settings::noteStyle.defaultValue;
    bool recordingEnabled = settings::recordingEnabled.defaultValue;
    bool autoPauseEnabled = settings::autoPauseEnabled.defaultValue;
    int autoPauseMinutes = settings::autoPauseMinutes.defaultValue;
    int pauseTimeoutMinutes = settings::pauseTimeoutMinutes.defaultValue;
    CloseBehavior closeBehavior = settings::closeBehavior.defaultValue;
    AsrLanguage asrLanguage = settings::asrLanguage.defaultValue;
    bool cloudFeaturesEnabled = false;
    bool statsEnabled = false;

    bool operator==(const SettingsViewState&) const = default;

    // "SettingsViewState(noteStyle: NoteStyle.concise, recordingEnabled: false, ...)".
    QString toString() const;
};

size_t qHash(const SettingsViewState& state, size_t seed = 0) noexcept;

inline constexpr SettingsViewState kDefaultSettingsViewState{};

inline constexpr int kAutoPauseMinutesMin = 5;
inline constexpr int kAutoPauseMinutesMax = 120;
inline constexpr int kPauseTimeoutMinutesMin = 30;
inline constexpr int kPauseTimeoutMinutesMax = 240;

// The keys of the seven stored preferences, in the order they are read.
const QList<QString>& storedSettingKeys();
// The stored form of the preference under `key` in `state`; empty for a
// key that is not one of storedSettingKeys().
QString storedSettingText(const SettingsViewState& state, QStringView key);

class SettingsController;

// Applies one stored value read under `key` by that key's read rule; an
// unknown key changes nothing.
void applyStoredSetting(SettingsController& controller, QStringView key, const std::optional<QString>& stored);

// What the settings page tells the user when an action ends.
struct SettingsNotice {
    enum class Kind { none, success, error };

    Kind kind = Kind::none;
    QString text;
    // The word stands after the page has gone: the action itself sends the
    // user elsewhere (an account deletion ends on the login page).
    bool outlivesPage = false;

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

// What a visit's load found besides the preferences.
struct SettingsLoadOutcome {
    // Empty when none are stored or their read failed.
    QList<QString> workTerms;
    bool termsLoadFailed = false;
    // The error shown when anything but the proxy failed to load.
    SettingsNotice notice;

    bool operator==(const SettingsLoadOutcome&) const = default;
};

// The work terms read again after a failed load.
struct SettingsTermsReload {
    // None when this read failed too.
    std::optional<QList<QString>> terms;
    SettingsNotice notice;

    bool operator==(const SettingsTermsReload&) const = default;
};

// The services the controller's actions use, given when it is built.
struct SettingsServices {
    std::shared_ptr<const ConfigService> config;
    std::shared_ptr<const SettingsService> settings;
    std::shared_ptr<const AccountService> account;
    std::shared_ptr<SettingsWriter> writer;
    std::shared_ptr<MeetingController> meeting;
    std::shared_ptr<const PreferencesService> preferences;
};

// Holds the preferences; each change replaces one field and publishes the
// result. The actions below read and store them, switch the two core flags
// with roll-back, and log out or delete the account; each tells the page
// what to show through the page's host.
class SettingsController final : public StateController<SettingsViewState> {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingsController)

public:
    // For the changes only: the actions need the services.
    SettingsController();
    explicit SettingsController(SettingsServices services);
    ~SettingsController() override;

    // Sets one of the seven stored preferences (the auto pause minutes
    // clamped to 5..120, the pause timeout to 30..240); any other setting
    // changes nothing.
    template <typename T>
    void set(const Setting<T>& setting, T value);
    void toggleRecordingEnabled();
    // The two flags of the core.
    void setCloudFeaturesEnabled(bool enabled);
    void setStatsEnabled(bool enabled);

    // From now on takes each of the seven preferences written through
    // `preferences` by anyone (the pre-meeting consent, the close dialog),
    // as that write starts.
    void followWrites(const PreferencesService& preferences);

    // Reads the seven stored preferences, the two core flags, the proxy
    // configuration (handed to the host at once) and the work terms, then
    // applies what was read. Values that fail to load keep what the
    // controller held. None, and nothing applied, when the page has gone.
    QCoro::Task<std::optional<SettingsLoadOutcome>> load(std::shared_ptr<SettingsHost> host);
    // Stores one of the seven preferences as it is now; a failed write is
    // reported and the new value kept.
    template <typename T>
    void persist(const Setting<T>& setting, std::shared_ptr<SettingsHost> host);
    // A failure rolls back to the opposite of `enabled`.
    QCoro::Task<void> toggleCloudFeatures(bool enabled, std::shared_ptr<SettingsHost> host);
    // A failure rolls back to what the core reports, or to the opposite of
    // `enabled` when that read fails too.
    QCoro::Task<void> toggleStats(bool enabled, std::shared_ptr<SettingsHost> host);
    QCoro::Task<void> resetAnonId(std::shared_ptr<SettingsHost> host);
    QCoro::Task<SettingsNotice> saveWorkTerms(QList<QString> terms);
    QCoro::Task<SettingsTermsReload> reloadWorkTerms();
    // None when the read fails (only logged).
    QCoro::Task<std::optional<ProxyConfig>> reloadProxyConfig();
    // With a current meeting, asks whether to force the logout and aborts
    // the meeting first. The login and the current account are cleared
    // whatever the core answers.
    QCoro::Task<void> logout(std::shared_ptr<SettingsHost> host);
    // Refused during a meeting. A failed core call leaves the current
    // account in the registry.
    QCoro::Task<void> deleteAccount(std::shared_ptr<SettingsHost> host);

private:
    template <typename T>
    void update(T SettingsViewState::*field, T value);

    SettingsServices m_services;
};

// Per account: a fresh controller with the defaults after every logout.
extern const ControllerProvider<SettingsController> settingsControllerProvider;

} // namespace cf
