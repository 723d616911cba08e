#pragma once

#include <memory>

#include <qcoro/qcorotask.h>

#include "core/errors/result.h"
#include "native/generated/core_types.h"
#include "native/generated/settings_port.h"
#include "platform/state/providers.h"

namespace cf {

// The core's two flags of the settings page and its proxy configuration, as
// Result values. Each failure is logged once under "core_settings"; what the
// user is told is the caller's business.
class SettingsService final {
public:
    explicit SettingsService(std::shared_ptr<const SettingsPort> port);

    QCoro::Task<Result<bool>> cloudFeaturesEnabled() const;
    QCoro::Task<Result<void>> setCloudFeaturesEnabled(bool enabled) const;
    QCoro::Task<Result<bool>> statsEnabled() const;
    QCoro::Task<Result<void>> setStatsEnabled(bool enabled) const;
    QCoro::Task<Result<ProxyConfig>> proxyConfig() const;

private:
    std::shared_ptr<const SettingsPort> m_port;
};

extern const Provider<std::shared_ptr<const SettingsService>> settingsServiceProvider;

} // namespace cf
