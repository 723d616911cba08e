#include "app/startup/fontconfig_preload.h"

#include <system_error>

#include <fontconfig/fontconfig.h>

namespace cf {

FontconfigPreload::FontconfigPreload()
{
    // Without a thread Qt loads the configuration itself when it first needs it.
    try {
        m_worker = std::thread([] { FcInit(); });
    } catch (const std::system_error&) {
    }
}

FontconfigPreload::~FontconfigPreload()
{
    if (m_worker.joinable())
        m_worker.join();
}

} // namespace cf
