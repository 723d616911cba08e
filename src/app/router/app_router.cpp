#include "app/router/app_router.h"

#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "app/pages/legal/legal_page.h"
#include "core/logging/cf_log.h"
#include "core/providers/core_providers.h"
#include "core/routing/app_redirect.h"
#include "core/routing/route_paths.h"
#include "core/session/meeting_controller.h"
#include "features/auth/ui/auth_page.h"
#include "features/meeting/logic/meeting_entry.h"
#include "features/migration/ui/device_migration_page.h"
#include "features/onboarding/logic/onboarding_controller.h"
#include "features/onboarding/ui/onboarding_page.h"
#include "features/recordings/ui/recording_management_page.h"
#include "features/settings/ui/settings_page.h"
#include "platform/async/spawn.h"
#include "platform/state/provider_container.h"
#include "ui/pages/placeholder_page.h"

namespace cf {

namespace {

const QString kRouterTag = QStringLiteral("router");

struct PlaceholderRoute {
    const char* pattern;
    const char* title;
};

// Until their features replace them.
constexpr PlaceholderRoute kPlaceholders[] = {
    {kHomeRoute, "首页"},
    {kMeetingsRoute, "会议记录"},
    {kTodosRoute, "待办事项"},
    {kMeetingRoute, "会议"},
    {kPostMeetingRoute, "会议纪要"},
    {kPreMeetingRoute, "会前准备"},
    {kImportingRoute, "导入音视频"},
    {kQaRoute, "问答"},
};

void runEffects(const Ref& ref, const RedirectDecision& decision)
{
    if (!decision.abortCurrentMeeting && !decision.resetOnboarding)
        return;
    // A provider container can go before the deferred call runs; the
    // context keeps the call from outliving the application.
    QTimer::singleShot(0, QCoreApplication::instance(), [ref, decision] {
        try {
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

QList<RouteDefinition> appRoutes()
{
    return {
        {QString::fromLatin1(kOnboardingRoute), false},
        {QString::fromLatin1(kAuthRoute), false},
        {QString::fromLatin1(kTermsRoute), false},
        {QString::fromLatin1(kPrivacyRoute), false},
        {QString::fromLatin1(kHomeRoute), true},
        {QString::fromLatin1(kMeetingsRoute), true},
        {QString::fromLatin1(kTodosRoute), true},
        {QString::fromLatin1(kMeetingRoute), true},
        {QString::fromLatin1(kPostMeetingRoute), true},
        {QString::fromLatin1(kPreMeetingRoute), true},
        {QString::fromLatin1(kImportingRoute), true},
        {QString::fromLatin1(kQaRoute), true},
        {QString::fromLatin1(kSettingsRoute), true},
        {QString::fromLatin1(kRecordingsRoute), true},
        {QString::fromLatin1(kMigrationRoute), true},
        {QString::fromLatin1(kNetworkRoute), true},
    };
}

const Provider<AppRouterEffects> appRouterEffectsProvider("appRouterEffectsProvider", [](Ref ref) {
    AppRouterEffects effects;
    // Started, not awaited: the meeting service's guard logs a failure and
    // the meeting then stays the current one.
    effects.abortCurrentMeeting = [ref] {
        auto controller = ref.controller(meetingControllerProvider);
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
    const RedirectDecision decision = decideRedirect(target.location, target.argument.as<MeetingEntry>().has_value(), flags);
    if (!decision.debugLine.isEmpty())
        cfDebug(kRouterTag, decision.debugLine);
    for (const QString& line : decision.infoLines)
        cfInfo(kRouterTag, line);
    runEffects(ref, decision);
    return decision.target;
}

const Provider<std::shared_ptr<Router>> appRouterProvider("appRouterProvider", [](Ref ref) {
    ref.read(authStateReloadProvider);
    auto router = std::make_shared<Router>(appRoutes(), QString::fromLatin1(kAppInitialLocation),
                                           [ref](const RouteState& target) { return runAppRedirect(ref, target); });
    const std::weak_ptr<Router> weak = router;
    const auto refresh = [weak](const auto&, const auto&) {
        if (auto alive = weak.lock())
            alive->refresh();
    };
    ref.listen(authStateProvider, ProviderListener<std::optional<bool>>(refresh));
    ref.listen(onboardedProvider, ProviderListener<std::optional<bool>>(refresh));
    ref.listen(consentOkProvider, ProviderListener<std::optional<bool>>(refresh));
    router->start();
    return router;
});

QWidget* buildAppPage(ProviderContainer& container, Router& router, const RouteState& route)
{
    const QString& pattern = route.pattern;
    if (pattern == QLatin1String(kOnboardingRoute))
        return new OnboardingPage(container, &router);
    if (pattern == QLatin1String(kAuthRoute))
        return new AuthPage(container, &router);
    if (pattern == QLatin1String(kSettingsRoute))
        return new SettingsPage(container, &router);
    if (pattern == QLatin1String(kNetworkRoute))
        return new NetworkProxyPage(container, &router);
    if (pattern == QLatin1String(kRecordingsRoute))
        return new RecordingManagementPage(container, &router);
    if (pattern == QLatin1String(kMigrationRoute))
        return new DeviceMigrationPage(container, &router);
    if (route.pattern == QString::fromLatin1(kTermsRoute))
        return new LegalPage(LegalPage::terms(), &router);
    if (route.pattern == QString::fromLatin1(kPrivacyRoute))
        return new LegalPage(LegalPage::privacy(), &router);
    for (const PlaceholderRoute& placeholder : kPlaceholders) {
        if (route.pattern == QLatin1String(placeholder.pattern))
            return new PlaceholderPage(QString::fromUtf8(placeholder.title), !route.inShell);
    }
    return nullptr;
}

} // namespace cf
