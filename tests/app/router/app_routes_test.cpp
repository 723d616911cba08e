// The route table: each pattern once, its place inside or outside the
// shell, and a page from every factory.

#include "app/router/app_routes.h"

#include <memory>

#include <gmock/gmock.h>

#include <QSet>
#include <QWidget>

#include "app/pages/legal/legal_page.h"
#include "core/fake_accounts_store.h"
#include "core/meetings/meetings_list_controller.h"
#include "core/port_override.h"
#include "core/providers/core_providers.h"
#include "core/ready_tasks.h"
#include "core/routing/route_paths.h"
#include "features/auth/ui/auth_page.h"
#include "features/home/ui/home_page.h"
#include "features/importing/ui/importing_page.h"
#include "features/library/ui/meetings_page.h"
#include "features/meeting/ui/pre_meeting_page.h"
#include "features/migration/ui/device_migration_page.h"
#include "features/onboarding/ui/onboarding_page.h"
#include "features/postmeeting/ui/postmeeting_page.h"
#include "features/proxy/ui/network_proxy_page.h"
#include "features/qa/ui/qa_page.h"
#include "features/recordings/ui/recording_management_page.h"
#include "features/settings/ui/settings_page.h"
#include "features/todos/ui/todo_page.h"
#include "native/generated/mock_area_ports.h"
#include "native/generated/mock_chat_port.h"
#include "native/generated/mock_recordings_port.h"
#include "native/generated/mock_settings_port.h"
#include "platform/state/provider_container.h"
#include "ui/pages/placeholder_page.h"

namespace cf {
namespace {

// location is a concrete path to visit, pattern is the table pattern it must match, and inShell
// says whether the page sits inside the shell.
struct ExpectedRoute {
    const char* location;
    const char* pattern;
    bool inShell;
};

// The order must equal appRouteTable()'s order, since the first test compares entry by entry; the
// post-meeting row uses the concrete id m1 to exercise its :meetingId pattern.
const ExpectedRoute kExpected[] = {
    {"/onboarding", "/onboarding", false},
    {"/auth", "/auth", false},
    {"/terms", "/terms", false},
    {"/privacy", "/privacy", false},
    {"/home", "/home", true},
    {"/meetings", "/meetings", true},
    {"/todos", "/todos", true},
    {"/meeting", "/meeting", true},
    {"/postmeeting/m1", "/postmeeting/:meetingId", true},
    {"/pre-meeting", "/pre-meeting", true},
    {"/importing", "/importing", true},
    {"/qa", "/qa", true},
    {"/settings", "/settings", true},
    {"/settings/recordings", "/settings/recordings", true},
    {"/settings/migration", "/settings/migration", true},
    {"/settings/network", "/settings/network", true},
};

// The table must match kExpected in size and order. Each entry needs a non-empty factory, and
// every pattern must occur only once.
TEST(AppRoutes, EveryRouteIsListedOnceInOrderWithItsPlace)
{
    const QList<AppRoute>& table = appRouteTable();
    ASSERT_EQ(table.size(), std::size(kExpected));
    QSet<QString> patterns;
    for (qsizetype i = 0; i < table.size(); ++i) {
        SCOPED_TRACE(kExpected[i].pattern);
        EXPECT_EQ(table[i].pattern, QString::fromLatin1(kExpected[i].pattern));
        EXPECT_EQ(table[i].inShell, kExpected[i].inShell);
        EXPECT_TRUE(table[i].factory);
        patterns.insert(table[i].pattern);
    }
    // The set drops repeats, so a duplicated pattern shows up as a smaller count; for example, 16
    // entries with one pattern repeated would leave 15.
    EXPECT_EQ(patterns.size(), table.size());

    // appRoutes() gives the matcher's view of the same table; each expected location must resolve
    // to its own pattern and shell flag.
    const QList<RouteDefinition> definitions = appRoutes();
    ASSERT_EQ(definitions.size(), table.size());
    for (const ExpectedRoute& expected : kExpected) {
        SCOPED_TRACE(expected.location);
        const auto matched = matchRoute(definitions, QString::fromLatin1(expected.location));
        ASSERT_TRUE(matched);
        EXPECT_EQ(matched->pattern, QString::fromLatin1(expected.pattern));
        EXPECT_EQ(matched->inShell, expected.inShell);
    }
    // matchRoute finds nothing for the data-policy path, so getting from it to /privacy relies on
    // a redirect rather than on a table entry.
    EXPECT_FALSE(matchRoute(definitions, QString::fromLatin1(kDataPolicyRoute)));
}

TEST(AppRoutes, PostMeetingLocationsMatchTheirPatternWithTheMeetingId)
{
    // postMeetingRoute builds a location from the id, and the match hands the id back as the
    // meetingId parameter; "m-42" round-trips unchanged.
    const auto matched = matchRoute(appRoutes(), postMeetingRoute(QStringLiteral("m-42")));
    ASSERT_TRUE(matched);
    EXPECT_EQ(matched->pattern, QString::fromLatin1(kPostMeetingRoute));
    EXPECT_EQ(matched->parameter(QStringLiteral("meetingId")), QStringLiteral("m-42"));
}

template <typename Page>
bool is(QWidget* widget)
{
    // qobject_cast yields null when the widget is not a Page (or is null), so this is true only
    // for a widget of that type.
    return qobject_cast<Page*>(widget) != nullptr;
}

// Every location in kExpected is visited, and the page built for it is checked against the type
// its pattern should produce.
TEST(AppRoutes, EveryFactoryBuildsItsPage)
{
    ProviderContainer container;
    container.overrideWith(authStateReloadProvider, [](Ref) { return Unit{}; });
    // The Q&A page asks the core for its topics and its stored panel state
    // as it is built; the import, settings and recordings pages take the
    // core's areas as they are built, and the last two read what they show
    // at once: they get a core of their own.
    ProviderContainer coreContainer;
    // ON_CALL sets defaults, not expectations: topics come back empty, creating a topic gives
    // "t-1", config keys are absent, cloud and stats are off, the proxy is off with port 0, there
    // is no work background and there are no recordings. Each value is already ready when
    // returned.
    auto port = std::make_shared<MockAreaPorts>();
    ON_CALL(port->chat(), chatTopicsList()).WillByDefault([] { return test::ready(QList<ChatTopic>()); });
    ON_CALL(port->chat(), chatTopicCreate()).WillByDefault([] { return test::ready(QStringLiteral("t-1")); });
    ON_CALL(port->settings(), configGet(testing::_)).WillByDefault([](const QString&) {
        return test::ready(std::optional<QString>());
    });
    ON_CALL(port->settings(), cloudFeaturesEnabled()).WillByDefault([] { return test::ready(false); });
    ON_CALL(port->settings(), statsEnabled()).WillByDefault([] { return test::ready(false); });
    ON_CALL(port->settings(), proxyConfigGet()).WillByDefault([] {
        return test::ready(ProxyConfig{ProxyMode::off, QString(), 0});
    });
    ON_CALL(port->settings(), getWorkBackground()).WillByDefault([] {
        return test::ready(std::optional<QList<QString>>());
    });
    ON_CALL(port->recordings(), listRecordings()).WillByDefault([] { return test::ready(QList<RecordingInfo>()); });
    // The mock port and a fake accounts store go only into coreContainer, which is used only for
    // the pages that need the core.
    test::usePort(coreContainer, port);
    coreContainer.overrideWith(accountsStoreProvider, [](Ref) -> std::shared_ptr<AccountsStore> {
        return std::make_shared<test::FakeAccountsStore>();
    });
    // The meetings and home pages read the shared list, which otherwise needs the core.
    container.overrideWith(meetingsListProvider, [](Ref) {
        return std::make_shared<MeetingsListController>(
            MeetingsListController::ListMeetings([]() -> QCoro::Task<Result<QList<Meeting>>> {
                co_return Result<QList<Meeting>>(Success<QList<Meeting>>(QList<Meeting>{}));
            }));
    });
    // The router starts on the home route and is started before the loop sends it to each
    // location.
    Router router(appRoutes(), QString::fromLatin1(kHomeRoute), nullptr);
    router.start();
    for (const ExpectedRoute& expected : kExpected) {
        SCOPED_TRACE(expected.location);
        router.go(QString::fromLatin1(expected.location));
        const QString routePattern = QString::fromLatin1(expected.pattern);
        // Six patterns are built against coreContainer: Q&A, importing, settings, recordings,
        // pre-meeting and network. Every other page uses the plain container.
        const bool withCore = routePattern == QLatin1String(kQaRoute) || routePattern == QLatin1String(kImportingRoute)
                              || routePattern == QLatin1String(kSettingsRoute)
                              || routePattern == QLatin1String(kRecordingsRoute)
                              || routePattern == QLatin1String(kPreMeetingRoute)
                              || routePattern == QLatin1String(kNetworkRoute);
        std::unique_ptr<QWidget> page(buildAppPage(withCore ? coreContainer : container, router, router.current()));
        ASSERT_NE(page, nullptr);
        const QString pattern = QString::fromLatin1(expected.pattern);
        // Each pattern is checked against its page type. Of the kExpected rows, only /meeting
        // falls through to the else branch, so its factory must give a PlaceholderPage.
        if (pattern == QLatin1String(kOnboardingRoute))
            EXPECT_TRUE(is<OnboardingPage>(page.get()));
        else if (pattern == QLatin1String(kAuthRoute))
            EXPECT_TRUE(is<AuthPage>(page.get()));
        else if (pattern == QLatin1String(kTermsRoute) || pattern == QLatin1String(kPrivacyRoute))
            EXPECT_TRUE(is<LegalPage>(page.get()));
        else if (pattern == QLatin1String(kSettingsRoute))
            EXPECT_TRUE(is<SettingsPage>(page.get()));
        else if (pattern == QLatin1String(kRecordingsRoute))
            EXPECT_TRUE(is<RecordingManagementPage>(page.get()));
        else if (pattern == QLatin1String(kMigrationRoute))
            EXPECT_TRUE(is<DeviceMigrationPage>(page.get()));
        else if (pattern == QLatin1String(kNetworkRoute))
            EXPECT_TRUE(is<NetworkProxyPage>(page.get()));
        else if (pattern == QLatin1String(kTodosRoute))
            EXPECT_TRUE(is<TodoPage>(page.get()));
        else if (pattern == QLatin1String(kPreMeetingRoute))
            EXPECT_TRUE(is<PreMeetingPage>(page.get()));
        else if (pattern == QLatin1String(kQaRoute))
            EXPECT_TRUE(is<QaPage>(page.get()));
        else if (pattern == QLatin1String(kMeetingsRoute))
            EXPECT_TRUE(is<MeetingsPage>(page.get()));
        else if (pattern == QLatin1String(kHomeRoute))
            EXPECT_TRUE(is<HomePage>(page.get()));
        else if (pattern == QLatin1String(kPostMeetingRoute))
            EXPECT_TRUE(is<PostMeetingPage>(page.get()));
        else if (pattern == QLatin1String(kImportingRoute))
            EXPECT_TRUE(is<ImportingPage>(page.get()));
        else
            EXPECT_TRUE(is<PlaceholderPage>(page.get()));
    }

    // A location that matches no pattern makes buildAppPage return nullptr; no page is built for
    // it.
    router.go(QStringLiteral("/nowhere"));
    EXPECT_EQ(buildAppPage(container, router, router.current()), nullptr);
}

} // namespace
} // namespace cf
