#include "app/close/close_providers.h"

#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QWidget>

#include "app/close/close_tray_host.h"
#include "app/router/app_router.h"
#include "app/router/app_routes.h"
#include "app/tray/tray_service.h"
#include "core/providers/core_providers.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"
#include "support/run_task.h"

namespace cf {
namespace {

using test::runTask;
using test::waitUntil;

TEST(AppReadyProviderTest, NeedsTheBootstrapAndBothFlags)
{
    ProviderContainer container;
    container.overrideWith(apiBootstrapProvider, [](Ref) -> QCoro::Task<Unit> { co_return Unit{}; });
    EXPECT_TRUE(waitUntil([&] { return container.read(apiBootstrapProvider).hasValue(); }));
    EXPECT_FALSE(container.read(appReadyProvider));
    container.set(authStateProvider, std::optional<bool>(false));
    EXPECT_FALSE(container.read(appReadyProvider));
    container.set(onboardedProvider, std::optional<bool>(false));
    EXPECT_TRUE(container.read(appReadyProvider));
}

TEST(CloseGatekeeperProviderTest, ACloseBeforeReadinessExitsWithCloseNotReady)
{
    ProviderContainer container;
    std::vector<QString> reasons;
    container.overrideWith(appReadyProvider, [](Ref) { return false; });
    container.overrideWith(hardExitProvider, [&reasons](Ref) {
        return HardExitFunction([&reasons](QString reason) -> QCoro::Task<void> {
            reasons.push_back(reason);
            co_return;
        });
    });
    runTask(container.read(closeGatekeeperProvider)->handleClose());
    EXPECT_THAT(reasons, testing::ElementsAre(QStringLiteral("close_not_ready")));
}

// Exiting drops the shown page as leaving it would: a note with unsaved
// edits is asked about first, and staying keeps the application running.
TEST(CloseGatekeeperProviderTest, AnExitAsksThePageThatHoldsUnsavedWorkFirst)
{
    ProviderContainer container;
    std::vector<QString> exits;
    auto tray = std::make_shared<TrayService>(nullptr);
    tray->setExitRoutine([&exits](QString reason) -> QCoro::Task<void> {
        exits.push_back(reason);
        co_return;
    });
    auto router = std::make_shared<Router>(appRoutes(), QStringLiteral("/home"), nullptr);
    router->start();
    QObject page;
    bool leave = false;
    int asked = 0;
    router->setLeaveCheck(&page, [&]() -> QCoro::Task<bool> {
        ++asked;
        co_return leave;
    });
    container.overrideWith(appReadyProvider, [](Ref) { return true; });
    container.overrideWith(trayServiceProvider, [tray](Ref) { return tray; });
    container.overrideWith(appRouterProvider, [router](Ref) { return router; });

    runTask(container.read(closeGatekeeperProvider)->handleForcedUpdateExit());
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(exits.empty());
    leave = true;
    runTask(container.read(closeGatekeeperProvider)->handleForcedUpdateExit());
    EXPECT_EQ(asked, 2);
    EXPECT_THAT(exits, testing::ElementsAre(QStringLiteral("tray_exit_app")));
}

TEST(CloseTrayHostTest, InTestModeTheWindowClosesUntouched)
{
    ProviderContainer container;
    QWidget window;
    auto* child = new QWidget;
    auto* host = new CloseTrayHost(child, &window, container, &window);
    window.show();
    EXPECT_EQ(child->parentWidget(), host);
    EXPECT_TRUE(window.close());
}

} // namespace
} // namespace cf
