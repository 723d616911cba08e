#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QList>
#include <QString>

#include "app/router/app_routes.h"
#include "core/routing/route_paths.h"
#include "platform/router/router.h"
#include "platform/state/providers.h"

namespace cf {

// Where the router starts; the redirect moves the user on at once.
inline constexpr const char* kAppInitialLocation = kOnboardingRoute;

// What the redirect may set off besides a navigation. The meeting and the
// onboarding controllers live with their features; until those exist these
// do nothing, and tests put recorders in their place.
struct AppRouterEffects {
    std::function<void()> abortCurrentMeeting;
    std::function<void()> resetOnboarding;
};
extern const Provider<AppRouterEffects> appRouterEffectsProvider;

// The redirect for one navigation: reads the three flags, decides, logs the
// decision under "router" and runs its side effects on a later turn of the
// event loop, after the navigation has been decided.
std::optional<QString> runAppRedirect(const Ref& ref, const RouteState& target);

// The router of the routed application, started at kAppInitialLocation.
// It keeps the login-state reload running and re-runs the redirect for the
// current location whenever one of the three flags changes.
extern const Provider<std::shared_ptr<Router>> appRouterProvider;

} // namespace cf
