// The key-value store, the work terms and the cloud and statistics switches
// of the open account.

#include "settings/settings_area.h"

#include "common/core_error.h"
#include "common/text_limits.h"

#include "settings/settings_store.h"

namespace cfcore {

namespace {

constexpr char kWorkBackgroundKey[] = "core.work_background";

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
    try {
        call.ok(readSetting(m_context.database(), args.key));
    } catch (const DatabaseError& e) {
        call.error(CoreErrorCode::internalError, e.what());
    }
}

void SettingsArea::configSet(Call<void> call, ConfigSetArgs args)
{
    if (refuseCoreKey(call, args.key))
        return;
    try {
        requireSettingWithinLimits(args.key, args.value);
        writeSetting(m_context.database(), args.key, args.value);
        call.ok();
    } catch (const CoreError& e) {
        call.error(e.code(), e.what());
    } catch (const DatabaseError& e) {
        call.error(CoreErrorCode::internalError, e.what());
    }
}

void SettingsArea::getWorkBackground(Call<std::optional<std::vector<std::string>>> call, GetWorkBackgroundArgs)
{
    try {
        const std::optional<std::string> stored = readSetting(m_context.database(), kWorkBackgroundKey);
        if (!stored) {
            call.ok(std::optional<std::vector<std::string>>());
            return;
        }
        std::optional<std::vector<std::string>> terms = decodeTextList(*stored);
        if (!terms) {
            call.error(CoreErrorCode::internalError, "the stored work terms are damaged");
            return;
        }
        call.ok(terms);
    } catch (const DatabaseError& e) {
        call.error(CoreErrorCode::internalError, e.what());
    }
}

void SettingsArea::setWorkBackground(Call<void> call, SetWorkBackgroundArgs args)
{
    try {
        requireWorkTermsWithinLimits(args.terms);
        writeSetting(m_context.database(), kWorkBackgroundKey, encodeTextList(args.terms));
        call.ok();
    } catch (const CoreError& e) {
        call.error(e.code(), e.what());
    } catch (const DatabaseError& e) {
        call.error(CoreErrorCode::internalError, e.what());
    }
}

void SettingsArea::cloudFeaturesEnabled(Call<bool> call, CloudFeaturesEnabledArgs)
{
    try {
        call.ok(readSwitch(m_context.database(), kCloudFeaturesKey));
    } catch (const DatabaseError& e) {
        call.error(CoreErrorCode::internalError, e.what());
    }
}

void SettingsArea::setCloudFeaturesEnabled(Call<void> call, SetCloudFeaturesEnabledArgs args)
{
    try {
        writeSwitch(m_context.database(), kCloudFeaturesKey, args.enabled);
        call.ok();
    } catch (const DatabaseError& e) {
        call.error(CoreErrorCode::internalError, e.what());
    }
}

void SettingsArea::statsEnabled(Call<bool> call, StatsEnabledArgs)
{
    try {
        call.ok(readSwitch(m_context.database(), kStatsEnabledKey));
    } catch (const DatabaseError& e) {
        call.error(CoreErrorCode::internalError, e.what());
    }
}

void SettingsArea::setStatsEnabled(Call<void> call, SetStatsEnabledArgs args)
{
    try {
        writeSwitch(m_context.database(), kStatsEnabledKey, args.enabled);
        call.ok();
    } catch (const DatabaseError& e) {
        call.error(CoreErrorCode::internalError, e.what());
    }
}

} // namespace cfcore
