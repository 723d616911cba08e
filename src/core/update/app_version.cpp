/*
 * Hands out the build-time CF_APP_VERSION text.
 */
#include "core/update/app_version.h"

namespace cf {

const char* appVersion()
{
    return CF_APP_VERSION;
}

} // namespace cf
