#include "app/close/close_providers.h"

#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QWidget>

#include "app/close/close_tray_host.h"
#include "core/providers/core_providers.h"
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
