#include "app/close/close_providers.h"

#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include "app/close/close_tray_host.h"
#include "app/router/app_router.h"
#include "app/router/app_routes.h"
#include "app/tray/tray_service.h"
#include "core/providers/core_providers.h"
#include "core/session/meeting_controller.h"
#include "native/generated/user_texts.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"
#include "support/run_task.h"

namespace cf {
namespace {

using test::runTask;
using test::waitUntil;

// A tray whose exit only notes its reason.
std::shared_ptr<TrayService> trayNoting(std::vector<QString>& exits)
{
    // A tray with no window, used only for its exit routine.
    auto tray = std::make_shared<TrayService>(nullptr);
    // The vector is captured by reference, so it must outlive the tray; in every test both are
    // locals of the same scope.
    tray->setExitRoutine([&exits](QString reason) -> QCoro::Task<void> {
        exits.push_back(reason);
        co_return;
    });
    return tray;
}

TEST(AppReadyProviderTest, NeedsTheBootstrapAndBothFlags)
{
    ProviderContainer container;
    // The bootstrap finishes at once; the wait that follows lets its value resolve before
    // readiness is read.
    container.overrideWith(apiBootstrapProvider, [](Ref) -> QCoro::Task<Unit> { co_return Unit{}; });
    EXPECT_TRUE(waitUntil([&] { return container.read(apiBootstrapProvider).hasValue(); }));
    EXPECT_FALSE(container.read(appReadyProvider));
    // A flag that is set counts even when it is false. Readiness turns true once the bootstrap has
    // a value and both optionals are set, whatever their values.
    container.set(authStateProvider, std::optional<bool>(false));
    EXPECT_FALSE(container.read(appReadyProvider));
    container.set(onboardedProvider, std::optional<bool>(false));
    EXPECT_TRUE(container.read(appReadyProvider));
}

TEST(CloseGatekeeperProviderTest, ACloseBeforeReadinessExitsWithCloseNotReady)
{
    ProviderContainer container;
    std::vector<QString> reasons;
    // Before readiness, a close goes through the hard exit rather than the tray, with the reason
    // close_not_ready.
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
    const std::shared_ptr<TrayService> tray = trayNoting(exits);
    // The router starts at /home. The leave check below is registered against a plain QObject that
    // stands for the page.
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

    // The first exit asks the check and gets false, so nothing exits. The second asks again, which
    // shows that the earlier answer is not kept.
    runTask(container.read(closeGatekeeperProvider)->handleForcedUpdateExit());
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(exits.empty());
    leave = true;
    runTask(container.read(closeGatekeeperProvider)->handleForcedUpdateExit());
    EXPECT_EQ(asked, 2);
    EXPECT_THAT(exits, testing::ElementsAre(QStringLiteral("tray_exit_app")));
}

// The live meeting's word that lines wait for space reaches the last
// question before a forced exit, which then offers to wait for them.
TEST(CloseGatekeeperProviderTest, AForcedExitWhileLinesWaitForSpaceOffersToWaitForThem)
{
    ProviderContainer container;
    std::vector<QString> exits;
    const std::shared_ptr<TrayService> tray = trayNoting(exits);
    container.overrideWith(appReadyProvider, [](Ref) { return true; });
    container.overrideWith(trayServiceProvider, [tray](Ref) { return tray; });
    QWidget window;
    window.resize(800, 600);
    window.show();
    // Attaching the window to the navigator key gives the dialogs a parent; it is detached at the
    // end so later tests do not see this local window.
    appNavigatorKey().attach(&window);
    const QString meetingId = QStringLiteral("4f1c2d3e-5a6b-4c7d-8e9f-0a1b2c3d4e5f");
    const std::shared_ptr<MeetingController> meeting = container.controller(meetingControllerProvider);
    // Marks this meeting as recording, so that the meeting states applied by tell belong to the
    // current meeting.
    meeting->setCurrentRecording(meetingId, true);
    // Each call applies a recording state that carries the given notice. The linesWaitDiskFull
    // notice sets linesWaiting, as the ASSERT below checks.
    const auto tell = [&](const char* notice) {
        meeting->applyMeetingState(
            MeetingState{meetingId, MeetingStateStatus::recording, true, QString::fromUtf8(notice), false});
    };
    const auto quitAnswering = [&](const QString& key) {
        QString message;
        QString waitLabel;
        // Queued with zero delay so that it runs while handleForcedUpdateExit waits on its dialog.
        // It fills message and waitLabel before runTask returns, so the captures by reference stay
        // valid.
        QTimer::singleShot(0, [&] {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                auto* button = top->findChild<QPushButton*>(key);
                // Hidden top-level widgets are skipped, so a dialog left over from an earlier call
                // cannot be clicked by mistake.
                if (!button || !top->isVisible())
                    continue;
                for (const QLabel* label : top->findChildren<QLabel*>())
                    message += label->text();
                if (auto* wait = top->findChild<QPushButton*>(QStringLiteral("close-wait-for-lines")))
                    waitLabel = wait->text();
                button->click();
                return;
            }
            ADD_FAILURE() << "no control " << key.toStdString();
        });
        runTask(container.read(closeGatekeeperProvider)->handleForcedUpdateExit());
        return std::pair(message, waitLabel);
    };

    tell(user_texts::linesWaitDiskFull);
    ASSERT_TRUE(container.read(meetingControllerProvider).linesWaiting);
    // Choosing to wait keeps both the application and the meeting, so no exit is recorded.
    const auto [waiting, waitLabel] = quitAnswering(QStringLiteral("close-wait-for-lines"));
    EXPECT_TRUE(waiting.contains(QStringLiteral("尚未保存"))) << waiting.toStdString();
    EXPECT_EQ(waitLabel, QStringLiteral("等待保存"));
    EXPECT_TRUE(exits.empty()) << "waiting keeps the application and the meeting";

    tell(user_texts::linesSaved);
    // Once the lines are saved, the question has no wait button, and confirming exits through the
    // tray.
    const auto [stored, noWait] = quitAnswering(QStringLiteral("forced-update-exit-confirm"));
    EXPECT_FALSE(stored.contains(QStringLiteral("尚未保存"))) << stored.toStdString();
    EXPECT_TRUE(noWait.isEmpty());
    EXPECT_THAT(exits, testing::ElementsAre(QStringLiteral("tray_exit_app")));
    appNavigatorKey().attach(nullptr);
}

TEST(CloseTrayHostTest, InTestModeTheWindowClosesUntouched)
{
    ProviderContainer container;
    QWidget window;
    auto* child = new QWidget;
    // The child is reparented into the host, and closing the window is still accepted without
    // anything intercepting it.
    auto* host = new CloseTrayHost(child, &window, container, &window);
    window.show();
    EXPECT_EQ(child->parentWidget(), host);
    EXPECT_TRUE(window.close());
}

} // namespace
} // namespace cf
