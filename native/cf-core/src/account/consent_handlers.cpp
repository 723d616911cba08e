// The consent to processing sensitive personal information, kept with the
// account's settings.

#include "account/account_area.h"

#include <cstdint>

#include "common/core_error.h"
#include "common/text_limits.h"
#include "settings/settings_store.h"

namespace cfcore {

namespace {

constexpr char kConsentVersionKey[] = "core.sensitive_consent_version";
constexpr char kConsentAtKey[] = "core.sensitive_consent_at_ms";

} // namespace

void AccountArea::sensitiveConsentVersion(Call<std::optional<std::string>> call, SensitiveConsentVersionArgs)
{
    answerOrFail(call, [&](auto& c) { c.ok(readSetting(m_context.database(), kConsentVersionKey)); });
}

void AccountArea::giveSensitiveConsent(Call<void> call, GiveSensitiveConsentArgs args)
{
    if (args.version.empty()) {
        call.error(CoreErrorCode::badRequest, "the consent version is empty");
        return;
    }
    // Stored as a setting, and held to a setting's length.
    if (utf8CodePoints(args.version) > kMaxSettingValueCodePoints) {
        call.error(CoreErrorCode::contentTooLong, "同意的版本号过长");
        return;
    }
    answerOrFail(call, [&](auto& c) {
        const std::int64_t now = m_context.nowMs();
        const Database& db = m_context.database();
        writeSetting(db, kConsentVersionKey, args.version);
        writeSetting(db, kConsentAtKey, std::to_string(now));
        c.ok();
    });
}

} // namespace cfcore
