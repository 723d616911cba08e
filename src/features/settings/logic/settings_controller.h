#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <utility>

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
#include "core/errors/result.h"
#include "native/generated/core_types.h"
#include "platform/state/state_controller.h"

namespace cf {

class PreferencesService;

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

// The value held for one of the seven stored preferences in `state`; none
// for any other setting.
template <typename T>
std::optional<T> storedSettingValue(const SettingsViewState& state, const Setting<T>& setting);

// What was read under each of the seven keys, in the order of
// storedSettingKeys(); none where nothing is stored.
using StoredSettings = QList<std::pair<QString, Result<std::optional<QString>>>>;

// Reads the seven stored preferences one after the other, for
// applyStoredSetting.
QCoro::Task<StoredSettings> readStoredSettings(std::shared_ptr<const PreferencesService> preferences);

// Holds the account's preferences; each change replaces one field and
// publishes the result. It reads and stores nothing itself: the settings
// page loads the stored values into it and stores what changes on the page.
class SettingsController final : public StateController<SettingsViewState> {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingsController)

public:
    SettingsController();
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

private:
    template <typename T>
    void update(T SettingsViewState::*field, T value);
};

// Per account: a fresh controller with the defaults after every logout.
extern const ControllerProvider<SettingsController> settingsControllerProvider;

} // namespace cf
