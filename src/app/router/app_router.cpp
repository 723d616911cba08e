/*
 * Connects the pure redirect decision to the running router. runAppRedirect reads the three flag
 * providers, asks decideRedirect, logs the result under the router tag and hands any side effects
 * to runEffects, which defers them to a later event-loop turn. appRouterEffectsProvider supplies
 * the effects themselves, and appRouterProvider builds the router over the route table with
 * runAppRedirect as its redirect, then listens to the three flags so any change makes the router
 * refresh its current location.
 */
#include "app/router/app_router.h"

#include <QTimer>

#include "core/logging/cf_log.h"
#include "core/meetings/meeting_entry.h"
#include "core/providers/core_providers.h"
#include "core/routing/app_redirect.h"
#include "core/routing/route_paths.h"
#include "core/session/meeting_controller.h"
#include "features/onboarding/logic/onboarding_controller.h"
#include "platform/async/spawn.h"
#include "platform/state/provider_container.h"

namespace cf {

namespace {

const QString kRouterTag = QStringLiteral("router");

void runEffects(const Ref& ref, const RedirectDecision& decision)
{
    // Most decisions ask for neither effect, so no deferred call is queued for them.
    if (!decision.abortCurrentMeeting && !decision.resetOnboarding)
        return;
    // A provider container can go before the deferred call runs; the
    // context keeps the call from outliving the application.
    QTimer::singleShot(0, QCoreApplication::instance(), [ref, decision] {
        try {
            // The effects are read inside the deferred call, after the navigation is decided; a
            // disposed container throws, and the effects are then skipped.
            const AppRouterEffects effects = ref.read(appRouterEffectsProvider);
            if (decision.abortCurrentMeeting && effects.abortCurrentMeeting)
                effects.abortCurrentMeeting();
            if (decision.resetOnboarding && effects.resetOnboarding)
                effects.resetOnboarding();
        } catch (const ProviderDisposedError&) {
        }
    });
}

} // namespace

const Provider<AppRouterEffects> appRouterEffectsProvider("appRouterEffectsProvider", [](Ref ref) {
    AppRouterEffects effects;
    // Started, not awaited: the meeting service's guard logs a failure and
    // the meeting then stays the current one.
    effects.abortCurrentMeeting = [ref] {
        auto controller = ref.controller(meetingControllerProvider);
        // The controller is moved into the coroutine, which keeps it alive until the abort has
        // finished.
        spawn([](std::shared_ptr<MeetingController> c) -> QCoro::Task<void> {
            (void)co_await c->abortCurrentMeeting();
        }(std::move(controller)));
    };
    // The next reader computes the starting step anew, with no terms.
    effects.resetOnboarding = [ref] { ref.invalidate(onboardingControllerProvider); };
    return effects;
});

std::optional<QString> runAppRedirect(const Ref& ref, const RouteState& target)
{
    const RedirectFlags flags{ref.read(authStateProvider), ref.read(onboardedProvider), ref.read(consentOkProvider)};
    // Only whether the argument holds a MeetingEntry matters to the decision, not the entry
    // itself.
    const RedirectDecision decision = decideRedirect(target.location, target.argument.as<MeetingEntry>().has_value(), flags);
    if (!decision.debugLine.isEmpty())
        cfDebug(kRouterTag, decision.debugLine);
    for (const QString& line : decision.infoLines)
        cfInfo(kRouterTag, line);
    runEffects(ref, decision);
    return decision.target;
}

const Provider<std::shared_ptr<Router>> appRouterProvider("appRouterProvider", [](Ref ref) {
    // Reading the reload provider ties it to this one, keeping the login-state reload running as
    // long as the router does.
    ref.read(authStateReloadProvider);
    auto router = std::make_shared<Router>(appRoutes(), QString::fromLatin1(kAppInitialLocation),
                                           [ref](const RouteState& target) { return runAppRedirect(ref, target); });
    // The listeners hold only a weak pointer, so they never keep the router alive, and a change
    // after it has gone does nothing.
    const std::weak_ptr<Router> weak = router;
    const auto refresh = [weak](const auto&, const auto&) {
        if (auto alive = weak.lock())
            alive->refresh();
    };
    ref.listen(authStateProvider, ProviderListener<std::optional<bool>>(refresh));
    ref.listen(onboardedProvider, ProviderListener<std::optional<bool>>(refresh));
    ref.listen(consentOkProvider, ProviderListener<std::optional<bool>>(refresh));
    // Started after the three listeners are registered.
    router->start();
    return router;
});

} // namespace cf
