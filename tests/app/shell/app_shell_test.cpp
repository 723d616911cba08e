/*
 * Checks the application shell's layout and its sidebar: which navigation entry is highlighted for
 * a router location, the recording indicator card and its pulsing dot, and the signed-in user row.
 * The fixture overrides the container's accounts store with a fake and starts a Router over
 * appRoutes() at /home. The shell and the sidebar read both, so each test changes the router, the
 * meeting controller or the fake store, then reads widget state. Table rows get PrintTo overloads
 * so each parameterised test name shows readable fields.
 */
#include "app/shell/app_shell.h"

#include <chrono>
#include <memory>
#include <ostream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>

#include "app/shell/app_sidebar.h"
#include "app/shell/rec_indicator.h"
#include "app/shell/route_active.h"
#include "core/fake_accounts_store.h"
#include "core/meetings/meeting_entry.h"
#include "core/providers/core_providers.h"
#include "core/session/meeting_controller.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"
#include "support/app_pages.h"
#include "support/run_task.h"
#include "ui/window/window_title_bar.h"

namespace cf {
namespace {

// One row of the highlight table: the router location, the path of a sidebar entry, and whether
// that entry should be active at that location.
struct RouteCase {
    const char* location;
    const char* path;
    bool active;
};

// Test names carry the printed row: print its fields, never its raw bytes
// (padding would make the name change between listing and running).
void PrintTo(const RouteCase& row, std::ostream* out)
{
    *out << row.location << " in " << row.path;
}

class RouteActiveTest : public testing::TestWithParam<RouteCase> {};

TEST_P(RouteActiveTest, HighlightsItsOwnPathAndMeetingPagesUnderMeetings)
{
    const RouteCase& row = GetParam();
    EXPECT_EQ(AppSidebar::isRouteActive(QString::fromUtf8(row.location), QString::fromUtf8(row.path)), row.active);
}

// The rows pin the rule. An entry matches its own path. The /meetings entry also matches meeting
// pages such as /postmeeting/m1, /pre-meeting, /meeting and /meetingsomething, but not /importing.
// /settings/network does not light the /settings entry, so matching is not a prefix test on the
// entry's path.
INSTANTIATE_TEST_SUITE_P(Table, RouteActiveTest,
                         testing::Values(RouteCase{"/home", "/home", true}, RouteCase{"/meetings", "/meetings", true},
                                         RouteCase{"/postmeeting/m1", "/meetings", true},
                                         RouteCase{"/pre-meeting", "/meetings", true},
                                         RouteCase{"/meeting", "/meetings", true},
                                         RouteCase{"/meetingsomething", "/meetings", true},
                                         RouteCase{"/meeting", "/home", false},
                                         RouteCase{"/settings/network", "/settings", false},
                                         RouteCase{"/todos", "/home", false},
                                         RouteCase{"/importing", "/meetings", false},
                                         RouteCase{"/qa", "/qa", true}));

// Locations may carry a query; the expected result shows that the part from the question mark on
// is not compared.
TEST(RouteActiveTest, QueryIsNotPartOfThePath)
{
    EXPECT_EQ(pathOfLocation(QStringLiteral("/meetings?day=1")), QStringLiteral("/meetings"));
}

class AppShellTest : public testing::Test {
protected:
    // The accounts store is overridden before any widget reads the container, so every consumer
    // built from m_container gets m_store. The router is started here, so the sidebar sees /home
    // and its first entry is already active.
    AppShellTest()
    {
        // The lambda hands out the shared fake. Tests can then edit m_store->data and see the
        // change in widgets built earlier.
        m_container.overrideWith(accountsStoreProvider, [this](Ref) -> std::shared_ptr<AccountsStore> { return m_store; });
        m_router.start();
    }

    // Taken from the same container the widgets use, so recording state set through it reaches the
    // sidebar.
    std::shared_ptr<MeetingController> meeting() { return m_container.controller(meetingControllerProvider); }

    // Declared before the container, so it already exists when the constructor body installs the
    // override that returns it.
    std::shared_ptr<test::FakeAccountsStore> m_store = std::make_shared<test::FakeAccountsStore>();
    ProviderContainer m_container;
    Router m_router{appRoutes(), QStringLiteral("/home"), [](const RouteState&) { return std::optional<QString>(); }};
};

TEST_F(AppShellTest, LaysOutTitleBarSidebarAndPageArea)
{
    // A 1024x600 shell gives a 32-pixel title bar across the top and a 220-pixel sidebar at the
    // left. The page area starts at (220, 32) and is 1024 - 220 = 804 pixels wide.
    AppShell shell(&m_router, m_container);
    shell.resize(1024, 600);
    shell.show();
    EXPECT_EQ(shell.titleBar()->objectName(), QStringLiteral("window-title-bar"));
    EXPECT_EQ(shell.titleBar()->height(), 32);
    EXPECT_EQ(shell.sidebar()->objectName(), QStringLiteral("app-sidebar"));
    EXPECT_EQ(shell.sidebar()->width(), 220);
    EXPECT_EQ(shell.pageArea()->geometry().left(), 220);
    EXPECT_EQ(shell.pageArea()->geometry().top(), 32);
    EXPECT_EQ(shell.pageArea()->width(), 1024 - 220);
}

TEST_F(AppShellTest, NavigationFollowsTheRouter)
{
    // Built on its own, without the shell, because only the router and the container drive its
    // entries.
    AppSidebar sidebar(&m_router, m_container);
    const QList<NavItem*> items = sidebar.navItems();
    // Four entries. Index 0 is the /home entry, index 1 lights for meeting pages, and index 3
    // navigates to /settings.
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items[0]->label(), QStringLiteral("首页"));
    EXPECT_TRUE(items[0]->isActive());
    m_router.go(QStringLiteral("/postmeeting/m1"));
    EXPECT_FALSE(items[0]->isActive());
    EXPECT_TRUE(items[1]->isActive());
    // /settings/network lights no entry, not even the settings one, matching the table above.
    m_router.go(QStringLiteral("/settings/network"));
    for (NavItem* item : items)
        EXPECT_FALSE(item->isActive());
    // QTest::mouseClick aims at the widget's centre by default. An unshown widget may have no
    // size, so it is given one first.
    items[3]->resize(180, 36);
    QTest::mouseClick(items[3], Qt::LeftButton);
    EXPECT_EQ(m_router.current().location, QStringLiteral("/settings"));
}

TEST_F(AppShellTest, IndicatorExistsWhileARecordingIsCurrentAndTapsBackToIt)
{
    AppSidebar sidebar(&m_router, m_container);
    // No card exists until a recording is current.
    EXPECT_EQ(sidebar.recIndicator(), nullptr);
    // Marking meeting m7 as paused makes it the current recording, so the card appears with the
    // paused text.
    meeting()->setPausedState(QStringLiteral("m7"), true);
    ASSERT_NE(sidebar.recIndicator(), nullptr);
    EXPECT_EQ(sidebar.recIndicator()->text(), QStringLiteral("已暂停"));
    sidebar.recIndicator()->resize(180, 40);
    // A tap goes to /meeting. Its argument is a MeetingEntry holding the MeetingEntryResumePaused
    // alternative for the same meeting id.
    QTest::mouseClick(sidebar.recIndicator(), Qt::LeftButton);
    EXPECT_EQ(m_router.current().location, QStringLiteral("/meeting"));
    const std::optional<MeetingEntry> argument = m_router.current().argument.as<MeetingEntry>();
    ASSERT_TRUE(argument);
    const auto* entry = std::get_if<MeetingEntryResumePaused>(&*argument);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->meetingId, QStringLiteral("m7"));
    // Clearing the recording removes the card again. Re-read recIndicator() after a change rather
    // than keep an old pointer.
    meeting()->clearRecording();
    EXPECT_EQ(sidebar.recIndicator(), nullptr);
}

// Inputs are the three parameters passed to RecIndicator; the rest are the expected text, warning
// style and whether a time display exists.
struct IndicatorCase {
    bool paused;
    bool persistFailed;
    std::optional<qint64> startedAtMs;
    const char* text;
    bool warning;
    bool showsTime;
};

void PrintTo(const IndicatorCase& row, std::ostream* out)
{
    *out << (row.paused ? "paused" : "recording") << (row.persistFailed ? ", persist failed" : "")
         << (row.startedAtMs ? ", timed" : "");
}

class RecIndicatorTest : public testing::TestWithParam<IndicatorCase> {};

TEST_P(RecIndicatorTest, TextColoursTimeAndPulseFollowTheFlags)
{
    const IndicatorCase& row = GetParam();
    // The third constructor argument is false here, which leaves pulsing possible; the
    // reduce-motion test passes true.
    RecIndicator indicator({row.paused, row.persistFailed, row.startedAtMs}, {}, false);
    EXPECT_EQ(indicator.text(), QString::fromUtf8(row.text));
    EXPECT_EQ(indicator.isWarning(), row.warning);
    EXPECT_EQ(indicator.timer() != nullptr, row.showsTime);
    // The dot pulses exactly when the card is not in its warning style.
    EXPECT_EQ(indicator.isPulsing(), !row.warning);
    EXPECT_EQ(indicator.objectName(), QStringLiteral("rec-indicator-card"));
}

// Elapsed time shows only for an unpaused, unfailed recording with a known start. A failed save
// outranks pause for the text, and both paused and failed rows are warnings.
INSTANTIATE_TEST_SUITE_P(Table, RecIndicatorTest,
                         testing::Values(IndicatorCase{false, false, std::nullopt, "正在录制", false, false},
                                         IndicatorCase{false, false, 1'000, "正在录制", false, true},
                                         IndicatorCase{true, false, 1'000, "已暂停", true, false},
                                         IndicatorCase{true, true, 1'000, "录音未保存", true, false},
                                         IndicatorCase{false, true, std::nullopt, "录音未保存", true, false}));

TEST(RecIndicatorPulseTest, PauseStopsTheDotWholeAndResumeRestartsIt)
{
    RecIndicator indicator({false, false, std::nullopt}, {}, false);
    ASSERT_TRUE(indicator.isPulsing());
    // Moving the dot mid-pulse lets the test see that a pause resets it to 0.0 rather than
    // freezing it where it was.
    indicator.dot()->setValue(0.5);
    indicator.setParams({true, false, std::nullopt});
    EXPECT_FALSE(indicator.isPulsing());
    EXPECT_EQ(indicator.dot()->value(), 0.0);
    indicator.setParams({false, false, std::nullopt});
    EXPECT_TRUE(indicator.isPulsing());
}

TEST(RecIndicatorPulseTest, HiddenHoldsThePulseUntilShownAgain)
{
    QWidget window;
    // Parented to the window, which deletes it; hiding the window is what hides the indicator.
    auto* indicator = new RecIndicator({false, false, std::nullopt}, {}, false, &window);
    window.show();
    ASSERT_TRUE(indicator->isPulsing());
    // The window closed to the tray.
    window.hide();
    EXPECT_FALSE(indicator->isPulsing());
    // A pause and resume of the meeting meanwhile does not start it either.
    indicator->setParams({true, false, std::nullopt});
    indicator->setParams({false, false, std::nullopt});
    EXPECT_FALSE(indicator->isPulsing());
    window.show();
    // Showing the window again restarts the pulse, even though the pause and resume above did not.
    EXPECT_TRUE(indicator->isPulsing());
}

// Counts the paint events a widget receives.
class PaintCounter final : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        // Returning false lets the paint event through, so counting does not change what is drawn.
        return false;
    }
};

// The dot paints its own backdrop: a step of its pulse repaints the dot's
// square only, not the card, the sidebar and the window under it.
TEST(RecIndicatorPulseTest, APulseStepRepaintsOnlyTheDot)
{
    QWidget window;
    window.resize(240, 80);
    auto* indicator = new RecIndicator({false, false, std::nullopt}, {}, false, &window);
    indicator->setGeometry(10, 10, 200, 52);
    window.show();
    // Waiting for exposure and then processing events lets the first full paint finish before the
    // counters are installed, so it is not counted.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(indicator->isPulsing());
    // An opaque paint attribute and a fully opaque backdrop (alpha 255) let Qt repaint the dot
    // alone, without the widgets behind it.
    EXPECT_TRUE(indicator->dot()->testAttribute(Qt::WA_OpaquePaintEvent));
    EXPECT_EQ(indicator->dot()->backdrop().alpha(), 255);
    QCoreApplication::processEvents();

    PaintCounter windowPaints(&window);
    PaintCounter cardPaints(indicator);
    PaintCounter dotPaints(indicator->dot());
    // At least three dot repaints within five seconds, while the card and the window stay at zero.
    ASSERT_TRUE(test::waitUntil([&] { return dotPaints.count >= 3; }, std::chrono::seconds(5)));
    EXPECT_EQ(cardPaints.count, 0);
    EXPECT_EQ(windowPaints.count, 0);
}

TEST(RecIndicatorPulseTest, ReduceMotionNeverPulses)
{
    // The third argument true turns pulsing off from the start and through any later pause and
    // resume.
    RecIndicator indicator({false, false, std::nullopt}, {}, true);
    EXPECT_FALSE(indicator.isPulsing());
    indicator.setParams({true, false, std::nullopt});
    indicator.setParams({false, false, std::nullopt});
    EXPECT_FALSE(indicator.isPulsing());
}

TEST_F(AppShellTest, UserRowShowsTheMaskedPhoneOrItsFallbacks)
{
    // With no current account the row shows the signed-out text and the outline icon.
    UserInfoSection signedOut(m_container, {});
    EXPECT_EQ(signedOut.label(), QStringLiteral("未登录"));
    EXPECT_FALSE(signedOut.showsFilledIcon());
    // A current id that matches no stored account still counts as signed in, with the generic
    // signed-in text and the filled icon. Only a matching id shows that account's masked phone.
    m_store->data.current = QStringLiteral("u-unknown");
    m_store->data.accounts = {{QStringLiteral("u1"), QStringLiteral("138****0000")}};
    // The section does not watch the store, so refresh() is needed after each change.
    signedOut.refresh();
    EXPECT_EQ(signedOut.label(), QStringLiteral("已登录"));
    EXPECT_TRUE(signedOut.showsFilledIcon());
    m_store->data.current = QStringLiteral("u1");
    signedOut.refresh();
    EXPECT_EQ(signedOut.label(), QStringLiteral("138****0000"));
}

} // namespace
} // namespace cf
