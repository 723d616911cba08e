/*
 * Checks the tray service: the elapsed-time tooltip, set-up of the icon, tooltip and two-entry
 * menu, the recording icon, hiding the window with notifications, minimising when there is no
 * tray, and exit. The fixture backs the mocked settings port with an in-memory map, so the stored
 * first-hide hint flag lasts across calls within a test. It also replaces the service's window,
 * tray check, notification, notice and exit hooks with recorders that tests inspect afterwards.
 * Coroutine methods run to completion through runTask before anything is asserted.
 */
#include "app/tray/tray_service.h"

#include <map>
#include <memory>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDateTime>
#include <QIcon>
#include <QMenu>
#include <QWidget>

#include "app/tray/tray_tooltip.h"
#include "core/config/config_service.h"
#include "native/generated/mock_settings_port.h"
#include "support/run_task.h"

namespace cf {
namespace {

using test::runTask;
using testing::_;

// A fixed clock in milliseconds since the epoch, so each elapsed row is exact.
constexpr qint64 kNow = 1'700'000'000'000;

struct TooltipCase {
    std::optional<qint64> startedAtMs;
    QString expected;
};

class RecordingTooltipTest : public testing::TestWithParam<TooltipCase> {};

TEST_P(RecordingTooltipTest, ShowsTheElapsedTimeOfAKnownStart)
{
    EXPECT_EQ(recordingTooltip(GetParam().startedAtMs, kNow), GetParam().expected);
}

// An unknown start, or one after now, shows no time. Elapsed time is cut to whole seconds:
// 3,725,999 ms is 3725 s, shown as 01:02:05. Hours go past two digits: 360,000,000 ms is
// 100:00:00.
INSTANTIATE_TEST_SUITE_P(
    Table, RecordingTooltipTest,
    testing::Values(TooltipCase{std::nullopt, QStringLiteral("Confera - 会议进行中")},
                    TooltipCase{kNow + 1, QStringLiteral("Confera - 会议进行中")},
                    TooltipCase{kNow, QStringLiteral("Confera - 会议进行中 00:00:00")},
                    TooltipCase{kNow - 3'725'000, QStringLiteral("Confera - 会议进行中 01:02:05")},
                    TooltipCase{kNow - 3'725'999, QStringLiteral("Confera - 会议进行中 01:02:05")},
                    TooltipCase{kNow - 360'000'000, QStringLiteral("Confera - 会议进行中 100:00:00")}));

// The core's key-value store as a map behind the mock port.
class TrayServiceTest : public testing::Test {
protected:
    TrayServiceTest()
    {
        // A missing key yields an empty optional, so the first run finds no stored hint flag.
        ON_CALL(*m_port, configGet(_)).WillByDefault([this](const QString& key) -> QCoro::Task<std::optional<QString>> {
            const auto it = m_store.find(key);
            co_return it == m_store.end() ? std::nullopt : std::optional<QString>(it->second);
        });
        // Writes land in m_store, where the hint test later reads tray_hint_shown.
        ON_CALL(*m_port, configSet(_, _)).WillByDefault([this](const QString& key, const QString& value) -> QCoro::Task<void> {
            m_store[key] = value;
            co_return;
        });
        m_service.setWindow(&m_window);
        m_service.setTrayAvailability([this] { return m_trayAvailable; });
        m_service.setNotify([this](const QString& title, const QString& body) {
            // Every notification must carry this body; the title is what gets recorded.
            EXPECT_EQ(body, QStringLiteral("点击托盘图标恢复窗口"));
            m_notifications.push_back(title);
        });
        m_service.setNoTrayNotice([this](const QString& message) { m_notices.push_back(message); });
        // Records the reason instead of ending the process.
        m_service.setExitRoutine([this](QString reason) -> QCoro::Task<void> {
            m_exits.push_back(reason);
            co_return;
        });
    }

    void initTray()
    {
        // The first callback runs for the menu's exit entry and the second for its show entry.
        runTask(m_service.init([this] { ++m_exitActions; }, [this] { ++m_showActions; }));
    }

    // NiceMock keeps calls that have no expectation from producing warnings.
    std::shared_ptr<testing::NiceMock<MockSettingsPort>> m_port = std::make_shared<testing::NiceMock<MockSettingsPort>>();
    std::map<QString, QString> m_store;
    // Declared after m_port, so the port exists when this member is built from it.
    TrayService m_service{std::make_shared<PreferencesService>(std::make_shared<ConfigService>(m_port))};
    QWidget m_window;
    // Read through the lambda on each call, so changing it mid-test acts as the tray disappearing.
    bool m_trayAvailable = true;
    std::vector<QString> m_notifications;
    std::vector<QString> m_notices;
    std::vector<QString> m_exits;
    int m_exitActions = 0;
    int m_showActions = 0;
};

TEST_F(TrayServiceTest, InitSetsIconTooltipAndMenu)
{
    initTray();
    ASSERT_TRUE(m_service.initialised());
    EXPECT_EQ(m_service.iconPath(), QStringLiteral(":/assets/tray/app_icon.ico"));
    EXPECT_FALSE(QIcon(m_service.iconPath()).isNull());
    EXPECT_EQ(m_service.toolTip(), QStringLiteral("Confera"));
    const QList<QAction*> items = m_service.menu()->actions();
    // The menu has exactly two entries in order: show, then exit.
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0]->objectName(), QStringLiteral("show"));
    EXPECT_EQ(items[0]->text(), QStringLiteral("显示主界面"));
    EXPECT_EQ(items[1]->objectName(), QStringLiteral("exit"));
    EXPECT_EQ(items[1]->text(), QStringLiteral("退出"));
    items[0]->trigger();
    items[1]->trigger();
    EXPECT_EQ(m_showActions, 1);
    EXPECT_EQ(m_exitActions, 1);
}

TEST_F(TrayServiceTest, WithoutATrayInitFails)
{
    m_trayAvailable = false;
    // A failed init throws and leaves the service uninitialised.
    EXPECT_THROW(initTray(), TrayUnavailableError);
    EXPECT_FALSE(m_service.initialised());
}

TEST_F(TrayServiceTest, ARecordingBeforeInitShowsOnceTheTrayIsUp)
{
    // A recording reported before init does not change the icon, so the host must report it again
    // once the tray is up.
    m_service.setRecordingState(true, QDateTime::currentMSecsSinceEpoch() - 3'725'000);
    initTray();
    EXPECT_EQ(m_service.iconPath(), QStringLiteral(":/assets/tray/app_icon.ico"));
    // The host applies the current record after the set-up.
    m_service.setRecordingState(true, QDateTime::currentMSecsSinceEpoch() - 3'725'000);
    EXPECT_EQ(m_service.iconPath(), QStringLiteral(":/assets/tray/app_icon_recording.ico"));
    EXPECT_FALSE(QIcon(m_service.iconPath()).isNull());
    // The prefix stops before the last second digit, allowing for time passing between the two
    // clock reads.
    EXPECT_TRUE(m_service.toolTip().startsWith(QStringLiteral("Confera - 会议进行中 01:02:0")));
    // A timer keeps the tooltip's time current while recording and stops when the recording ends.
    EXPECT_TRUE(m_service.tooltipTimerActive());
    m_service.setRecordingState(false, std::nullopt);
    EXPECT_EQ(m_service.toolTip(), QStringLiteral("Confera"));
    EXPECT_FALSE(m_service.tooltipTimerActive());
}

TEST_F(TrayServiceTest, TheFirstHideHintsOnceAndRecordingHidesAlwaysNotify)
{
    initTray();
    m_window.show();
    // The first non-recording hide hides the window and sends the background hint. A second one
    // sends nothing because the hint flag is now stored. Every hide during a recording notifies.
    runTask(m_service.hideToTray(false));
    EXPECT_FALSE(m_window.isVisible());
    runTask(m_service.hideToTray(false));
    runTask(m_service.hideToTray(true));
    runTask(m_service.hideToTray(true));
    EXPECT_THAT(m_notifications, testing::ElementsAre(QStringLiteral("Confera 已在后台运行"), QStringLiteral("会议将在后台继续"),
                                                      QStringLiteral("会议将在后台继续")));
    EXPECT_EQ(m_store[QStringLiteral("tray_hint_shown")], QStringLiteral("true"));
    EXPECT_TRUE(m_exits.empty());
}

TEST_F(TrayServiceTest, WithoutATrayHidingMinimisesAndTellsOnce)
{
    m_window.show();
    // With no tray set up, hiding minimises instead. The notice is sent once, worded for the first
    // call's running meeting.
    runTask(m_service.hideToTray(true));
    runTask(m_service.hideToTray(false));
    EXPECT_TRUE(m_exits.empty());
    EXPECT_TRUE(m_window.isMinimized());
    EXPECT_THAT(m_notices, testing::ElementsAre(QStringLiteral("系统托盘不可用，窗口已最小化，会议仍在继续")));
}

// The tray went away after its icon was set up (the panel quit): hiding the
// window then would leave nothing to bring it back.
TEST_F(TrayServiceTest, ATrayThatWentAwayIsNotHiddenIn)
{
    initTray();
    ASSERT_TRUE(m_service.canHideToTray());
    m_trayAvailable = false;
    // Availability is checked again on each call, not only at init.
    EXPECT_FALSE(m_service.canHideToTray());
    m_window.show();
    // The window stays visible but minimised. The notice omits the meeting clause because no
    // recording was passed.
    runTask(m_service.hideToTray(false));
    EXPECT_TRUE(m_window.isVisible());
    EXPECT_TRUE(m_window.isMinimized());
    EXPECT_TRUE(m_notifications.empty());
    EXPECT_THAT(m_notices, testing::ElementsAre(QStringLiteral("系统托盘不可用，窗口已最小化")));
}

TEST_F(TrayServiceTest, WithoutATrayTheNoticeClaimsNoMeetingWhenNoneRuns)
{
    m_window.show();
    runTask(m_service.hideToTray(false));
    EXPECT_THAT(m_notices, testing::ElementsAre(QStringLiteral("系统托盘不可用，窗口已最小化")));
}

TEST_F(TrayServiceTest, ExitAppRemovesTheTrayThenExits)
{
    initTray();
    // Exit removes the tray first, then runs the exit routine with the reason tray_exit_app.
    runTask(m_service.exitApp());
    EXPECT_FALSE(m_service.initialised());
    EXPECT_THAT(m_exits, testing::ElementsAre(QStringLiteral("tray_exit_app")));
}

} // namespace
} // namespace cf
