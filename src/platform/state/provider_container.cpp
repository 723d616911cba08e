#include "platform/state/provider_container.h"

namespace cf {

ProviderContainer::ProviderContainer(std::unique_ptr<Clock> clock)
    : m_core(std::make_shared<detail::ContainerCore>(clock ? std::move(clock) : makeEventLoopClock()))
{
}

ProviderContainer::~ProviderContainer() = default;

ProviderContainer& ProviderContainer::process()
{
    // Lives until the process ends: the exit routine ends it without
    // unwinding, and nothing may outlive the state it holds.
    static ProviderContainer* container = new ProviderContainer;
    return *container;
}

Ref ProviderContainer::ref() const
{
    return Ref(m_core, {}, 0, true);
}

} // namespace cf
