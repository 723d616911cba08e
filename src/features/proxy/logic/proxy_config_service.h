#pragma once

#include <memory>

#include <qcoro/qcorotask.h>

#include "core/errors/result.h"
#include "native/generated/core_types.h"
#include "native/generated/settings_port.h"
#include "platform/state/providers.h"

namespace cf {

// The core's three proxy operations as Result values. Each failure is
// logged once under "settings.network" with the panel's own warning text;
// a core error arrives as the application error made from it, so the
// panel can tell a refused configuration from any other failure.
class ProxyConfigService final {
public:
    explicit ProxyConfigService(std::shared_ptr<const SettingsPort> port);

    QCoro::Task<Result<ProxyConfig>> load() const;
    QCoro::Task<Result<ProxyProbeResult>> testConnection(const ProxyConfig& draft) const;
    QCoro::Task<Result<void>> save(const ProxyConfig& draft) const;

private:
    std::shared_ptr<const SettingsPort> m_port;
};

extern const Provider<std::shared_ptr<const ProxyConfigService>> proxyConfigServiceProvider;

} // namespace cf
