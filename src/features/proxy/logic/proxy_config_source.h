#pragma once

#include <functional>
#include <memory>

#include "native/generated/core_types.h"
#include "platform/state/async_value.h"

class QObject;

namespace cf {

class ProviderContainer;
class ProxyConfigService;

// The stored proxy setting as the proxy's widgets and the login form reach
// it: the service the form talks through, a read again after a change, and
// following the setting. A screen that offers the proxy form is handed one
// by its page; it never reads the container itself.
class ProxyConfigSource {
public:
    virtual ~ProxyConfigSource() = default;

    virtual std::shared_ptr<const ProxyConfigService> service() const = 0;
    // Every screen that follows the setting reads it again.
    virtual void reload() const = 0;
    // Fetches the setting; `listener` hears it at once and at every change
    // for as long as `context` lives.
    virtual void follow(QObject* context, std::function<void(const AsyncValue<ProxyConfig>&)> listener) const = 0;

protected:
    ProxyConfigSource() = default;
    ProxyConfigSource(const ProxyConfigSource&) = default;
    ProxyConfigSource& operator=(const ProxyConfigSource&) = default;
};

// The setting of the container's core; the container outlives every screen.
std::shared_ptr<const ProxyConfigSource> composeProxyConfigSource(ProviderContainer& container);

} // namespace cf
