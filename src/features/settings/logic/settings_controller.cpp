/*
 * Maps the seven stored preferences onto SettingsViewState through one compile-time table,
 * kStoredFields, and runs every key-based operation from it: listing keys, formatting, applying
 * read text, reading from preferences and following writes. Each table entry pairs a Setting with
 * its member pointer, a rule for missing or unparsable text, and an optional clamp.
 * SettingsController holds the state. Its set() finds the entry for a setting and clamps before
 * replacing the member, so loaded values, page choices and write listeners all pass through the
 * same bounds. Reading is sequential, in table order, and collects key/result pairs for
 * applyStoredSetting.
 */
#include "features/settings/logic/settings_controller.h"

#include <algorithm>
#include <tuple>
#include <type_traits>
#include <utility>

#include <QHashFunctions>

#include "core/config/preferences_service.h"
#include "core/config/settings.h"
#include "core/format/value_text.h"
#include "core/providers/core_providers.h"
#include "core/providers/per_account_providers.h"

namespace cf {

namespace {

// How a stored text that is missing or does not parse is read.
enum class ReadRule {
    // The setting's default.
    orDefault,
    // The value held so far.
    orKept,
    // The value held so far when none is stored, else the default.
    orDefaultWhenStored,
    // Only a stored value other than the default changes the one held.
    awayFromDefault,
};

// One of the seven stored preferences: its setting, its field in the view
// state, how it is read and the range it is held to.
template <typename T>
struct StoredField {
    const Setting<T>* setting;
    T SettingsViewState::*field;
    ReadRule rule;
    // Used by SettingsController::set, not by apply; when null, the value is taken as it is.
    T (*bound)(T) = nullptr;

    // Turns stored text into at most one set() call. `stored` is empty when nothing is stored, and
    // `parsed` is empty both for missing text and for text that does not parse.
    void apply(SettingsController& controller, const std::optional<QString>& stored) const
    {
        const std::optional<T> parsed = stored ? setting->parse(*stored) : std::nullopt;
        switch (rule) {
        case ReadRule::orDefault:
            // This is the only rule that always calls set, so a missing entry overwrites whatever
            // is held with what valueOf yields.
            controller.set(*setting, setting->valueOf(stored));
            return;
        case ReadRule::orKept:
            if (parsed)
                controller.set(*setting, *parsed);
            return;
        case ReadRule::orDefaultWhenStored:
            // Nothing stored leaves the held value alone; stored text goes through valueOf whether
            // it parses or not.
            if (stored)
                controller.set(*setting, setting->valueOf(stored));
            return;
        case ReadRule::awayFromDefault:
            // A stored value equal to the default never replaces the held value. If the held value
            // was moved off the default before loading, a stored default keeps it.
            if (parsed && *parsed != setting->defaultValue)
                controller.set(*setting, *parsed);
            return;
        }
    }
};

// For example, 3 becomes 5, 200 becomes 120, and 45 stays.
int autoPauseBound(int minutes)
{
    return std::clamp(minutes, kAutoPauseMinutesMin, kAutoPauseMinutesMax);
}

// For example, 10 becomes 30, 300 becomes 240, and 60 stays.
int pauseTimeoutBound(int minutes)
{
    return std::clamp(minutes, kPauseTimeoutMinutesMin, kPauseTimeoutMinutesMax);
}

// In the order of storedSettingKeys().
constexpr std::tuple kStoredFields{
    StoredField<NoteStyle>{&settings::noteStyle, &SettingsViewState::noteStyle, ReadRule::awayFromDefault},
    StoredField<bool>{&settings::recordingEnabled, &SettingsViewState::recordingEnabled, ReadRule::orDefault},
    StoredField<bool>{&settings::autoPauseEnabled, &SettingsViewState::autoPauseEnabled, ReadRule::orDefault},
    StoredField<int>{&settings::autoPauseMinutes, &SettingsViewState::autoPauseMinutes, ReadRule::orKept,
                     autoPauseBound},
    StoredField<int>{&settings::pauseTimeoutMinutes, &SettingsViewState::pauseTimeoutMinutes, ReadRule::orKept,
                     pauseTimeoutBound},
    StoredField<CloseBehavior>{&settings::closeBehavior, &SettingsViewState::closeBehavior,
                               ReadRule::orDefaultWhenStored},
    StoredField<AsrLanguage>{&settings::asrLanguage, &SettingsViewState::asrLanguage, ReadRule::orDefault},
};

template <typename Visit>
void forEachStoredField(Visit&& visit)
{
    // The comma fold visits the fields in tuple order, so every walk over the table follows
    // storedSettingKeys().
    std::apply([&visit](const auto&... field) { (visit(field), ...); }, kStoredFields);
}

// The entry of `setting` among the stored fields, none for another setting.
template <typename T>
const StoredField<T>* storedFieldOf(const Setting<T>& setting)
{
    // Only entries whose type is StoredField<T> are compared. The match is by address, so a copy
    // of a Setting is never found, only the object the table points at.
    const StoredField<T>* found = nullptr;
    forEachStoredField([&](const auto& field) {
        if constexpr (std::is_same_v<std::decay_t<decltype(field)>, StoredField<T>>) {
            if (field.setting == &setting)
                found = &field;
        }
    });
    return found;
}

template <typename T>
QCoro::Task<void> readInto(const PreferencesService& preferences, const Setting<T>& setting, StoredSettings& into)
{
    // A failed read is kept as its Result in the list rather than ending the walk, so the later
    // keys are still read.
    Result<std::optional<QString>> value = co_await preferences.readStored(setting);
    into.push_back({setting.keyText(), std::move(value)});
}

// The stored fields from the `index`th on, in the order of
// storedSettingKeys(), one after the other.
template <std::size_t index = 0>
QCoro::Task<void> readStoredFields(const PreferencesService& preferences, StoredSettings& into)
{
    // The recursion ends at the tuple size. Each level finishes its read before starting the next,
    // so the entries land in table order.
    if constexpr (index < std::tuple_size_v<decltype(kStoredFields)>) {
        // Named before the co_await: see src/platform/async/README.md.
        QCoro::Task<void> reading = readInto(preferences, *std::get<index>(kStoredFields).setting, into);
        co_await reading;
        QCoro::Task<void> rest = readStoredFields<index + 1>(preferences, into);
        co_await rest;
    }
    co_return;
}

} // namespace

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
    // Built once from the table on the first call; later calls return the same static list.
    static const QList<QString> keys = [] {
        QList<QString> all;
        forEachStoredField([&all](const auto& field) { all.push_back(field.setting->keyText()); });
        return all;
    }();
    return keys;
}

QString storedSettingText(const SettingsViewState& state, QStringView key)
{
    QString text;
    // The walk does not stop at a match; a key that matches no entry leaves `text` empty.
    forEachStoredField([&](const auto& field) {
        if (key == QLatin1String(field.setting->key))
            text = field.setting->format(state.*field.field);
    });
    return text;
}

void applyStoredSetting(SettingsController& controller, QStringView key, const std::optional<QString>& stored)
{
    // The key is compared with each entry's raw key, and only a match calls apply; other keys
    // change nothing.
    forEachStoredField([&](const auto& field) {
        if (key == QLatin1String(field.setting->key))
            field.apply(controller, stored);
    });
}

template <typename T>
std::optional<T> storedSettingValue(const SettingsViewState& state, const Setting<T>& setting)
{
    // Settings outside the table yield none, which persist uses to write nothing.
    if (const StoredField<T>* field = storedFieldOf(setting))
        return state.*field->field;
    return std::nullopt;
}

// Explicit instantiations for the five value types in the table. Using another type from another
// file would fail to link.
template std::optional<NoteStyle> storedSettingValue(const SettingsViewState&, const Setting<NoteStyle>&);
template std::optional<bool> storedSettingValue(const SettingsViewState&, const Setting<bool>&);
template std::optional<int> storedSettingValue(const SettingsViewState&, const Setting<int>&);
template std::optional<CloseBehavior> storedSettingValue(const SettingsViewState&, const Setting<CloseBehavior>&);
template std::optional<AsrLanguage> storedSettingValue(const SettingsViewState&, const Setting<AsrLanguage>&);

QCoro::Task<StoredSettings> readStoredSettings(std::shared_ptr<const PreferencesService> preferences)
{
    StoredSettings stored;
    // Named before the co_await: see src/platform/async/README.md.
    QCoro::Task<void> reading = readStoredFields(*preferences, stored);
    co_await reading;
    co_return stored;
}

// Starts from the defaults; stored values arrive only through set, from the page's load or from
// followed writes.
SettingsController::SettingsController()
    : StateController<SettingsViewState>(kDefaultSettingsViewState)
{
}

SettingsController::~SettingsController() = default;

template <typename T>
void SettingsController::update(T SettingsViewState::*field, T value)
{
    // Replaces one member on a copy of the current state and hands the whole copy to setState.
    SettingsViewState next = state();
    next.*field = std::move(value);
    setState(next);
}

template <typename T>
void SettingsController::set(const Setting<T>& setting, T value)
{
    // The clamp runs here, so set(autoPauseMinutes, 200) holds 120. A setting with no table entry
    // is ignored.
    if (const StoredField<T>* field = storedFieldOf(setting))
        update(field->field, field->bound ? field->bound(value) : value);
}

template void SettingsController::set(const Setting<NoteStyle>&, NoteStyle);
template void SettingsController::set(const Setting<bool>&, bool);
template void SettingsController::set(const Setting<int>&, int);
template void SettingsController::set(const Setting<CloseBehavior>&, CloseBehavior);
template void SettingsController::set(const Setting<AsrLanguage>&, AsrLanguage);

void SettingsController::toggleRecordingEnabled()
{
    set(settings::recordingEnabled, !state().recordingEnabled);
}

void SettingsController::setCloudFeaturesEnabled(bool enabled)
{
    // The core flags have no table entry, so they bypass set and its bounds and change the member
    // directly.
    update(&SettingsViewState::cloudFeaturesEnabled, enabled);
}

void SettingsController::setStatsEnabled(bool enabled)
{
    update(&SettingsViewState::statsEnabled, enabled);
}

void SettingsController::followWrites(const PreferencesService& preferences)
{
    // One listener per table entry, with T deduced from each StoredField. The captured `setting`
    // is a static settings object, so the reference outlives every listener. Each written value
    // re-enters set and is clamped like any other.
    forEachStoredField([&]<typename T>(const StoredField<T>& field) {
        const Setting<T>& setting = *field.setting;
        preferences.listen<T>(setting, this, [this, &setting](const T& value) { set(setting, value); });
    });
}

const ControllerProvider<SettingsController> settingsControllerProvider("settingsControllerProvider", [](Ref ref) {
    // The controller is hooked to preference writes before anyone receives it, so no write after
    // creation is missed.
    auto controller = std::make_shared<SettingsController>();
    controller->followWrites(*ref.read(preferencesServiceProvider));
    return controller;
});

namespace {
// Ties the provider to per-account reset at the settings controller's rank.
const PerAccountRegistration settingsControllerReset(PerAccountRank::settingsController, settingsControllerProvider);
} // namespace

} // namespace cf
