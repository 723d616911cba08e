// The proxy panel as a widget over a scripted port, found by its keys.

#include <memory>

#include <gmock/gmock.h>

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest/QTest>

#include "core/log_capture.h"
#include "core/port_override.h"
#include "core/providers/core_providers.h"
#include "core/ready_tasks.h"
#include "features/proxy/ui/proxy_config_panel.h"
#include "native/api_error.h"
#include "native/generated/mock_area_ports.h"
#include "native/generated/mock_settings_port.h"
#include "platform/state/provider_container.h"
#include "support/run_task.h"
#include "support/widget_lookup.h"
#include "support/window_clicks.h"
#include "ui/theme/app_design_tokens.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/app_snack_bar.h"

namespace cf {
namespace {

using test::failing;
using test::failingVoid;
using test::ready;
using test::readyVoid;
using test::waitUntil;
using testing::_;

// The settings port sits inside MockAreaPorts; proxyConfigProvider is overridden so that each read
// of it bumps m_proxyConfigReads, which the corner entry tests use to count reads.
class ProxyConfigPanelTest : public testing::Test {
protected:
    ProxyConfigPanelTest()
    {
        test::usePort(m_container, m_port);
        // Each read of the provider counts once; the corner entry tests expect 1 after creation
        // and 2 after the dialog closes.
        m_container.overrideWith(proxyConfigProvider, [this](Ref) {
            ++m_proxyConfigReads;
            return ready(ProxyConfig{ProxyMode::off, QString(), 0});
        });
        m_window.resize(600, 600);
    }

    // Expects exactly one proxyConfigGet returning stored, then waits until the model reports
    // loaded, so later steps act on a filled form.
    void open(const ProxyConfig& stored)
    {
        EXPECT_CALL(m_port->settings(), proxyConfigGet()).WillOnce([stored] { return ready(stored); });
        openPanel();
        ASSERT_TRUE(waitUntil([&] { return m_panel->model().loaded; }));
    }

    // Creates the panel without waiting for it to load; m_window is its parent and deletes it.
    void openPanel()
    {
        m_panel = new ProxyConfigPanel(composeProxyConfigSource(m_container), &m_window);
        m_window.show();
    }

    template <typename W>
    W* key(const char* name)
    {
        return test::keyedChild<W>(m_panel, name);
    }

    // Selecting all first makes the typed text replace the field's content instead of being
    // appended to it.
    void type(const char* field, const QString& text)
    {
        auto* edit = key<QLineEdit>(field);
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }

    // The current snack bar's message, or an empty string when none is shown.
    QString snackBar() const
    {
        AppSnackBar* bar = m_host.currentSnackBar();
        return bar ? bar->message() : QString();
    }

    test::LogCapture m_log;
    std::shared_ptr<MockAreaPorts> m_port = std::make_shared<MockAreaPorts>();
    ProviderContainer m_container;
    QWidget m_window;
    // Snack bars shown over m_window are looked up here; clearSnackBars lets a test wait for the
    // next bar instead of seeing the old one.
    AppSnackBarHost m_host{&m_window};
    ProxyConfigPanel* m_panel = nullptr;
    int m_proxyConfigReads = 0;
};

TEST_F(ProxyConfigPanelTest, PortZeroOpensEmptyAndModeOffCanBeSavedButNotTested)
{
    // Port 0 opens as an empty field; mode off can be saved but not tested.
    open(ProxyConfig{ProxyMode::off, QString(), 0});
    EXPECT_TRUE(key<QLineEdit>("proxy-panel-port")->text().isEmpty());
    EXPECT_TRUE(key<QRadioButton>("proxy-panel-mode-off")->isChecked());
    EXPECT_TRUE(key<QPushButton>("proxy-panel-save")->isEnabled());
    EXPECT_FALSE(key<QPushButton>("proxy-panel-test")->isEnabled());
}

// The fields are filled and outlined, and the outline becomes the primary
// ring while one has the focus.
TEST_F(ProxyConfigPanelTest, TheFieldsWearTheThemesOutlineAndFocusRing)
{
    // The theme is applied to the whole application before opening so the fields are painted with
    // its colors.
    AppTheme::apply(*qApp, AppTheme::buildTheme());
    open(ProxyConfig{ProxyMode::http, QStringLiteral("127.0.0.1"), 8888});
    m_window.activateWindow();
    // At mid height, pixel 0 is the outline and pixel 4 is the fill; once a field has focus, pixel
    // 1 must be the primary color.
    for (const char* name : {"proxy-panel-host", "proxy-panel-port"}) {
        auto* field = key<QLineEdit>(name);
        ASSERT_TRUE(field->isEnabled()) << name;
        const int middle = field->height() / 2;
        EXPECT_EQ(field->grab().toImage().pixelColor(0, middle), AppColorScheme::of().outlineVariant) << name;
        EXPECT_EQ(field->grab().toImage().pixelColor(4, middle), AppDesignTokens::of().surfaceSubtle) << name;
        field->setFocus();
        // Focus arrives through the event loop, so the test waits for it before grabbing the field
        // again.
        ASSERT_TRUE(waitUntil([&] { return field->hasFocus(); })) << name;
        EXPECT_EQ(field->grab().toImage().pixelColor(1, middle), AppColorScheme::of().primary) << name;
        field->clearFocus();
    }
}

TEST_F(ProxyConfigPanelTest, AFailedReadLeavesEveryControlDisabled)
{
    EXPECT_CALL(m_port->settings(), proxyConfigGet()).WillOnce([] {
        return failing<ProxyConfig>(ApiError(QStringLiteral("DB_ERROR"), QStringLiteral("locked")));
    });
    openPanel();
    // The failed read is logged asynchronously, so the test waits for the first line before
    // checking the controls.
    ASSERT_TRUE(waitUntil([&] { return !m_log.lines(QStringLiteral("settings.network")).empty(); }));
    EXPECT_EQ(m_log.lines(QStringLiteral("settings.network")).front(),
              QStringLiteral("WARN 代理配置读回失败，面板保持禁用门控"));
    // All three mode buttons, both fields and both action buttons stay disabled after the failed
    // read.
    for (const char* name : {"proxy-panel-mode-off", "proxy-panel-mode-http", "proxy-panel-mode-socks5"})
        EXPECT_FALSE(key<QRadioButton>(name)->isEnabled()) << name;
    EXPECT_FALSE(key<QLineEdit>("proxy-panel-host")->isEnabled());
    EXPECT_FALSE(key<QLineEdit>("proxy-panel-port")->isEnabled());
    EXPECT_FALSE(key<QPushButton>("proxy-panel-test")->isEnabled());
    EXPECT_FALSE(key<QPushButton>("proxy-panel-save")->isEnabled());
}

TEST_F(ProxyConfigPanelTest, SavingComparesWithWhatWasReadWhenThePanelOpened)
{
    const ProxyConfig stored{ProxyMode::http, QStringLiteral("10.0.0.1"), 8080};
    open(stored);
    // WillRepeatedly because this test saves three times.
    EXPECT_CALL(m_port->settings(), proxyConfigSet(_)).WillRepeatedly([](const ProxyConfig&) { return readyVoid(); });
    key<QPushButton>("proxy-panel-save")->click();
    // The first save keeps the stored values, so the plain saved message appears.
    ASSERT_TRUE(waitUntil([&] { return snackBar() == QStringLiteral("已保存"); }));

    // Clearing the bar makes each later wait see a new bar rather than the previous one.
    m_host.clearSnackBars();
    // " 3128 " is trimmed to 3128, which differs from the 8080 read at opening, so the message
    // with the restart notice follows.
    type("proxy-panel-port", QStringLiteral(" 3128 "));
    key<QPushButton>("proxy-panel-save")->click();
    ASSERT_TRUE(waitUntil([&] { return snackBar() == QStringLiteral("已保存，重启应用后生效"); }));
    m_host.clearSnackBars();
    // The wait lets the button come back on after the previous save. Saving 3128 again still shows
    // the restart notice, because the comparison is with the config read when the panel opened,
    // not with the last save.
    ASSERT_TRUE(waitUntil([&] { return key<QPushButton>("proxy-panel-save")->isEnabled(); }));
    key<QPushButton>("proxy-panel-save")->click();
    ASSERT_TRUE(waitUntil([&] { return snackBar() == QStringLiteral("已保存，重启应用后生效"); }));
}

TEST_F(ProxyConfigPanelTest, ARejectedSaveShowsTheReasonUnderTheHostUntilTheNextEdit)
{
    // A PROXY_CONFIG_INVALID rejection puts its user message in the host error label; typing a
    // single character, even in the port field, hides it again.
    open(ProxyConfig{ProxyMode::http, QStringLiteral("proxy.local"), 8080});
    EXPECT_CALL(m_port->settings(), proxyConfigSet(_)).WillOnce([](const ProxyConfig&) {
        return failingVoid(ApiError(QStringLiteral("PROXY_CONFIG_INVALID"), QString()));
    });
    key<QPushButton>("proxy-panel-save")->click();
    auto* hostError = key<QLabel>("proxy-panel-host-error");
    ASSERT_TRUE(waitUntil([&] { return !hostError->isHidden(); }));
    EXPECT_EQ(hostError->text(), QStringLiteral("代理配置校验未通过，请检查地址与端口"));
    QTest::keyClicks(key<QLineEdit>("proxy-panel-port"), QStringLiteral("1"));
    EXPECT_TRUE(hostError->isHidden());
}

TEST_F(ProxyConfigPanelTest, OtherSaveFailuresShowTheSnackBar)
{
    // DB_ERROR on save is not a validation rejection, so it goes to the snack bar and not under
    // the host.
    open(ProxyConfig{ProxyMode::off, QString(), 0});
    EXPECT_CALL(m_port->settings(), proxyConfigSet(_)).WillOnce([](const ProxyConfig&) {
        return failingVoid(ApiError(QStringLiteral("DB_ERROR"), QStringLiteral("disk")));
    });
    key<QPushButton>("proxy-panel-save")->click();
    ASSERT_TRUE(waitUntil([&] { return snackBar() == QStringLiteral("代理设置保存失败，请重试"); }));
}

TEST_F(ProxyConfigPanelTest, TheTestSendsTheTrimmedFormAndShowsTheResultLine)
{
    open(ProxyConfig{ProxyMode::off, QString(), 0});
    // After switching to socks5 and typing a padded host, the expectation requires the trimmed
    // host and the numeric port.
    key<QRadioButton>("proxy-panel-mode-socks5")->click();
    type("proxy-panel-host", QStringLiteral("  127.0.0.1 "));
    type("proxy-panel-port", QStringLiteral("1080"));
    EXPECT_CALL(m_port->settings(), proxyTestConnection(ProxyMode::socks5, QStringLiteral("127.0.0.1"), 1080))
        .WillOnce([](ProxyMode, const QString&, std::uint16_t) {
            return ready(ProxyProbeResult{false, std::nullopt, ProbeFailReason::proxyRefused, std::nullopt});
        });
    key<QPushButton>("proxy-panel-test")->click();
    auto* result = key<QLabel>("proxy-panel-result");
    ASSERT_TRUE(waitUntil([&] { return !result->isHidden(); }));
    // A refusal without a status code leaves the parentheses empty.
    EXPECT_EQ(result->text(), QStringLiteral("代理拒绝了连接（），请确认代理允许转发该地址"));
}

TEST_F(ProxyConfigPanelTest, AFailedTestReadsAsGatewayUnreachable)
{
    open(ProxyConfig{ProxyMode::http, QStringLiteral("127.0.0.1"), 8888});
    EXPECT_CALL(m_port->settings(), proxyTestConnection(_, _, _)).WillOnce([](ProxyMode, const QString&, std::uint16_t) {
        // A thrown probe exception shows the generic unreachable line, and the test button is
        // enabled again afterwards.
        return failing<ProxyProbeResult>(std::runtime_error("boom"));
    });
    key<QPushButton>("proxy-panel-test")->click();
    auto* result = key<QLabel>("proxy-panel-result");
    ASSERT_TRUE(waitUntil([&] { return !result->isHidden(); }));
    EXPECT_EQ(result->text(), QStringLiteral("未能通过代理连接到服务器，请检查代理出口网络"));
    EXPECT_TRUE(key<QPushButton>("proxy-panel-test")->isEnabled());
}

TEST_F(ProxyConfigPanelTest, TheCornerEntryFetchesTheSettingAndClosingItsDialogReadsItAgain)
{
    // Creating the corner entry reads the provider once; the dialog's panel loads through
    // proxyConfigGet, and closing the dialog reads the provider a second time.
    EXPECT_CALL(m_port->settings(), proxyConfigGet()).WillOnce([] { return ready(ProxyConfig{ProxyMode::off, QString(), 0}); });
    auto* entry = new ProxyCornerEntry(composeProxyConfigSource(m_container), &m_window);
    m_window.show();
    EXPECT_EQ(m_proxyConfigReads, 1);
    entry->findChild<QPushButton*>(QStringLiteral("page-proxy-entry"))->click();
    QDialog* dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        dialog = m_window.findChild<QDialog*>(QStringLiteral("proxy-config-dialog"));
        // The dialog appears asynchronously; wait for both the dialog and its loaded panel before
        // closing it.
        return dialog && dialog->findChild<ProxyConfigPanel*>() && dialog->findChild<ProxyConfigPanel*>()->model().loaded;
    }));
    dialog->findChild<QPushButton*>(QStringLiteral("proxy-dialog-close"))->click();
    ASSERT_TRUE(waitUntil([&] { return !m_window.findChild<QDialog*>(QStringLiteral("proxy-config-dialog")); }));
    ASSERT_TRUE(waitUntil([&] { return m_proxyConfigReads == 2; }));
}

TEST_F(ProxyConfigPanelTest, AClickOutsideTheDialogClosesItButOneInsideDoesNot)
{
    // WillRepeatedly allows however many reads the dialog makes.
    EXPECT_CALL(m_port->settings(), proxyConfigGet()).WillRepeatedly([] { return ready(ProxyConfig{ProxyMode::off, QString(), 0}); });
    m_window.resize(900, 700);
    auto* entry = new ProxyCornerEntry(composeProxyConfigSource(m_container), &m_window);
    m_window.show();
    // The clicks below need real window positions, so both windows must be exposed first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_window));
    entry->findChild<QPushButton*>(QStringLiteral("page-proxy-entry"))->click();
    QDialog* dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (dialog = m_window.findChild<QDialog*>(QStringLiteral("proxy-config-dialog"))); }));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    // A click inside leaves the dialog open; one outside closes it, which again leads to a second
    // provider read.
    test::clickInsideDialog(dialog);
    EXPECT_TRUE(dialog->isVisible());
    test::clickOutsideDialog(dialog);
    ASSERT_TRUE(waitUntil([&] { return !m_window.findChild<QDialog*>(QStringLiteral("proxy-config-dialog")); }));
    ASSERT_TRUE(waitUntil([&] { return m_proxyConfigReads == 2; }));
}

} // namespace
} // namespace cf
