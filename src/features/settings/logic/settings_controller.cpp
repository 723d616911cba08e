#include "features/settings/logic/settings_controller.h"

#include <algorithm>
#include <memory>

#include <QHashFunctions>

#include "core/config/config_keys.h"
#include "core/providers/per_account_providers.h"

namespace cf {

namespace {

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

std::optional<int> parsedMinutes(const std::optional<QString>& stored)
{
    if (!stored)
        return std::nullopt;
    bool ok = false;
    const int minutes = stored->toInt(&ok);
    if (!ok)
        return std::nullopt;
    return minutes;
}

} // namespace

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
    static const QList<AsrLanguage> languages{AsrLanguage::zhEn, AsrLanguage::zh, AsrLanguage::en,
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
    if (!text)
        return AsrLanguage::zhEn;
    const QList<AsrLanguage>& languages = allAsrLanguages();
    const auto found = std::find_if(languages.begin(), languages.end(),
                                    [&](AsrLanguage language) { return asrLanguageConfigValue(language) == *text; });
    return found == languages.end() ? AsrLanguage::zhEn : *found;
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
                      state.recordingEnabled, state.autoPauseEnabled, state.autoPauseMinutes,
                      state.pauseTimeoutMinutes, static_cast<int>(state.closeBehavior),
                      static_cast<int>(state.asrLanguage), state.cloudFeaturesEnabled, state.statsEnabled);
}

const QList<QString>& storedSettingKeys()
{
    static const QList<QString> keys{
        QString::fromLatin1(config_keys::noteStyle),           QString::fromLatin1(config_keys::recordingEnabled),
        QString::fromLatin1(config_keys::autoPauseEnabled),    QString::fromLatin1(config_keys::autoPauseMinutes),
        QString::fromLatin1(config_keys::pauseTimeoutMinutes), QString::fromLatin1(config_keys::closeBehavior),
        QString::fromLatin1(config_keys::asrLanguage),
    };
    return keys;
}

QString storedSettingText(const SettingsViewState& state, QStringView key)
{
    if (key == QLatin1String(config_keys::noteStyle))
        return storedText(state.noteStyle);
    if (key == QLatin1String(config_keys::recordingEnabled))
        return boolText(state.recordingEnabled);
    if (key == QLatin1String(config_keys::autoPauseEnabled))
        return boolText(state.autoPauseEnabled);
    if (key == QLatin1String(config_keys::autoPauseMinutes))
        return QString::number(state.autoPauseMinutes);
    if (key == QLatin1String(config_keys::pauseTimeoutMinutes))
        return QString::number(state.pauseTimeoutMinutes);
    if (key == QLatin1String(config_keys::closeBehavior))
        return storedText(state.closeBehavior);
    if (key == QLatin1String(config_keys::asrLanguage))
        return asrLanguageConfigValue(state.asrLanguage);
    return {};
}

void applyStoredSetting(SettingsController& controller, QStringView key, const std::optional<QString>& stored)
{
    if (key == QLatin1String(config_keys::noteStyle)) {
        if (stored == QStringLiteral("detailed"))
            controller.setNoteStyle(NoteStyle::detailed);
        return;
    }
    if (key == QLatin1String(config_keys::recordingEnabled)) {
        controller.setRecordingEnabled(stored == QStringLiteral("true"));
        return;
    }
    if (key == QLatin1String(config_keys::autoPauseEnabled)) {
        controller.setAutoPauseEnabled(stored != QStringLiteral("false"));
        return;
    }
    if (key == QLatin1String(config_keys::autoPauseMinutes)) {
        if (const std::optional<int> minutes = parsedMinutes(stored))
            controller.setAutoPauseMinutes(*minutes);
        return;
    }
    if (key == QLatin1String(config_keys::pauseTimeoutMinutes)) {
        if (const std::optional<int> minutes = parsedMinutes(stored))
            controller.setPauseTimeoutMinutes(*minutes);
        return;
    }
    if (key == QLatin1String(config_keys::closeBehavior)) {
        if (stored)
            controller.setCloseBehavior(closeBehaviorFromStored(stored));
        return;
    }
    if (key == QLatin1String(config_keys::asrLanguage))
        controller.setAsrLanguage(asrLanguageFromConfig(stored));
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

const ControllerProvider<SettingsController> settingsControllerProvider(
    "settingsControllerProvider", [](Ref) { return std::make_shared<SettingsController>(); });

namespace {
const PerAccountRegistration settingsControllerReset(PerAccountRank::settingsController, settingsControllerProvider);
} // namespace

} // namespace cf
