/*
 * Holds the application's route table: for every route its pattern, whether it sits in the sidebar
 * shell, and a factory that builds its page. The table is made once, on first use, as a
 * function-local static; appRoutes hands the router only the pattern and shell flag of each entry,
 * in table order, and buildAppPage finds the factory whose pattern equals the matched route's
 * pattern. Factories receive the container and the router; several also read the route's path
 * parameter or its typed argument to set up their page.
 */
#include "app/router/app_routes.h"

#include <optional>

#include <QTimer>

#include "app/pages/legal/legal_page.h"
#include "core/routing/cited_passage.h"
#include "core/routing/route_paths.h"
#include "core/routing/settings_landing.h"
#include "features/auth/ui/auth_page.h"
#include "features/home/ui/home_page.h"
#include "features/importing/ui/importing_page.h"
#include "features/library/ui/meetings_page.h"
#include "features/meeting/ui/meeting_page.h"
#include "features/meeting/ui/pre_meeting_page.h"
#include "features/migration/ui/device_migration_page.h"
#include "features/onboarding/ui/onboarding_page.h"
#include "features/postmeeting/ui/postmeeting_page.h"
#include "features/proxy/ui/network_proxy_page.h"
#include "features/qa/ui/qa_page.h"
#include "features/recordings/ui/recording_management_page.h"
#include "features/settings/ui/settings_page.h"
#include "features/todos/ui/todo_page.h"
#include "ui/pages/placeholder_page.h"

namespace cf {

namespace {

// The plain factory for pages that need only the container and the router; the route state is
// ignored.
template <typename Page>
AppPageFactory page()
{
    return [](ProviderContainer& container, Router& router, const RouteState&) -> QWidget* {
        return new Page(container, &router);
    };
}

// The redirect sends a visit without a meeting entry to the meetings list
// before a page is built; should one get through, it leaves the same way.
AppPageFactory meetingPage()
{
    return [](ProviderContainer& container, Router& router, const RouteState& route) -> QWidget* {
        if (const std::optional<MeetingEntry> entry = route.argument.as<MeetingEntry>())
            return new MeetingPage(container, &router, *entry);
        // The move to the meetings list is queued for a later event-loop turn rather than made
        // while the router is still building this page; with the router as context, it is dropped
        // if the router is destroyed first.
        QTimer::singleShot(0, &router, [&router] { router.go(QString::fromLatin1(kMeetingsRoute)); });
        // The placeholder's second argument is true only for a route outside the shell.
        return new PlaceholderPage(QStringLiteral("会议"), !route.inShell);
    };
}

AppPageFactory legalPage(LegalText (*text)())
{
    // The text function is called on each build, so every legal page gets its own LegalText.
    return [text](ProviderContainer&, Router& router, const RouteState&) -> QWidget* {
        return new LegalPage(text(), &router);
    };
}

QList<AppRoute> makeTable()
{
    // Patterns are turned from Latin-1 C strings into QString here, once for the whole table.
    const auto route = [](const char* pattern, bool inShell, AppPageFactory factory) {
        return AppRoute{QString::fromLatin1(pattern), inShell, std::move(factory)};
    };
    return {
        route(kOnboardingRoute, false, page<OnboardingPage>()),
        route(kAuthRoute, false, page<AuthPage>()),
        route(kTermsRoute, false, legalPage(&LegalPage::terms)),
        route(kPrivacyRoute, false, legalPage(&LegalPage::privacy)),
        route(kHomeRoute, true, page<HomePage>()),
        route(kMeetingsRoute, true, page<MeetingsPage>()),
        route(kTodosRoute, true, page<TodoPage>()),
        route(kMeetingRoute, true, meetingPage()),
        route(kPostMeetingRoute, true,
              [](ProviderContainer& container, Router& router, const RouteState& state) -> QWidget* {
                  // The meeting id comes from the "meetingId" path parameter.
                  auto* page = new PostMeetingPage(container, &router, state.parameter(QStringLiteral("meetingId")));
                  // A cited passage passed as the route argument is shown at once; without one the
                  // page opens normally.
                  if (const std::optional<CitedPassage> cited = state.argument.as<CitedPassage>())
                      page->showCitedPassage(*cited);
                  return page;
              }),
        route(kPreMeetingRoute, true,
              [](ProviderContainer& container, Router& router, const RouteState& state) -> QWidget* {
                  return new PreMeetingPage(container, &router, preMeetingDraftIdOf(state.argument));
              }),
        route(kImportingRoute, true,
              [](ProviderContainer& container, Router& router, const RouteState& state) -> QWidget* {
                  // The argument is passed as an optional QString, so a route without one still
                  // builds the page.
                  return new ImportingPage(container, &router, state.argument.as<QString>());
              }),
        route(kQaRoute, true, page<QaPage>()),
        route(kSettingsRoute, true,
              [](ProviderContainer& container, Router& router, const RouteState& state) -> QWidget* {
                  return new SettingsPage(container, &router, nullptr, state.argument.as<SettingsLanding>());
              }),
        route(kRecordingsRoute, true, page<RecordingManagementPage>()),
        route(kMigrationRoute, true, page<DeviceMigrationPage>()),
        route(kNetworkRoute, true, page<NetworkProxyPage>()),
    };
}

} // namespace

const QList<AppRoute>& appRouteTable()
{
    // Built on the first call only; each later call returns the same table.
    static const QList<AppRoute> table = makeTable();
    return table;
}

QList<RouteDefinition> appRoutes()
{
    QList<RouteDefinition> definitions;
    for (const AppRoute& route : appRouteTable())
        definitions.append({route.pattern, route.inShell});
    return definitions;
}

QWidget* buildAppPage(ProviderContainer& container, Router& router, const RouteState& route)
{
    // A not-found route never reaches a factory.
    if (route.isNotFound())
        return nullptr;
    for (const AppRoute& entry : appRouteTable()) {
        // Compared with the matched pattern, not the location, so a route with a parameter still
        // finds its entry; the first equal pattern wins.
        if (entry.pattern == route.pattern)
            return entry.factory(container, router, route);
    }
    // A pattern missing from the table also gives nullptr.
    return nullptr;
}

} // namespace cf
