#pragma once

#include <cstddef>
#include <optional>

#include <QList>
#include <QString>
#include <QStringView>

#include "core/close/close_behavior.h"
#include "core/config/settings.h"
// moc cannot parse the concepts of the coroutine headers.
#ifndef Q_MOC_RUN
#include "platform/state/providers.h"
#endif
#include "platform/state/state_controller.h"

namespace cf {

// Style of the generated meeting notes.
enum class NoteStyle { concise = 0, detailed = 1 };

// "NoteStyle.concise".
QString toString(NoteStyle style);
// "concise" or "detailed", the stored form.
QString storedText(NoteStyle style);

// Speech-recognition languages, in the order the settings page lists them.
enum class AsrLanguage { zhEn = 0, zh, en, yueEn, ko, ja };

// Every language in list order.
const QList<AsrLanguage>& allAsrLanguages();
// What is stored under "asr_language", e.g. "zh-en".
QString asrLanguageConfigValue(AsrLanguage language);
// The caption on the settings page, e.g. "中英自由说".
QString asrLanguageLabel(AsrLanguage language);
// The first language whose stored form is exactly the text; zhEn for none.
AsrLanguage asrLanguageFromConfig(const std::optional<QString>& text);
// "AsrLanguage.zhEn".
QString toString(AsrLanguage language);

namespace settings {
// "concise" or "detailed".
extern const Setting<NoteStyle> noteStyle;
// The stored forms of allAsrLanguages().
extern const Setting<AsrLanguage> asrLanguage;
} // namespace settings

// "CloseBehavior.ask".
QString toString(CloseBehavior behavior);

// The user's preferences. Seven are stored as text settings, the last two
// are flags of the core.
struct SettingsViewState {
    NoteStyle noteStyle = NoteStyle::concise;
    bool recordingEnabled = false;
    bool autoPauseEnabled = true;
    int autoPauseMinutes = 30;
    int pauseTimeoutMinutes = 150;
    CloseBehavior closeBehavior = CloseBehavior::ask;
    AsrLanguage asrLanguage = AsrLanguage::zhEn;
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

// Holds the preferences; each setter replaces one field and publishes the
// result. Reading and writing storage is the settings page's business.
class SettingsController final : public StateController<SettingsViewState> {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingsController)

public:
    SettingsController();
    ~SettingsController() override;

    void setNoteStyle(NoteStyle style);
    void setRecordingEnabled(bool enabled);
    void toggleRecordingEnabled();
    void setAutoPauseEnabled(bool enabled);
    // Clamped to 5..120.
    void setAutoPauseMinutes(int minutes);
    // Clamped to 30..240.
    void setPauseTimeoutMinutes(int minutes);
    void setCloseBehavior(CloseBehavior behavior);
    void setAsrLanguage(AsrLanguage language);
    void setCloudFeaturesEnabled(bool enabled);
    void setStatsEnabled(bool enabled);
};

// Per account: a fresh controller with the defaults after every logout.
extern const ControllerProvider<SettingsController> settingsControllerProvider;

} // namespace cf
