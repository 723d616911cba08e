// A close over the stand-in core: the close behaviour stored in the core
// and what the desktop offers at that moment decide where the window goes.
// A window is never hidden where no tray icon can bring it back.

#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include <QWidget>

#include "app/close/close_providers.h"
#include "app/tray/tray_service.h"
#include "core/config/settings.h"
#include "core/providers/core_providers.h"
#include "native/bridge/confera_api.h"
#include "platform/state/provider_container.h"
#include "support/run_task.h"
#include "support/stand_in_core.h"
#include "ui/window/desktop_shell.h"

namespace cf {
namespace {

using test::runTask;

const QString kUser = QStringLiteral("2e9b4c71-5d3a-4f86-b0c2-7a1e8d6f5b34");

enum class Outcome { hidden, minimised, exited };

struct DesktopCase {
    const char* name;
    bool trayAtStart;
    bool trayWhenClosing;
    bool canMinimise;
    Outcome outcome;
};

class CloseOnCoreTest : public testing::TestWithParam<DesktopCase> {
protected:
    void SetUp() override
    {
        m_container.set(apiHolderProvider, std::shared_ptr<const ConferaApi>(test::sharedStandInCore(kUser).api));
        m_container.overrideWith(appReadyProvider, [](Ref) { return true; });
        m_container.overrideWith(desktopShellProvider, [this](Ref) {
            return DesktopShell{[this] { return m_hasTray; }, [this] { return m_canMinimise; }};
        });
    }

    ProviderContainer m_container;
    QWidget m_window;
    bool m_hasTray = true;
    bool m_canMinimise = true;
    std::vector<QString> m_exits;
};

TEST_P(CloseOnCoreTest, ARememberedTrayKeepsAWayBackToTheWindow)
{
    const DesktopCase& row = GetParam();
    ASSERT_TRUE(runTask(m_container.read(preferencesServiceProvider)->write(settings::closeBehavior, CloseBehavior::tray))
                    .isSuccess());
    // What the close-and-tray host does once the application is ready.
    const std::shared_ptr<TrayService> tray = m_container.read(trayServiceProvider);
    tray->setWindow(&m_window);
    tray->setNotify([](const QString&, const QString&) {});
    tray->setNoTrayNotice([](const QString&) {});
    tray->setExitRoutine([this](QString reason) -> QCoro::Task<void> {
        m_exits.push_back(reason);
        co_return;
    });
    m_hasTray = row.trayAtStart;
    if (row.trayAtStart)
        runTask(tray->init([] {}, [] {}));
    m_hasTray = row.trayWhenClosing;
    m_canMinimise = row.canMinimise;
    m_window.show();

    runTask(m_container.read(closeGatekeeperProvider)->handleClose());

    switch (row.outcome) {
    case Outcome::hidden:
        EXPECT_FALSE(m_window.isVisible());
        EXPECT_TRUE(m_exits.empty());
        break;
    case Outcome::minimised:
        EXPECT_TRUE(m_window.isVisible());
        EXPECT_TRUE(m_window.isMinimized());
        EXPECT_TRUE(m_exits.empty());
        break;
    case Outcome::exited:
        EXPECT_THAT(m_exits, testing::ElementsAre(QStringLiteral("tray_exit_app")));
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Desktops, CloseOnCoreTest,
    testing::Values(DesktopCase{"TrayHides", true, true, true, Outcome::hidden},
                    // The panel quit after the icon was set up.
                    DesktopCase{"TrayGoneMinimises", true, false, true, Outcome::minimised},
                    DesktopCase{"NeverATrayMinimises", false, false, true, Outcome::minimised},
                    // No window manager to minimise with: the close quits.
                    DesktopCase{"NowhereToGoExits", true, false, false, Outcome::exited}),
    [](const testing::TestParamInfo<DesktopCase>& row) { return std::string(row.param.name); });

} // namespace
} // namespace cf
