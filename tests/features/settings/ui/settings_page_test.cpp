// The settings page over a scripted port: the load, the stored writes, the
// two core flags, the work terms, the proxy row, navigation, logout and
// account deletion.

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <stdexcept>

#include <gmock/gmock.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QToolButton>
#include <QWheelEvent>
#include <QtTest/QTest>
#include <QtTest/qtestspontaneevent.h>

#include "core/fake_accounts_store.h"
#include "core/log_capture.h"
#include "core/port_override.h"
#include "core/providers/core_providers.h"
#include "core/ready_tasks.h"
#include "core/routing/route_paths.h"
#include "core/routing/settings_landing.h"
#include "core/session/meeting_controller.h"
#include "features/settings/logic/settings_controller.h"
#include "features/settings/ui/settings_page.h"
#include "features/terms/ui/terms_chip_input.h"
#include "native/api_error.h"
#include "native/generated/mock_account_port.h"
#include "native/generated/mock_area_ports.h"
#include "native/generated/mock_meetings_port.h"
#include "native/generated/mock_settings_port.h"
#include "platform/async/spawn.h"
#include "platform/completer.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"
#include "support/app_pages.h"
#include "support/run_task.h"
#include "ui/widgets/app_confirm_dialog.h"
#include "ui/widgets/app_snack_bar.h"
#include "ui/widgets/app_switch.h"
#include "ui/window/desktop_shell.h"

namespace cf {
namespace {

using test::failing;
using test::failingVoid;
using test::ready;
using test::readyVoid;
using test::waitUntil;
using testing::_;

// Tests SettingsPage against MockAreaPorts, with settings reads scripted from a Stored value. The
// fixture installs the port, a fake accounts store, a counting proxy config provider and a desktop
// shell driven by m_hasTray and m_canMinimise. It records each configSet as "key=value" in
// m_written. Tests call open(), or script() and openUnloaded() separately when the load must be
// held back. They then click widgets found by object name and check controller state, the snack
// bar host, written keys and captured log lines. A final parameterised suite checks
// settingsProxySubtitle on its own.
ApiError dbError()
{
    // Every scripted read or write failure uses this error, so its code and message show up in the
    // checked log lines as "NETWORK_ERROR: offline".
    return ApiError(QStringLiteral("NETWORK_ERROR"), QStringLiteral("offline"));
}

// The gate is held by shared_ptr inside the coroutine frame, so it stays alive until the coroutine
// resumes, long after the mock's lambda has returned.
QCoro::Task<void> gatedVoid(std::shared_ptr<test::Gate> gate)
{
    co_await test::GateAwaiter{*gate};
}

// What the core holds when the page loads.
struct Stored {
    // Keys configGet answers with a value. A key missing here reads as no stored value (nullopt),
    // not as a failure.
    std::map<QString, QString> values;
    // This is checked before values, so a key listed in both fails the read.
    std::set<QString> failingKeys;
    std::optional<bool> cloud = false;  // none: the read fails
    // As with cloud, nullopt makes statsEnabled fail, and proxy does the same for proxyConfigGet.
    std::optional<bool> stats = false;
    std::optional<ProxyConfig> proxy = ProxyConfig{ProxyMode::off, QString(), 0};
    // When true, getWorkBackground fails whatever terms holds; otherwise it returns terms, where
    // nullopt means no list was stored.
    bool termsFail = false;
    std::optional<QList<QString>> terms;
};

class SettingsPageTest : public testing::Test {
protected:
    SettingsPageTest()
    {
        // The mock port is installed into the container, so the page's providers reach m_port's
        // area mocks.
        test::usePort(m_container, m_port);
        // Every read of the provider returns the same fake store, so tests can inspect
        // clearCurrentCalls and data.current afterwards.
        m_container.overrideWith(accountsStoreProvider,
                                 [store = m_accounts](Ref) -> std::shared_ptr<AccountsStore> { return store; });
        // Each build of the provider increments m_proxyConfigReads, which
        // TheProxyRowIsReadAgainAfterTheNetworkPage uses to prove it was rebuilt.
        m_container.overrideWith(proxyConfigProvider, [this](Ref) {
            ++m_proxyConfigReads;
            return ready(ProxyConfig{ProxyMode::off, QString(), 0});
        });
        // The shell's callbacks read the fields at call time, so a test can change m_hasTray and
        // m_canMinimise before the next open().
        m_container.overrideWith(desktopShellProvider, [this](Ref) {
            return DesktopShell{[this] { return m_hasTray; }, [this] { return m_canMinimise; }};
        });
        // The router is started at /settings before any page exists, so navigation rows have a
        // stack to push onto and pop back from.
        m_router.start();
        m_window.resize(900, 700);
        // By default a write succeeds at once and is recorded, so clicks show up in m_written with
        // no waiting.
        ON_CALL(m_port->settings(), configSet(_, _)).WillByDefault([this](const QString& key, const QString& value) {
            m_written.push_back(key + QLatin1Char('=') + value);
            return readyVoid();
        });
    }

    void script(const Stored& stored)
    {
        // stored is captured by value, so later edits to the caller's Stored have no effect. A
        // test that needs a different reply adds an EXPECT_CALL, which gmock matches before these
        // defaults.
        ON_CALL(m_port->settings(), configGet(_)).WillByDefault([stored](const QString& key) {
            if (stored.failingKeys.count(key))
                return failing<std::optional<QString>>(dbError());
            const auto found = stored.values.find(key);
            // Missing keys give an empty optional; found keys give their stored text unparsed,
            // leaving the parsing and clamping to the page.
            return ready(found == stored.values.end() ? std::optional<QString>() : std::optional(found->second));
        });
        ON_CALL(m_port->settings(), cloudFeaturesEnabled()).WillByDefault([stored] {
            return stored.cloud ? ready(*stored.cloud) : failing<bool>(dbError());
        });
        ON_CALL(m_port->settings(), statsEnabled()).WillByDefault([stored] {
            return stored.stats ? ready(*stored.stats) : failing<bool>(dbError());
        });
        ON_CALL(m_port->settings(), proxyConfigGet()).WillByDefault([stored] {
            return stored.proxy ? ready(*stored.proxy) : failing<ProxyConfig>(dbError());
        });
        ON_CALL(m_port->settings(), getWorkBackground()).WillByDefault([stored] {
            return stored.termsFail ? failing<std::optional<QList<QString>>>(dbError()) : ready(stored.terms);
        });
    }

    void openUnloaded()
    {
        // The page is parented to m_window. Tests that delete m_page early reopen a new one into
        // the same window.
        m_page = new SettingsPage(m_container, &m_router, &m_window);
        m_page->resize(m_window.size());
        m_window.show();
    }

    void open(const Stored& stored = {})
    {
        script(stored);
        openUnloaded();
        // An ASSERT in a helper only leaves the helper, so a test calling open() carries on even
        // if the load never finishes.
        ASSERT_TRUE(waitUntil([&] { return m_page->isLoaded(); }));
    }

    template <typename W>
    W* key(const QString& name) const
    {
        auto* widget = m_window.findChild<W*>(name);
        // EXPECT rather than ASSERT keeps key() usable inside expressions while still naming the
        // missing widget in the failure.
        EXPECT_NE(widget, nullptr) << name.toStdString();
        return widget;
    }

    QString text(const QString& name) const { return key<QLabel>(name)->text(); }

    QString snackBar() const
    {
        AppSnackBar* bar = m_host.currentSnackBar();
        // An empty string stands for no snack bar shown, which is why tests wait on
        // !snackBar().isEmpty().
        return bar ? bar->message() : QString();
    }

    SettingsViewState settings() { return m_container.controller(settingsControllerProvider)->state(); }

    void startMeeting(const QString& id)
    {
        // Marking recording id as current is what the page reacts to by locking the cloud switch,
        // refusing deletion and offering a forced logout.
        m_container.controller(meetingControllerProvider)->setCurrentRecording(id, true);
    }

    // Waits for the dialog's button and presses it.
    void press(const QString& buttonKey)
    {
        // The confirm dialog may be built after the click returns, so the button is polled for
        // before pressing.
        ASSERT_TRUE(waitUntil([&] { return m_window.findChild<QPushButton*>(buttonKey) != nullptr; }))
            << buttonKey.toStdString();
        m_window.findChild<QPushButton*>(buttonKey)->click();
    }

    bool dialogOpen() const
    {
        const auto dialogs = m_window.findChildren<AppConfirmDialog*>();
        // Only visible dialogs count, since a closed dialog can remain as a child of the window.
        return std::any_of(dialogs.begin(), dialogs.end(), [](const AppConfirmDialog* dialog) { return dialog->isVisible(); });
    }

    // Log lines are captured from fixture construction onward and are read back by category.
    test::LogCapture m_log;
    std::shared_ptr<MockAreaPorts> m_port =
        std::make_shared<MockAreaPorts>();
    std::shared_ptr<test::FakeAccountsStore> m_accounts =
        std::make_shared<test::FakeAccountsStore>(AccountsRegistryData{QStringLiteral("u-1"), {}});
    ProviderContainer m_container;
    Router m_router{appRoutes(), QStringLiteral("/settings"), nullptr};
    QWidget m_window;
    AppSnackBarHost m_host{&m_window};
    SettingsPage* m_page = nullptr;
    QStringList m_written;
    int m_proxyConfigReads = 0;
    bool m_hasTray = true;
    bool m_canMinimise = true;
};

TEST_F(SettingsPageTest, LoadAppliesTheStoredValuesAndTheCoreFlags)
{
    Stored stored;
    // auto_pause_minutes 3 and pause_timeout_minutes 999 lie outside the sliders' ranges, and the
    // expected 5 and 240 show that the load clamps them. "yue-en" maps to AsrLanguage::yueEn.
    stored.values = {{"noteStyle", "detailed"}, {"recording_enabled", "true"}, {"auto_pause_minutes", "3"},
                     {"pause_timeout_minutes", "999"}, {"close_behavior", "tray"}, {"asr_language", "yue-en"}};
    stored.cloud = true;
    stored.terms = QList<QString>{QStringLiteral("Confera")};
    open(stored);

    SettingsViewState expected;
    expected.noteStyle = NoteStyle::detailed;
    expected.recordingEnabled = true;
    expected.autoPauseMinutes = 5;
    expected.pauseTimeoutMinutes = 240;
    expected.closeBehavior = CloseBehavior::tray;
    expected.asrLanguage = AsrLanguage::yueEn;
    expected.cloudFeaturesEnabled = true;
    EXPECT_EQ(settings(), expected);
    EXPECT_TRUE(key<QRadioButton>("settings-note-style-detailed")->isChecked());
    EXPECT_TRUE(key<QRadioButton>("settings-asr-language-yue-en")->isChecked());
    EXPECT_TRUE(key<QRadioButton>("settings-close-behavior-tray")->isChecked());
    EXPECT_TRUE(key<AppSwitch>("settings-recording-enabled")->isChecked());
    EXPECT_EQ(text("settings-cloud-features-enabled-subtitle"), QStringLiteral("实时转写、智能纪要、问答可用"));
    // Stored.stats defaults to false, so the stats row shows its off text.
    EXPECT_EQ(text("settings-stats-enabled-subtitle"), QStringLiteral("已关闭，不再上报"));
    EXPECT_EQ(m_window.findChild<TermsChipInput*>()->chips(), QList<QString>{QStringLiteral("Confera")});
    EXPECT_EQ(snackBar(), QString());
    // Loading writes nothing back, not even the clamped values.
    EXPECT_TRUE(m_written.isEmpty());
}

// A desktop without a tray: the choice stays in view (a stored one stays
// checked) but cannot be taken, and says what a close does instead.
TEST_F(SettingsPageTest, WithoutATrayTheTrayChoiceIsDisabledWithTheReason)
{
    Stored stored;
    stored.values = {{"close_behavior", "tray"}};
    open(stored);
    // With a tray, a stored tray choice is enabled and there is no reason label.
    EXPECT_TRUE(key<QRadioButton>("settings-close-behavior-tray")->isEnabled());
    EXPECT_EQ(m_window.findChild<QLabel*>(QStringLiteral("settings-close-behavior-tray-unavailable")), nullptr);
    // The old page is deleted before reopening, or findChild on m_window could return its widgets
    // instead of the new page's.
    delete m_page;

    struct Row {
        bool canMinimise;
        QString reason;
    };
    // One row has a desktop that can minimise and one has a desktop that cannot; each expects its
    // own reason text.
    for (const Row& row : {Row{true, QStringLiteral("系统托盘不可用：选此项时，关闭窗口将最小化窗口")},
                           Row{false, QStringLiteral("系统托盘不可用：选此项时，关闭窗口将直接退出")}}) {
        m_hasTray = false;
        m_canMinimise = row.canMinimise;
        open(stored);
        auto* tray = key<QRadioButton>("settings-close-behavior-tray");
        EXPECT_FALSE(tray->isEnabled());
        // The stored choice stays checked even though it can no longer be picked.
        EXPECT_TRUE(tray->isChecked());
        auto* reason = key<QLabel>("settings-close-behavior-tray-unavailable");
        EXPECT_TRUE(reason->isVisibleTo(m_page));
        EXPECT_EQ(reason->text(), row.reason);
        // Plain text makes the label show its text literally, never as rich text.
        EXPECT_EQ(reason->textFormat(), Qt::PlainText);
        EXPECT_TRUE(key<QRadioButton>("settings-close-behavior-exit")->isEnabled());
        key<QRadioButton>("settings-close-behavior-exit")->click();
        EXPECT_EQ(settings().closeBehavior, CloseBehavior::exit);
        delete m_page;
    }
}

TEST_F(SettingsPageTest, FailedReadsKeepTheControllersValuesAndShowOneSnackBar)
{
    // The controller holds exit before the page loads. The failed close_behavior read must leave
    // that value rather than apply the stored tray or a default.
    m_container.controller(settingsControllerProvider)->set(settings::closeBehavior, CloseBehavior::exit);
    Stored stored;
    stored.values = {{"close_behavior", "tray"}};
    stored.failingKeys = {QStringLiteral("close_behavior"), QStringLiteral("auto_pause_minutes")};
    stored.stats = std::nullopt;
    stored.termsFail = true;
    open(stored);

    EXPECT_EQ(settings().closeBehavior, CloseBehavior::exit);
    EXPECT_FALSE(settings().statsEnabled);
    // Several reads fail, yet only one snack bar is shown and nothing is queued behind it.
    EXPECT_EQ(snackBar(), QStringLiteral("设置加载失败，显示为默认值"));
    EXPECT_EQ(m_host.queuedCount(), 0u);
    // The failed terms read shows a retry button in place of the editor.
    EXPECT_NE(m_window.findChild<QPushButton*>(QStringLiteral("settings-work-terms-retry")), nullptr);
    EXPECT_EQ(m_window.findChild<QLineEdit*>(QStringLiteral("settings-work-terms")), nullptr);
    const auto lines = m_log.lines(QStringLiteral("settings"));
    // Of all the failed reads, only the statsEnabled one is logged under the settings category.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines.front().startsWith(QStringLiteral("ERROR statsEnabled 读取失败: NETWORK_ERROR: offline")))
        << lines.front().toStdString();
}

TEST_F(SettingsPageTest, AChangeWritesOnlyItsOwnKey)
{
    // A failed read must not turn into a default written over the stored value.
    Stored stored;
    // The close_behavior read fails. Had the page written defaults back, close_behavior would
    // appear in m_written.
    stored.failingKeys = {QStringLiteral("close_behavior")};
    open(stored);
    m_host.clearSnackBars();

    key<QRadioButton>("settings-note-style-detailed")->click();
    key<QRadioButton>("settings-asr-language-en")->click();
    key<AppSwitch>("settings-auto-pause-enabled")->click();
    // Each click writes only its own key. auto_pause_enabled starts on, so the click writes false.
    EXPECT_EQ(m_written, QStringList({"noteStyle=detailed", "asr_language=en", "auto_pause_enabled=false"}));
    EXPECT_EQ(settings().asrLanguage, AsrLanguage::en);
}

TEST_F(SettingsPageTest, AFailedWriteIsReportedForItsKeyAndKeepsTheNewValue)
{
    open();
    EXPECT_CALL(m_port->settings(), configSet(QStringLiteral("close_behavior"), _)).WillOnce([](const QString&, const QString&) {
        return failingVoid(dbError());
    });
    key<QRadioButton>("settings-close-behavior-exit")->click();
    ASSERT_TRUE(waitUntil([&] { return !snackBar().isEmpty(); }));
    // The error message is appended after this prefix, so only the prefix is compared.
    EXPECT_TRUE(snackBar().startsWith(QStringLiteral("设置保存失败，重启后可能回退：")));
    // The new value stays in the controller and on screen even though the write failed.
    EXPECT_EQ(settings().closeBehavior, CloseBehavior::exit);
    EXPECT_TRUE(key<QRadioButton>("settings-close-behavior-exit")->isChecked());
    const auto lines = m_log.lines(QStringLiteral("settings"));
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(lines.back().startsWith(QStringLiteral("WARN persist close_behavior failed: NETWORK_ERROR")));
}

TEST_F(SettingsPageTest, BeforeTheLoadPreferencesIgnoreTapsButNavigationWorks)
{
    test::Completer<int> held;
    script({});
    // The noteStyle read waits on held, so the load cannot finish. The other keys use the defaults
    // from script({}).
    ON_CALL(m_port->settings(), configGet(QStringLiteral("noteStyle"))).WillByDefault([&](const QString&) -> QCoro::Task<std::optional<QString>> {
        co_await held.task();
        co_return std::nullopt;
    });
    openUnloaded();
    ASSERT_FALSE(m_page->isLoaded());

    // Before the load, clicks on preferences are ignored: detailed stays unchecked and concise
    // stays checked.
    key<QRadioButton>("settings-note-style-detailed")->click();
    EXPECT_FALSE(key<QRadioButton>("settings-note-style-detailed")->isChecked());
    EXPECT_TRUE(key<QRadioButton>("settings-note-style-concise")->isChecked());
    for (const char* name : {"settings-recording-enabled", "settings-auto-pause-enabled",
                             "settings-cloud-features-enabled", "settings-stats-enabled"})
        EXPECT_FALSE(key<AppSwitch>(QString::fromLatin1(name))->isEnabled()) << name;
    EXPECT_FALSE(key<QSlider>("settings-auto-pause-minutes")->isEnabled());
    EXPECT_EQ(text("settings-stats-enabled-subtitle"), QStringLiteral("设置加载中…"));
    EXPECT_EQ(text("settings-cloud-features-enabled-subtitle"), QStringLiteral("设置加载中…"));
    // The controller stays at its defaults and nothing is written.
    EXPECT_EQ(settings(), kDefaultSettingsViewState);
    EXPECT_TRUE(m_written.isEmpty());

    // Navigation rows work while loading. Each one pushes its route, which is checked and popped
    // again.
    for (const auto& [row, location] :
         std::vector<std::pair<const char*, const char*>>{{"settings-recording-management", "/settings/recordings"},
                                                          {"settings-device-migration", "/settings/migration"},
                                                          {"settings-terms", "/terms"},
                                                          {"settings-privacy-policy", "/privacy"},
                                                          {"settings-network-proxy-row", "/settings/network"}}) {
        key<QPushButton>(QString::fromLatin1(row))->click();
        EXPECT_EQ(m_router.current().location, QString::fromLatin1(location)) << row;
        m_router.pop();
    }
    // The logout dialog also opens and cancels before the load finishes.
    key<QPushButton>("settings-logout")->click();
    press(QStringLiteral("settings-logout-cancel"));
    ASSERT_TRUE(waitUntil([&] { return !dialogOpen(); }));
    // Releasing the held read lets the load complete.
    held.complete(0);
    ASSERT_TRUE(waitUntil([&] { return m_page->isLoaded(); }));
}

TEST_F(SettingsPageTest, AutoPauseOffHidesItsSliderButKeepsThePauseLimit)
{
    Stored stored;
    stored.values = {{"auto_pause_enabled", "false"}};
    open(stored);
    // Turning auto-pause off hides only its own slider; the pause timeout slider stays.
    EXPECT_FALSE(key<QSlider>("settings-auto-pause-minutes")->isVisibleTo(&m_window));
    EXPECT_TRUE(key<QSlider>("settings-pause-timeout-minutes")->isVisibleTo(&m_window));
    EXPECT_EQ(text("settings-auto-pause-enabled-subtitle"), QStringLiteral("已关闭"));

    key<AppSwitch>("settings-auto-pause-enabled")->click();
    EXPECT_TRUE(key<QSlider>("settings-auto-pause-minutes")->isVisibleTo(&m_window));
    // Turning it back on shows the slider again. The subtitle uses 30 minutes, since no
    // auto_pause_minutes was stored.
    EXPECT_EQ(text("settings-auto-pause-enabled-subtitle"), QStringLiteral("无发言 30 分钟后自动暂停"));
}

TEST_F(SettingsPageTest, DraggingASliderShowsTheValueAtOnceAndStoresItOnRelease)
{
    open();
    auto* slider = key<QSlider>("settings-pause-timeout-minutes");
    // Holding the slider down makes setValue act like a drag in progress.
    slider->setSliderDown(true);
    slider->setValue(40);  // in steps of five minutes
    // Position 40 at 5 minutes per step is 200 minutes, and the controller follows the drag at
    // once.
    EXPECT_EQ(settings().pauseTimeoutMinutes, 200);
    EXPECT_EQ(text("settings-pause-timeout-minutes-value"), QStringLiteral("200 分钟"));
    // The chosen value is set apart from the upper bound beside it.
    EXPECT_EQ(text("settings-pause-timeout-minutes-max"), QStringLiteral("240 分钟"));
    EXPECT_GT(key<QLabel>("settings-pause-timeout-minutes-value")->font().weight(),
              key<QLabel>("settings-pause-timeout-minutes-max")->font().weight());
    // Nothing is stored while the slider is held.
    EXPECT_TRUE(m_written.isEmpty());
    slider->setSliderDown(false);
    // Release stores the final value exactly once.
    EXPECT_EQ(m_written, QStringList({"pause_timeout_minutes=200"}));
}

// A stray scroll over a slider must move the page, never become a stored preference.
TEST_F(SettingsPageTest, ASliderTakesTheWheelOnlyWhenFocusedAndKeysStoreAtOnce)
{
    // A shorter window makes the page scroll, which the maximum check below requires.
    m_window.resize(900, 400);
    open();
    auto* slider = key<QSlider>("settings-pause-timeout-minutes");
    const auto areas = m_page->findChildren<QScrollArea*>();
    const auto area = std::find_if(areas.begin(), areas.end(),
                                   [slider](QScrollArea* a) { return a->widget() && a->widget()->isAncestorOf(slider); });
    ASSERT_NE(area, areas.end());
    QScrollBar* bar = (*area)->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    // Position 20 is 100 minutes. setValue on an unheld slider stores it, so the list is cleared
    // to isolate the wheel's effect.
    slider->setValue(20);
    m_written.clear();

    const auto wheel = [slider](int delta) {
        const QPointF centre = QRectF(slider->rect()).center();
        QWheelEvent event(centre, slider->mapToGlobal(centre), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        // As from the window system: only such wheel events travel on to the parents.
        QSpontaneKeyEvent::setSpontaneous(&event);
        // notify sends the event straight to the slider, as delivery from the window system would.
        qApp->notify(slider, &event);
    };
    bar->setValue(0);
    // One notch down over an unfocused slider leaves the value and stored data unchanged and
    // scrolls the page instead.
    wheel(-120);
    EXPECT_EQ(slider->value(), 20);
    EXPECT_TRUE(m_written.isEmpty());
    EXPECT_GT(bar->value(), 0);
    EXPECT_FALSE(slider->hasFocus());

    // Keyboard focus needs an active window, so the window is activated before focusing the
    // slider.
    m_window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&m_window));
    slider->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(slider->hasFocus());
    const int scrolled = bar->value();
    // Once focused, one notch up moves one step, 20 to 21, which is 105 minutes. It is stored at
    // once and the page does not scroll.
    wheel(120);
    EXPECT_EQ(slider->value(), 21);
    EXPECT_EQ(bar->value(), scrolled);
    EXPECT_EQ(m_written, QStringList({"pause_timeout_minutes=105"}));

    m_written.clear();
    // The Left key steps back to 20 and stores 100 without any release.
    QTest::keyClick(slider, Qt::Key_Left);
    EXPECT_EQ(slider->value(), 20);
    EXPECT_EQ(m_written, QStringList({"pause_timeout_minutes=100"}));
}

TEST_F(SettingsPageTest, ACurrentMeetingLocksOnlyTheCloudSwitch)
{
    open();
    startMeeting(QStringLiteral("m1"));
    // The in-progress meeting disables the cloud switch but leaves the stats switch enabled.
    EXPECT_FALSE(key<AppSwitch>("settings-cloud-features-enabled")->isEnabled());
    EXPECT_EQ(text("settings-cloud-features-enabled-subtitle"), QStringLiteral("会议进行中，结束后可修改"));
    EXPECT_EQ(text("settings-cloud-features-card-subtitle"),
              QStringLiteral("会议进行中，结束后可修改（进行中的会议不受开关影响）"));
    EXPECT_TRUE(key<AppSwitch>("settings-stats-enabled")->isEnabled());

    m_container.controller(meetingControllerProvider)->clearRecording();
    EXPECT_TRUE(key<AppSwitch>("settings-cloud-features-enabled")->isEnabled());
    // With the meeting cleared, the switch unlocks and shows its off text, since Stored.cloud
    // defaults to false.
    EXPECT_EQ(text("settings-cloud-features-enabled-subtitle"), QStringLiteral("已停用，仅本地功能可用"));
}

TEST_F(SettingsPageTest, ARejectedCloudSwitchRollsBackToTheOppositeValue)
{
    open();
    // Turning cloud on from false is rejected by the port.
    EXPECT_CALL(m_port->settings(), setCloudFeaturesEnabled(true)).WillOnce([](bool) { return failingVoid(dbError()); });
    key<AppSwitch>("settings-cloud-features-enabled")->click();
    ASSERT_TRUE(waitUntil([&] { return !snackBar().isEmpty(); }));
    EXPECT_EQ(snackBar(), QStringLiteral("云端功能开关保存失败，功能仍处于关闭状态，请重试"));
    // The failed save rolls back to false, and the switch follows.
    EXPECT_FALSE(settings().cloudFeaturesEnabled);
    EXPECT_FALSE(key<AppSwitch>("settings-cloud-features-enabled")->isChecked());
}

// Each reply of the core is a row of the controller's tests; here the
// switch follows the value rolled back to.
TEST_F(SettingsPageTest, ARejectedStatsSwitchShowsWhatItRolledBackTo)
{
    Stored stored;
    stored.stats = true;
    open(stored);
    // Turning stats off fails, and so does the read made after the failure. The page then settles
    // on the opposite of the attempted value, true.
    EXPECT_CALL(m_port->settings(), setStatsEnabled(false)).WillOnce([](bool) { return failingVoid(dbError()); });
    EXPECT_CALL(m_port->settings(), statsEnabled()).WillOnce([] { return failing<bool>(dbError()); });
    key<AppSwitch>("settings-stats-enabled")->click();
    ASSERT_TRUE(waitUntil([&] { return !snackBar().isEmpty(); }));
    EXPECT_EQ(snackBar(), QStringLiteral("统计开关保存失败，统计仍处于开启状态，请重试"));
    EXPECT_TRUE(settings().statsEnabled);
    EXPECT_TRUE(key<AppSwitch>("settings-stats-enabled")->isChecked());
}

TEST_F(SettingsPageTest, AFailedTermsSaveOffersARetryAndASuccessfulOneReplacesTheMessage)
{
    open();
    m_host.clearSnackBars();
    QList<QList<QString>> saved;
    // Three saves are scripted: the first fails, the retry fails again, and the next save
    // succeeds.
    EXPECT_CALL(m_port->settings(), setWorkBackground(_))
        .WillOnce([&](const QList<QString>& terms) {
            saved.push_back(terms);
            return failingVoid(dbError());
        })
        .WillOnce([&](const QList<QString>& terms) {
            saved.push_back(terms);
            return failingVoid(dbError());
        })
        .WillOnce([&](const QList<QString>& terms) {
            saved.push_back(terms);
            return readyVoid();
        });
    auto* input = key<QLineEdit>("settings-work-terms");
    QTest::keyClicks(input, QStringLiteral("pgvector"));
    QTest::keyClick(input, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !snackBar().isEmpty(); }));
    EXPECT_TRUE(snackBar().startsWith(QStringLiteral("保存失败：")));
    EXPECT_TRUE(snackBar().endsWith(QStringLiteral("（本次更改未保存）")));

    // The retry saves the same list again.
    ASSERT_NE(m_host.currentSnackBar()->actionButton(), nullptr);
    EXPECT_EQ(m_host.currentSnackBar()->actionButton()->text(), QStringLiteral("重试"));
    m_host.currentSnackBar()->actionButton()->click();
    ASSERT_TRUE(waitUntil([&] { return saved.size() == 2; }));
    // The retry sends the identical list again, not a rebuilt one.
    EXPECT_EQ(saved[1], saved[0]);
    ASSERT_TRUE(waitUntil([&] { return snackBar().startsWith(QStringLiteral("保存失败：")); }));

    // The unsaved term stays in the editor, so adding a second term saves both.
    QTest::keyClicks(input, QStringLiteral("recall"));
    QTest::keyClick(input, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return snackBar() == QStringLiteral("已保存，下一场会议生效"); }));
    // The saved message replaces the error, with nothing queued behind it.
    EXPECT_EQ(m_host.queuedCount(), 0u);
    EXPECT_EQ(saved.back(), (QList<QString>{QStringLiteral("pgvector"), QStringLiteral("recall")}));
}

TEST_F(SettingsPageTest, ARetriedTermsLoadBringsTheEditorBack)
{
    Stored stored;
    stored.termsFail = true;
    open(stored);
    // The retried load returns one term, and the editor comes back with it.
    EXPECT_CALL(m_port->settings(), getWorkBackground()).WillOnce([] {
        return ready(std::optional<QList<QString>>(QList<QString>{QStringLiteral("OKR")}));
    });
    key<QPushButton>("settings-work-terms-retry")->click();
    ASSERT_TRUE(waitUntil([&] { return m_window.findChild<QLineEdit*>(QStringLiteral("settings-work-terms")); }));
    EXPECT_EQ(m_window.findChild<TermsChipInput*>()->chips(), QList<QString>{QStringLiteral("OKR")});
}

TEST_F(SettingsPageTest, TheProxyRowIsReadAgainAfterTheNetworkPage)
{
    Stored stored;
    // The proxy read fails, so the row shows the loading text.
    stored.proxy = std::nullopt;
    open(stored);
    EXPECT_EQ(text("settings-network-proxy-row-subtitle"), QStringLiteral("设置加载中…"));
    const int readsBefore = m_proxyConfigReads;
    (void)m_container.read(proxyConfigProvider);

    // After coming back from the network page, the page reads proxyConfigGet again and gets the
    // new config.
    EXPECT_CALL(m_port->settings(), proxyConfigGet()).WillOnce([] {
        return ready(ProxyConfig{ProxyMode::http, QStringLiteral("10.0.0.2"), 3128});
    });
    key<QPushButton>("settings-network-proxy-row")->click();
    EXPECT_EQ(m_router.current().location, QStringLiteral("/settings/network"));
    m_router.pop();
    ASSERT_TRUE(waitUntil([&] { return text("settings-network-proxy-row-subtitle") != QStringLiteral("设置加载中…"); }));
    EXPECT_EQ(text("settings-network-proxy-row-subtitle"), QStringLiteral("已开启 · 10.0.0.2:3128"));
    (void)m_container.read(proxyConfigProvider);
    // More than one extra build since readsBefore means the provider was refreshed after the
    // return, not only by the read above.
    EXPECT_GT(m_proxyConfigReads, readsBefore + 1);
}

TEST_F(SettingsPageTest, CancellingTheForcedLogoutLeavesTheMeetingAndTheLogin)
{
    open();
    startMeeting(QStringLiteral("m7"));
    // Cancelling must neither abort the meeting nor clear the login.
    EXPECT_CALL(m_port->meetings(), markMeetingAborted(_)).Times(0);
    EXPECT_CALL(m_port->account(), clearAuth()).Times(0);
    key<QPushButton>("settings-logout")->click();
    press(QStringLiteral("settings-logout-cancel"));
    ASSERT_TRUE(waitUntil([&] { return !dialogOpen(); }));
    // Spinning gives any late abort or clearAuth the chance to run before the checks.
    test::spinFor(std::chrono::milliseconds(50));
    EXPECT_EQ(m_container.controller(meetingControllerProvider)->state().currentRecordingId, QStringLiteral("m7"));
    EXPECT_EQ(m_accounts->clearCurrentCalls, 0);
}

TEST_F(SettingsPageTest, AForcedLogoutAbortsTheMeetingBeforeClearingTheLogin)
{
    open();
    startMeeting(QStringLiteral("m7"));
    // The sequence requires the meeting to be aborted before clearAuth is called.
    testing::Sequence order;
    EXPECT_CALL(m_port->meetings(), markMeetingAborted(QStringLiteral("m7"))).InSequence(order).WillOnce([](const QString&) {
        return readyVoid();
    });
    EXPECT_CALL(m_port->account(), clearAuth()).InSequence(order).WillOnce([] { return readyVoid(); });
    key<QPushButton>("settings-logout")->click();
    press(QStringLiteral("settings-logout-force"));
    ASSERT_TRUE(waitUntil([&] { return m_accounts->clearCurrentCalls == 1; }));
    EXPECT_FALSE(m_container.controller(meetingControllerProvider)->state().currentRecordingId.has_value());
    EXPECT_FALSE(m_accounts->data.current.has_value());
    // A forced logout that succeeds shows no snack bar.
    EXPECT_EQ(snackBar(), QString());
    const auto lines = m_log.lines(QStringLiteral("auth"));
    EXPECT_NE(std::find(lines.begin(), lines.end(), QStringLiteral("INFO logout (force, recording=m7)")), lines.end());
}

TEST_F(SettingsPageTest, ARejectedClearAuthStillForgetsTheCurrentAccount)
{
    open();
    m_host.clearSnackBars();
    // clearAuth fails, yet the current account is still cleared. The snack bar shows the error's
    // user message.
    EXPECT_CALL(m_port->account(), clearAuth()).WillOnce([] {
        return failingVoid(ApiError(QStringLiteral("NETWORK_ERROR"), QStringLiteral("offline")));
    });
    key<QPushButton>("settings-logout")->click();
    press(QStringLiteral("settings-logout-confirm"));
    ASSERT_TRUE(waitUntil([&] { return m_accounts->clearCurrentCalls == 1; }));
    EXPECT_FALSE(m_accounts->data.current.has_value());
    EXPECT_EQ(snackBar(), CfException::fromApiError(dbError()).userMessage());
}

TEST_F(SettingsPageTest, DeletionDuringAMeetingIsRefusedWithoutDialogOrCoreCall)
{
    open();
    m_host.clearSnackBars();
    startMeeting(QStringLiteral("m7"));
    // Deletion during a meeting is refused before any dialog opens or the core is called.
    EXPECT_CALL(m_port->account(), deleteAccount()).Times(0);
    key<QPushButton>("settings-delete-account")->click();
    test::spinFor(std::chrono::milliseconds(50));
    EXPECT_FALSE(dialogOpen());
    EXPECT_EQ(snackBar(), QStringLiteral("会议进行中，请先结束会议再注销账号"));
    EXPECT_EQ(m_accounts->clearCurrentCalls, 0);
}

TEST_F(SettingsPageTest, AFailedDeletionKeepsTheRegistryAndShowsNoSuccess)
{
    open();
    m_host.clearSnackBars();
    EXPECT_CALL(m_port->account(), deleteAccount()).WillOnce([] { return failingVoid(dbError()); });
    key<QPushButton>("settings-delete-account")->click();
    press(QStringLiteral("settings-delete-account-confirm"));
    ASSERT_TRUE(waitUntil([&] { return !snackBar().isEmpty(); }));
    EXPECT_EQ(snackBar(), CfException::fromApiError(dbError()).userMessage());
    // Spinning makes sure a late clearCurrent would already be counted.
    test::spinFor(std::chrono::milliseconds(50));
    EXPECT_EQ(m_accounts->clearCurrentCalls, 0);
    EXPECT_TRUE(m_accounts->data.current.has_value());
}

TEST_F(SettingsPageTest, AConfirmedDeletionForgetsTheAccountAndSaysSo)
{
    open();
    m_host.clearSnackBars();
    EXPECT_CALL(m_port->account(), deleteAccount()).WillOnce([] { return readyVoid(); });
    key<QPushButton>("settings-delete-account")->click();
    press(QStringLiteral("settings-delete-account-confirm"));
    ASSERT_TRUE(waitUntil([&] { return snackBar() == QStringLiteral("账号已注销"); }));
    EXPECT_EQ(m_accounts->clearCurrentCalls, 1);
}

// The core's logout takes the page away while the deletion still runs; its
// word then stands on the root host, above whatever page comes next.
TEST_F(SettingsPageTest, TheDeletionsWordOutlivesThePageOnTheRootHost)
{
    // A host registered under rootMessengerKey receives messages that outlive the page.
    QWidget root;
    AppSnackBarHost rootHost(&root, &rootMessengerKey());
    open();
    m_host.clearSnackBars();
    auto gate = std::make_shared<test::Gate>();
    bool asked = false;
    // The deletion is held on the gate until the test has deleted the page.
    EXPECT_CALL(m_port->account(), deleteAccount()).WillOnce([gate, &asked] {
        asked = true;
        return gatedVoid(gate);
    });
    key<QPushButton>("settings-delete-account")->click();
    press(QStringLiteral("settings-delete-account-confirm"));
    ASSERT_TRUE(waitUntil([&] { return asked; }));
    delete m_page;
    m_page = nullptr;
    // Releasing the gate lets the deletion finish with no page left.
    gate->release();
    ASSERT_TRUE(waitUntil([&] { return rootHost.currentSnackBar() != nullptr; }));
    EXPECT_EQ(rootHost.currentSnackBar()->message(), QStringLiteral("账号已注销"));
    EXPECT_EQ(m_accounts->clearCurrentCalls, 1);
    // Nothing is shown on the page's own host.
    EXPECT_EQ(snackBar(), QString());
}

TEST_F(SettingsPageTest, AFailedAbortOrAnUnexpectedClearAuthFailureDoesNotStopTheLogout)
{
    open();
    m_host.clearSnackBars();
    startMeeting(QStringLiteral("m7"));
    // The abort fails with an ApiError, and clearAuth throws an exception of a different type.
    EXPECT_CALL(m_port->meetings(), markMeetingAborted(_)).WillOnce([](const QString&) { return failingVoid(dbError()); });
    EXPECT_CALL(m_port->account(), clearAuth()).WillOnce([] { return failingVoid(std::runtime_error("bridge gone")); });
    key<QPushButton>("settings-logout")->click();
    press(QStringLiteral("settings-logout-force"));
    ASSERT_TRUE(waitUntil([&] { return m_accounts->clearCurrentCalls == 1; }));
    EXPECT_EQ(snackBar(), QStringLiteral("会议中断失败，重启后可在首页恢复提示中处理"));
    // Both failures are reported: the abort message is current and the logout message waits in the
    // queue.
    ASSERT_EQ(m_host.queuedCount(), 1u);
    m_host.hideCurrentSnackBar();
    EXPECT_EQ(snackBar(), QStringLiteral("登出失败，请重试"));
    const auto lines = m_log.lines(QStringLiteral("auth"));
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const QString& line) {
        return line.startsWith(QStringLiteral("ERROR clearAuth 未预期异常: "));
    }));
}

TEST_F(SettingsPageTest, AnUnwritableRegistryAfterDeletionIsLoggedAndTheDeletionStillReported)
{
    open();
    m_host.clearSnackBars();
    // The fake store fails clearCurrent after the core's deletion has succeeded.
    m_accounts->failClearCurrent = true;
    EXPECT_CALL(m_port->account(), deleteAccount()).WillOnce([] { return readyVoid(); });
    key<QPushButton>("settings-delete-account")->click();
    press(QStringLiteral("settings-delete-account-confirm"));
    // The deletion is still reported, and the failure appears only in the log.
    ASSERT_TRUE(waitUntil([&] { return snackBar() == QStringLiteral("账号已注销"); }));
    const auto lines = m_log.lines(QStringLiteral("auth"));
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const QString& line) {
        return line.startsWith(QStringLiteral("ERROR clearCurrent 失败（注销后续）"));
    }));
}

// "去设置" elsewhere opens the page at the cloud switch (22 wheel notches
// down from the top), focused once it can be changed, with the way back.
TEST_F(SettingsPageTest, OpenedAtTheCloudLandingShowsTheSwitchFocusedAndLeadsBack)
{
    Stored stored;
    stored.terms = QList<QString>{QStringLiteral("Confera"), QStringLiteral("预算")};
    script(stored);
    m_router.go(QStringLiteral("/importing"));
    // The settings route is pushed from /importing with the cloud landing. spawn runs the push
    // without waiting for it.
    spawn(m_router.push(QString::fromLatin1(kSettingsRoute), RouteArgument(SettingsLanding::cloudFeatures)));
    // The page is built with the same landing argument the route was pushed with.
    m_page = test::buildRoutedPage<SettingsPage>(m_container, m_router, QString::fromLatin1(kSettingsRoute), &m_window,
                                                 RouteArgument(SettingsLanding::cloudFeatures));
    m_page->resize(m_window.size());
    m_window.show();
    m_window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&m_window));
    auto* cloud = key<AppSwitch>("settings-cloud-features-enabled");
    // Focus arrives only once the load has finished and the switch can be changed.
    ASSERT_TRUE(waitUntil([&] { return m_page->isLoaded() && cloud->hasFocus(); }));
    const auto areas = m_page->findChildren<QScrollArea*>();
    const auto area = std::find_if(areas.begin(), areas.end(),
                                   [cloud](QScrollArea* a) { return a->widget() && a->widget()->isAncestorOf(cloud); });
    ASSERT_NE(area, areas.end());
    QWidget* viewport = (*area)->viewport();
    EXPECT_GT((*area)->verticalScrollBar()->value(), 0);
    // The switch's rectangle, in viewport coordinates, must lie wholly inside the visible
    // viewport.
    const QRect shown(cloud->mapTo(viewport, QPoint(0, 0)), cloud->size());
    EXPECT_TRUE(viewport->rect().contains(shown)) << "the switch lies outside the view";

    // The back button pops to /importing.
    key<QToolButton>("settings-back")->click();
    EXPECT_EQ(m_router.current().location, QStringLiteral("/importing"));
}

TEST_F(SettingsPageTest, OpenedWithoutALandingStartsAtTheTopWithoutAWayBack)
{
    m_router.go(QStringLiteral("/home"));
    spawn(m_router.push(QString::fromLatin1(kSettingsRoute)));
    script({});
    m_page = test::buildRoutedPage<SettingsPage>(m_container, m_router, QString::fromLatin1(kSettingsRoute), &m_window);
    m_page->resize(m_window.size());
    m_window.show();
    ASSERT_TRUE(waitUntil([&] { return m_page->isLoaded(); }));
    // Draining events lets any deferred scroll run before the positions are checked.
    test::drainEvents();
    for (QScrollArea* area : m_page->findChildren<QScrollArea*>())
        EXPECT_EQ(area->verticalScrollBar()->value(), 0);
    // Without a landing, no back button is built.
    EXPECT_EQ(m_page->findChild<QToolButton*>(QStringLiteral("settings-back")), nullptr);
}

struct ProxySubtitleCase {
    // nullopt stands for a proxy config that has not loaded yet.
    std::optional<ProxyConfig> config;
    const char* expected;
};

// Failing cases are printed by their expected text instead of raw struct bytes.
void PrintTo(const ProxySubtitleCase& row, std::ostream* out)
{
    *out << row.expected;
}

class ProxySubtitleTest : public testing::TestWithParam<ProxySubtitleCase> {};

TEST_P(ProxySubtitleTest, SummarisesModeAndAddress)
{
    EXPECT_EQ(settingsProxySubtitle(GetParam().config), QString::fromUtf8(GetParam().expected));
}

// In these cases, port 0 drops ":port" and an empty host leaves only the prefix. off with no host
// gives its own text, while off with a host still shows the address.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProxySubtitleTest,
    testing::Values(ProxySubtitleCase{std::nullopt, "设置加载中…"},
                    ProxySubtitleCase{ProxyConfig{ProxyMode::off, QStringLiteral("proxy.lan"), 8080},
                                      "已关闭 · proxy.lan:8080"},
                    ProxySubtitleCase{ProxyConfig{ProxyMode::off, QStringLiteral("proxy.lan"), 0}, "已关闭 · proxy.lan"},
                    ProxySubtitleCase{ProxyConfig{ProxyMode::socks5, QString(), 1080}, "已开启 · "},
                    ProxySubtitleCase{ProxyConfig{ProxyMode::http, QStringLiteral("10.0.0.1"), 3128},
                                      "已开启 · 10.0.0.1:3128"},
                    ProxySubtitleCase{ProxyConfig{ProxyMode::off, QString(), 8080}, "未配置"}));

} // namespace
} // namespace cf
