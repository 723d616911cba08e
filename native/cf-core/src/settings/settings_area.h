/*
 * Routes the settings requests to handlers that live in two source files. Every handler reaches
 * the account database through the one CoreContext reference, fetching it on each call. The class
 * keeps no other state.
 */
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cfcore/generated/core_ops.h"
#include "common/core_context.h"

namespace cfcore {

// The open account's key-value store, work terms, cloud and statistics
// switches (settings_handlers.cpp) and network proxy (proxy_handlers.cpp).
class SettingsArea final : public SettingsHandlers {
public:
    // Only a reference is kept, so the context must outlive the area.
    explicit SettingsArea(CoreContext& context) : m_context(context) {}

    void configGet(Call<std::optional<std::string>> call, ConfigGetArgs args) override;
    void configSet(Call<void> call, ConfigSetArgs args) override;
    void getWorkBackground(Call<std::optional<std::vector<std::string>>> call, GetWorkBackgroundArgs args) override;
    void setWorkBackground(Call<void> call, SetWorkBackgroundArgs args) override;
    void cloudFeaturesEnabled(Call<bool> call, CloudFeaturesEnabledArgs args) override;
    void setCloudFeaturesEnabled(Call<void> call, SetCloudFeaturesEnabledArgs args) override;
    void statsEnabled(Call<bool> call, StatsEnabledArgs args) override;
    void setStatsEnabled(Call<void> call, SetStatsEnabledArgs args) override;

    void proxyConfigGet(Call<cfcore::ProxyConfig> call, ProxyConfigGetArgs args) override;
    void proxyConfigSet(Call<void> call, ProxyConfigSetArgs args) override;
    void proxyTestConnection(Call<cfcore::ProxyProbeResult> call, ProxyTestConnectionArgs args) override;

private:
    CoreContext& m_context;
};

} // namespace cfcore
