#pragma once

#include <string>

#include "cfcore/generated/core_ops.h"
#include "common/core_context.h"

namespace cfcore {

// Usage statistics, kept in the account database while they are switched
// on; nothing is sent anywhere.
class TelemetryArea final : public TelemetryHandlers {
public:
    explicit TelemetryArea(CoreContext& context) : m_context(context) {}

    void telemetryRecord(Call<void> call, TelemetryRecordArgs args) override;
    void telemetryFlush(Call<void> call, TelemetryFlushArgs args) override;
    void telemetryResetAnonId(Call<void> call, TelemetryResetAnonIdArgs args) override;
    void telemetrySetAppVersion(Call<void> call, TelemetrySetAppVersionArgs args) override;

private:
    CoreContext& m_context;
    std::string m_appVersion;
};

} // namespace cfcore
