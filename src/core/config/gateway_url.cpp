/*
 * Gives the gateway base address, from the environment or else from the build.
 */
#include "core/config/gateway_url.h"

#include <QtGlobal>

#ifndef CF_DEFAULT_GATEWAY_URL
#error "CF_DEFAULT_GATEWAY_URL is set by the build"
#endif

namespace cf {

QString defaultGatewayUrl()
{
    return QStringLiteral(CF_DEFAULT_GATEWAY_URL);
}

QString gatewayUrl()
{
    // A CF_GATEWAY_URL that is set but empty is returned as empty.
    if (qEnvironmentVariableIsSet("CF_GATEWAY_URL"))
        return qEnvironmentVariable("CF_GATEWAY_URL");
    return defaultGatewayUrl();
}

} // namespace cf
