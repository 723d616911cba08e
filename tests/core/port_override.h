#pragma once

#include <memory>
#include <utility>

#include "core/providers/core_providers.h"
#include "native/generated/confera_api_port.h"
#include "platform/state/provider_container.h"

namespace cf::test {

// Everything in the container that reads the core's port talks to `port`
// (a scripted mock, as a rule).
inline void usePort(ProviderContainer& container, std::shared_ptr<const ConferaApiPort> port)
{
    container.overrideWith(apiPortProvider,
                           [port = std::move(port)](Ref) -> std::shared_ptr<const ConferaApiPort> { return port; });
}

} // namespace cf::test
