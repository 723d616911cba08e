#pragma once

#include <QString>

namespace cf {

// The built-in https base address of the cloud gateway (a build setting,
// CF_DEFAULT_GATEWAY_URL), ending in "/api/v1".
QString defaultGatewayUrl();

// CF_GATEWAY_URL when it is set, even to an empty value; otherwise the
// built-in address.
QString gatewayUrl();

} // namespace cf
