// The key-value store, the work terms and the cloud and statistics switches
// of the open account.

#include "settings/settings_area.h"

#include "common/core_error.h"
#include "common/text_limits.h"

#include "settings/settings_store.h"

namespace cfcore {

namespace {

// A core key, so clients cannot reach it through configGet. It holds the terms in encodeTextList
// form.
constexpr char kWorkBackgroundKey[] = "core.work_background";

// Answers the call with badRequest and returns true, so the caller returns at once and the call is
// never answered twice.
template <typename R>
bool refuseCoreKey(Call<R>& call, const std::string& key)
{
    if (!isCoreKey(key))
        return false;
    call.error(CoreErrorCode::badRequest, "the key " + key + " is reserved");
    return true;
}

} // namespace

void SettingsArea::configGet(Call<std::optional<std::string>> call, ConfigGetArgs args)
{
    if (refuseCoreKey(call, args.key))
        return;
    // A key that was never set answers an empty optional, not an error.
    answerOrFail(call, [&](auto& c) { c.ok(readSetting(m_context.database(), args.key)); });
}

void SettingsArea::configSet(Call<void> call, ConfigSetArgs args)
{
    if (refuseCoreKey(call, args.key))
        return;
    answerOrFail(call, [&](auto& c) {
        // The key and value are checked before the write, so a value over the limits is not
        // stored.
        requireSettingWithinLimits(args.key, args.value);
        writeSetting(m_context.database(), args.key, args.value);
        c.ok();
    });
}

void SettingsArea::getWorkBackground(Call<std::optional<std::vector<std::string>>> call, GetWorkBackgroundArgs)
{
    answerOrFail(call, [&](auto& c) {
        const std::optional<std::string> stored = readSetting(m_context.database(), kWorkBackgroundKey);
        // A value that was never set answers an empty optional. This differs from a stored empty
        // list: encodeTextList of no terms is "", which decodes to an empty vector.
        if (!stored) {
            c.ok(std::optional<std::vector<std::string>>());
            return;
        }
        std::optional<std::vector<std::string>> terms = decodeTextList(*stored);
        // Stored text that does not parse as a text list is reported as internalError rather than
        // dropped.
        if (!terms) {
            c.error(CoreErrorCode::internalError, "the stored work terms are damaged");
            return;
        }
        c.ok(terms);
    });
}

void SettingsArea::setWorkBackground(Call<void> call, SetWorkBackgroundArgs args)
{
    answerOrFail(call, [&](auto& c) {
        requireWorkTermsWithinLimits(args.terms);
        writeSetting(m_context.database(), kWorkBackgroundKey, encodeTextList(args.terms));
        c.ok();
    });
}

void SettingsArea::cloudFeaturesEnabled(Call<bool> call, CloudFeaturesEnabledArgs)
{
    // An unset switch reads as its default, which is on for the cloud features and off for
    // statistics.
    answerOrFail(call, [&](auto& c) { c.ok(readSwitch(m_context.database(), kCloudFeaturesKey)); });
}

void SettingsArea::setCloudFeaturesEnabled(Call<void> call, SetCloudFeaturesEnabledArgs args)
{
    answerOrFail(call, [&](auto& c) {
        writeSwitch(m_context.database(), kCloudFeaturesKey, args.enabled);
        c.ok();
    });
}

void SettingsArea::statsEnabled(Call<bool> call, StatsEnabledArgs)
{
    answerOrFail(call, [&](auto& c) { c.ok(readSwitch(m_context.database(), kStatsEnabledKey)); });
}

void SettingsArea::setStatsEnabled(Call<void> call, SetStatsEnabledArgs args)
{
    answerOrFail(call, [&](auto& c) {
        writeSwitch(m_context.database(), kStatsEnabledKey, args.enabled);
        c.ok();
    });
}

} // namespace cfcore
