// Start-up: error hooks first, then the native core, then the window, then
// the user interface inside the guarded zone, with the close-and-tray host
// around the application root and one provider container for the process.

#include <exception>

#include "app/startup/app_launch.h"
#include "app/startup/error_hooks.h"
#include "app/startup/fontconfig_preload.h"

int main(int argc, char** argv)
{
    try {
        const cf::FontconfigPreload fontconfig;
        cf::ConferaApplication app(argc, argv);
        return cf::launchConfera(app);
    } catch (...) {
        cf::logUncaught(cf::CrashSource::platformError, std::current_exception());
        return 1;
    }
}
