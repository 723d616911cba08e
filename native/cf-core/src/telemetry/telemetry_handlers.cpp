// Usage statistics. There is no network: events are kept in the account
// database, and only while the user has switched statistics on.

#include "telemetry/telemetry_area.h"

#include <vector>

#include "common/core_error.h"
#include "common/text_limits.h"
#include "common/uuid.h"
#include "settings/settings_store.h"

namespace cfcore {

namespace {

constexpr char kAnonIdKey[] = "core.telemetry_anon_id";

// The id is made on first use and stored as a setting, so later events carry the same id until
// telemetryResetAnonId writes a new one.
std::string anonId(const Database& db)
{
    if (std::optional<std::string> stored = readSetting(db, kAnonIdKey))
        return *stored;
    std::string fresh = newUuidV4();
    writeSetting(db, kAnonIdKey, fresh);
    return fresh;
}

// Dimensions are flattened as key, value, key, value: [{screen, home}, {mode, live}] becomes
// [screen, home, mode, live] for encodeTextList.
std::string encodeDims(const std::vector<StatDim>& dims)
{
    std::vector<std::string> flat;
    flat.reserve(dims.size() * 2);
    for (const StatDim& dim : dims) {
        flat.push_back(dim.key);
        flat.push_back(dim.value);
    }
    return encodeTextList(flat);
}

} // namespace

void TelemetryArea::telemetryRecord(Call<void> call, TelemetryRecordArgs args)
{
    answerOrFail(call, [&](auto& c) {
        // Limits are checked before the switch is read, so an oversized event fails even with
        // statistics off. With statistics off nothing is written and no id is made.
        requireUsageEventWithinLimits(args.event, args.dims);
        const Database& db = m_context.database();
        if (readSwitch(db, kStatsEnabledKey)) {
            Statement st(db,
                         "INSERT INTO telemetry_events (recorded_at_ms, event, dims, count, app_version, anon_id) "
                         "VALUES (?1, ?2, ?3, ?4, ?5, ?6);");
            // The app version is empty until telemetrySetAppVersion has run.
            st.bind(1, m_context.nowMs())
                .bind(2, args.event)
                .bind(3, encodeDims(args.dims))
                .bind(4, static_cast<std::int64_t>(args.count))
                .bind(5, m_appVersion)
                .bind(6, anonId(db));
            st.run();
        }
        c.ok();
    });
}

void TelemetryArea::telemetryFlush(Call<void> call, TelemetryFlushArgs)
{
    // Nothing leaves this computer: the events stay where they are.
    call.ok();
}

void TelemetryArea::telemetryResetAnonId(Call<void> call, TelemetryResetAnonIdArgs)
{
    answerOrFail(call, [&](auto& c) {
        // Only events recorded afterwards carry the new id; stored events keep the old one.
        writeSetting(m_context.database(), kAnonIdKey, newUuidV4());
        c.ok();
    });
}

void TelemetryArea::telemetrySetAppVersion(Call<void> call, TelemetrySetAppVersionArgs args)
{
    // Stored with every event that follows.
    if (utf8CodePoints(args.version) > kMaxSettingValueCodePoints)
        return call.error(CoreErrorCode::contentTooLong, "应用版本号过长");
    // Reached only within the limit. A longer version is refused, and the previous one stays in
    // use.
    m_appVersion = args.version;
    call.ok();
}

} // namespace cfcore
