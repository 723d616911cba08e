#include "features/settings/logic/settings_controller.h"

#include <algorithm>
#include <memory>

#include <QHashFunctions>

#include "core/config/config_keys.h"
#include "core/config/settings.h"
#include "core/providers/per_account_providers.h"

namespace cf {

namespace {

QString boolText(bool value)
{
    return formatBool(value);
}

std::optional<NoteStyle> parseNoteStyle(const QString& text)
{
    if (text == QStringLiteral("detailed"))
        return NoteStyle::detailed;
    if (text == QStringLiteral("concise"))
        return NoteStyle::concise;
    return std::nullopt;
}

QString formatNoteStyle(const NoteStyle& style)
{
    return storedText(style);
}

std::optional<AsrLanguage> parseAsrLanguage(const QString& text)
{
    const QList<AsrLanguage>& languages = allAsrLanguages();
    const auto found = std::find_if(languages.begin(), languages.end(),
                                    [&](AsrLanguage language) { return asrLanguageConfigValue(language) == text; });
    if (found == languages.end())
        return std::nullopt;
    return *found;
}

QString formatAsrLanguage(const AsrLanguage& language)
{
    return asrLanguageConfigValue(language);
}

} // namespace

namespace settings {
const Setting<NoteStyle> noteStyle{config_keys::noteStyle, NoteStyle::concise, parseNoteStyle, formatNoteStyle};
const Setting<AsrLanguage> asrLanguage{config_keys::asrLanguage, AsrLanguage::zhEn, parseAsrLanguage,
                                       formatAsrLanguage};
} // namespace settings

QString toString(NoteStyle style)
{
    return QStringLiteral("NoteStyle.") + storedText(style);
}

QString storedText(NoteStyle style)
{
    return style == NoteStyle::detailed ? QStringLiteral("detailed") : QStringLiteral("concise");
}

const QList<AsrLanguage>& allAsrLanguages()
{
    static const QList<AsrLanguage> languages{AsrLanguage::zhEn,  AsrLanguage::zh, AsrLanguage::en,
                                              AsrLanguage::yueEn, AsrLanguage::ko, AsrLanguage::ja};
    return languages;
}

QString asrLanguageConfigValue(AsrLanguage language)
{
    switch (language) {
    case AsrLanguage::zhEn:
        break;
    case AsrLanguage::zh:
        return QStringLiteral("zh");
    case AsrLanguage::en:
        return QStringLiteral("en");
    case AsrLanguage::yueEn:
        return QStringLiteral("yue-en");
    case AsrLanguage::ko:
        return QStringLiteral("ko");
    case AsrLanguage::ja:
        return QStringLiteral("ja");
    }
    return QStringLiteral("zh-en");
}

QString asrLanguageLabel(AsrLanguage language)
{
    switch (language) {
    case AsrLanguage::zhEn:
        break;
    case AsrLanguage::zh:
        return QStringLiteral("中文");
    case AsrLanguage::en:
        return QStringLiteral("英语");
    case AsrLanguage::yueEn:
        return QStringLiteral("粤语");
    case AsrLanguage::ko:
        return QStringLiteral("韩语");
    case AsrLanguage::ja:
        return QStringLiteral("日语");
    }
    return QStringLiteral("中英自由说");
}

AsrLanguage asrLanguageFromConfig(const std::optional<QString>& text)
{
    return settings::asrLanguage.valueOf(text);
}

QString toString(AsrLanguage language)
{
    switch (language) {
    case AsrLanguage::zhEn:
        break;
    case AsrLanguage::zh:
        return QStringLiteral("AsrLanguage.zh");
    case AsrLanguage::en:
        return QStringLiteral("AsrLanguage.en");
    case AsrLanguage::yueEn:
        return QStringLiteral("AsrLanguage.yueEn");
    case AsrLanguage::ko:
        return QStringLiteral("AsrLanguage.ko");
    case AsrLanguage::ja:
        return QStringLiteral("AsrLanguage.ja");
    }
    return QStringLiteral("AsrLanguage.zhEn");
}

QString toString(CloseBehavior behavior)
{
    return QStringLiteral("CloseBehavior.") + storedText(behavior);
}

QString SettingsViewState::toString() const
{
    return QStringLiteral("SettingsViewState(noteStyle: %1, recordingEnabled: %2, autoPauseEnabled: %3, "
                          "autoPauseMinutes: %4, pauseTimeoutMinutes: %5, closeBehavior: %6, asrLanguage: %7, "
                          "cloudFeaturesEnabled: %8, statsEnabled: %9)")
        .arg(cf::toString(noteStyle), boolText(recordingEnabled), boolText(autoPauseEnabled),
             QString::number(autoPauseMinutes), QString::number(pauseTimeoutMinutes), cf::toString(closeBehavior),
             cf::toString(asrLanguage), boolText(cloudFeaturesEnabled), boolText(statsEnabled));
}

size_t qHash(const SettingsViewState& state, size_t seed) noexcept
{
    // The type's name goes in first, so that a settings value never hashes
    // like another value made of the same fields.
    return qHashMulti(seed, QStringLiteral("SettingsViewState"), static_cast<int>(state.noteStyle),
                      state.recordingEnabled, state.autoPauseEnabled, state.autoPauseMinutes, state.pauseTimeoutMinutes,
                      static_cast<int>(state.closeBehavior), static_cast<int>(state.asrLanguage),
                      state.cloudFeaturesEnabled, state.statsEnabled);
}

const QList<QString>& storedSettingKeys()
{
    static const QList<QString> keys{
        settings::noteStyle.keyText(),           settings::recordingEnabled.keyText(),
        settings::autoPauseEnabled.keyText(),    settings::autoPauseMinutes.keyText(),
        settings::pauseTimeoutMinutes.keyText(), settings::closeBehavior.keyText(),
        settings::asrLanguage.keyText(),
    };
    return keys;
}

QString storedSettingText(const SettingsViewState& state, QStringView key)
{
    if (key == QLatin1String(settings::noteStyle.key))
        return settings::noteStyle.format(state.noteStyle);
    if (key == QLatin1String(settings::recordingEnabled.key))
        return settings::recordingEnabled.format(state.recordingEnabled);
    if (key == QLatin1String(settings::autoPauseEnabled.key))
        return settings::autoPauseEnabled.format(state.autoPauseEnabled);
    if (key == QLatin1String(settings::autoPauseMinutes.key))
        return settings::autoPauseMinutes.format(state.autoPauseMinutes);
    if (key == QLatin1String(settings::pauseTimeoutMinutes.key))
        return settings::pauseTimeoutMinutes.format(state.pauseTimeoutMinutes);
    if (key == QLatin1String(settings::closeBehavior.key))
        return settings::closeBehavior.format(state.closeBehavior);
    if (key == QLatin1String(settings::asrLanguage.key))
        return settings::asrLanguage.format(state.asrLanguage);
    return {};
}

void applyStoredSetting(SettingsController& controller, QStringView key, const std::optional<QString>& stored)
{
    // The flags and the language fall back to their defaults; the others
    // keep the current value when nothing readable is stored.
    if (key == QLatin1String(settings::noteStyle.key)) {
        if (stored && settings::noteStyle.parse(*stored) == NoteStyle::detailed)
            controller.setNoteStyle(NoteStyle::detailed);
        return;
    }
    if (key == QLatin1String(settings::recordingEnabled.key)) {
        controller.setRecordingEnabled(settings::recordingEnabled.valueOf(stored));
        return;
    }
    if (key == QLatin1String(settings::autoPauseEnabled.key)) {
        controller.setAutoPauseEnabled(settings::autoPauseEnabled.valueOf(stored));
        return;
    }
    if (key == QLatin1String(settings::autoPauseMinutes.key)) {
        if (stored)
            if (const std::optional<int> minutes = settings::autoPauseMinutes.parse(*stored))
                controller.setAutoPauseMinutes(*minutes);
        return;
    }
    if (key == QLatin1String(settings::pauseTimeoutMinutes.key)) {
        if (stored)
            if (const std::optional<int> minutes = settings::pauseTimeoutMinutes.parse(*stored))
                controller.setPauseTimeoutMinutes(*minutes);
        return;
    }
    if (key == QLatin1String(settings::closeBehavior.key)) {
        if (stored)
            controller.setCloseBehavior(settings::closeBehavior.valueOf(stored));
        return;
    }
    if (key == QLatin1String(settings::asrLanguage.key))
        controller.setAsrLanguage(settings::asrLanguage.valueOf(stored));
}

SettingsController::SettingsController()
    : StateController<SettingsViewState>(kDefaultSettingsViewState)
{
}

SettingsController::~SettingsController() = default;

void SettingsController::setNoteStyle(NoteStyle style)
{
    SettingsViewState next = state();
    next.noteStyle = style;
    setState(next);
}

void SettingsController::setRecordingEnabled(bool enabled)
{
    SettingsViewState next = state();
    next.recordingEnabled = enabled;
    setState(next);
}

void SettingsController::toggleRecordingEnabled()
{
    setRecordingEnabled(!state().recordingEnabled);
}

void SettingsController::setAutoPauseEnabled(bool enabled)
{
    SettingsViewState next = state();
    next.autoPauseEnabled = enabled;
    setState(next);
}

void SettingsController::setAutoPauseMinutes(int minutes)
{
    SettingsViewState next = state();
    next.autoPauseMinutes = std::clamp(minutes, kAutoPauseMinutesMin, kAutoPauseMinutesMax);
    setState(next);
}

void SettingsController::setPauseTimeoutMinutes(int minutes)
{
    SettingsViewState next = state();
    next.pauseTimeoutMinutes = std::clamp(minutes, kPauseTimeoutMinutesMin, kPauseTimeoutMinutesMax);
    setState(next);
}

void SettingsController::setCloseBehavior(CloseBehavior behavior)
{
    SettingsViewState next = state();
    next.closeBehavior = behavior;
    setState(next);
}

void SettingsController::setAsrLanguage(AsrLanguage language)
{
    SettingsViewState next = state();
    next.asrLanguage = language;
    setState(next);
}

void SettingsController::setCloudFeaturesEnabled(bool enabled)
{
    SettingsViewState next = state();
    next.cloudFeaturesEnabled = enabled;
    setState(next);
}

void SettingsController::setStatsEnabled(bool enabled)
{
    SettingsViewState next = state();
    next.statsEnabled = enabled;
    setState(next);
}

const ControllerProvider<SettingsController> settingsControllerProvider("settingsControllerProvider", [](Ref) {
    return std::make_shared<SettingsController>();
});

namespace {
const PerAccountRegistration settingsControllerReset(PerAccountRank::settingsController, settingsControllerProvider);
} // namespace

} // namespace cf
