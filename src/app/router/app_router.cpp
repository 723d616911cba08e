#include "app/router/app_router.h"

#include <any>
#include <typeinfo>

#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "app/pages/legal/legal_page.h"
#include "app/pages/placeholder_page.h"
#include "app/router/app_redirect.h"
#include "core/logging/cf_log.h"
#include "core/providers/core_providers.h"
#include "features/auth/auth_page.h"
#include "features/meeting/meeting_controller.h"
#include "features/meeting/meeting_entry.h"
#include "features/migration/device_migration_page.h"
#include "features/onboarding/onboarding_controller.h"
#include "features/onboarding/onboarding_page.h"
#include "features/recordings/recording_management_page.h"
#include "features/settings/settings_page.h"
#include "platform/async/spawn.h"
#include "platform/state/provider_container.h"

namespace cf {

namespace {

const QString kRouterTag = QStringLiteral("router");

struct PlaceholderRoute {
    const char* pattern;
    const char* title;
};

// Until their features replace them.
constexpr PlaceholderRoute kPlaceholders[] = {
    {"/home", "首页"},
    {"/meetings", "会议记录"},
    {"/todos", "待办事项"},
    {"/meeting", "会议"},
    {"/postmeeting/:meetingId", "会议纪要"},
    {"/pre-meeting", "会前准备"},
    {"/importing", "导入音视频"},
    {"/qa", "问答"},
};

// A meeting entry travels either as the variant or as one of its kinds.
bool isMeetingEntry(const RouteArgument& argument)
{
    if (!argument.has_value())
        return false;
    const std::type_info& type = argument.type();
    return type == typeid(MeetingEntry) || type == typeid(MeetingEntryStart) || type == typeid(MeetingEntryResume)
           || type == typeid(MeetingEntryResumePaused) || type == typeid(MeetingEntryEditDraft);
}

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
        {QStringLiteral("/onboarding"), false},
        {QStringLiteral("/auth"), false},
        {QStringLiteral("/terms"), false},
        {QStringLiteral("/privacy"), false},
        {QStringLiteral("/home"), true},
        {QStringLiteral("/meetings"), true},
        {QStringLiteral("/todos"), true},
        {QStringLiteral("/meeting"), true},
        {QStringLiteral("/postmeeting/:meetingId"), true},
        {QStringLiteral("/pre-meeting"), true},
        {QStringLiteral("/importing"), true},
        {QStringLiteral("/qa"), true},
        {QStringLiteral("/settings"), true},
        {QStringLiteral("/settings/recordings"), true},
        {QStringLiteral("/settings/migration"), true},
        {QStringLiteral("/settings/network"), true},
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
    const RedirectDecision decision = decideRedirect(target.location, isMeetingEntry(target.argument), flags);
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
    if (pattern == QLatin1String("/onboarding"))
        return new OnboardingPage(container, &router);
    if (pattern == QLatin1String("/auth"))
        return new AuthPage(container, &router);
    if (pattern == QLatin1String("/settings"))
        return new SettingsPage(container, &router);
    if (pattern == QLatin1String("/settings/network"))
        return new NetworkProxyPage(container, &router);
    if (pattern == QLatin1String("/settings/recordings"))
        return new RecordingManagementPage(container, &router);
    if (pattern == QLatin1String("/settings/migration"))
        return new DeviceMigrationPage(container, &router);
    if (route.pattern == QStringLiteral("/terms"))
        return new LegalPage(LegalPage::terms(), &router);
    if (route.pattern == QStringLiteral("/privacy"))
        return new LegalPage(LegalPage::privacy(), &router);
    for (const PlaceholderRoute& placeholder : kPlaceholders) {
        if (route.pattern == QLatin1String(placeholder.pattern))
            return new PlaceholderPage(QString::fromUtf8(placeholder.title), !route.inShell);
    }
    return nullptr;
}

} // namespace cf
