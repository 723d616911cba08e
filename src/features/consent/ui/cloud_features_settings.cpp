/*
 * Opens the settings page at its cloud-features landing by spawning a coroutine that pushes the
 * settings route on the given router.
 */
#include "features/consent/ui/cloud_features_settings.h"

#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include "core/routing/route_paths.h"
#include "core/routing/settings_landing.h"
#include "platform/async/spawn.h"
#include "platform/router/router.h"

namespace cf {

namespace {

QCoro::Task<void> pushSettings(QPointer<Router> router)
{
    // A null or already destroyed router makes this do nothing, and the push's result is ignored.
    if (router)
        (void)co_await router->push(QString::fromLatin1(kSettingsRoute), RouteArgument(SettingsLanding::cloudFeatures));
}

} // namespace

void openCloudFeaturesSettings(Router* router)
{
    spawn(pushSettings(router));
}

} // namespace cf
