// Start-up: the command line is answered before anything else ("--version",
// "--help" and an unknown option need no display), and a display that cannot
// be opened is said before the toolkit would abort on it; then error hooks, the
// native core, the window, and the user interface inside the guarded zone,
// with the close-and-tray host around the application root and one provider
// container for the process.

#include <cstdio>
#include <exception>

#include "app/startup/app_launch.h"
#include "app/startup/command_line.h"
#include "app/startup/display_check.h"
#include "app/startup/error_hooks.h"
#include "app/startup/fontconfig_preload.h"

int main(int argc, char** argv)
{
    if (const auto answered = cf::answerCommandLine(argc, argv, stdout, stderr))
        return *answered;
    if (const auto unreachable = cf::unreachableDisplay(argc, argv)) {
        std::fprintf(stderr, "%s\n", unreachable->c_str());
        return 1;
    }
    try {
        const cf::FontconfigPreload fontconfig;
        cf::WindowSystemFailureExit windowSystemFailure;
        cf::ConferaApplication app(argc, argv);
        windowSystemFailure.dismiss();
        return cf::launchConfera(app);
    } catch (...) {
        cf::logUncaught(cf::CrashSource::platformError, std::current_exception());
        return 1;
    }
}
