/*
 * Implements ProxyConfigSource over a ProviderContainer held by reference, so the container must
 * outlive every source. Each method forwards to the container: service() reads the provider at
 * call time, reload() invalidates proxyConfigProvider, and follow() listens to it.
 */
#include "features/proxy/logic/proxy_config_source.h"

#include <utility>

#include "core/providers/core_providers.h"
#include "features/proxy/logic/proxy_config_service.h"
#include "platform/state/provider_container.h"

namespace cf {

namespace {

class ContainerProxyConfigSource final : public ProxyConfigSource {
public:
    explicit ContainerProxyConfigSource(ProviderContainer& container)
        : m_container(container)
    {
    }

    // Read at each call: the service of the core open at that moment.
    std::shared_ptr<const ProxyConfigService> service() const override
    {
        return m_container.read(proxyConfigServiceProvider);
    }

    // Invalidating the provider makes it fetch the setting again, and every follower hears the new
    // value.
    void reload() const override { m_container.invalidate(proxyConfigProvider); }

    void follow(QObject* context, std::function<void(const AsyncValue<ProxyConfig>&)> listener) const override
    {
        // The final true makes the listener hear the current value at once as well as each change.
        // The wrapper drops the first argument and passes on only the new value.
        m_container.listen(
            proxyConfigProvider, context,
            ProviderListener<AsyncValue<ProxyConfig>>(
                [listener = std::move(listener)](const auto&, const AsyncValue<ProxyConfig>& next) { listener(next); }),
            true);
    }

private:
    ProviderContainer& m_container;
};

} // namespace

std::shared_ptr<const ProxyConfigSource> composeProxyConfigSource(ProviderContainer& container)
{
    return std::make_shared<ContainerProxyConfigSource>(container);
}

} // namespace cf
