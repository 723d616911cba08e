// The application's own start, as its main() does it, ended by the probe
// once the first frame of the consent and login pages is painted. Run it
// through cf_bench_exec_stamp with a fresh data folder.

#include <exception>

#include "app/startup/app_launch.h"
#include "app/startup/error_hooks.h"
#include "app/startup/fontconfig_preload.h"
#include "first_paint_probe.h"

int main(int argc, char** argv)
{
    try {
        const cf::FontconfigPreload fontconfig;
        cf::ConferaApplication app(argc, argv);
        cf::bench::FirstPaintProbe probe([] { return cf::bench::shownByKey("onboarding-intro"); });
        app.installEventFilter(&probe);
        return cf::launchConfera(app);
    } catch (...) {
        cf::logUncaught(cf::CrashSource::platformError, std::current_exception());
        return 1;
    }
}
