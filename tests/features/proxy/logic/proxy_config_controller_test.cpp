// The proxy form's logic through a fake host over a scripted port: nothing
// changes before the stored setting is read, a test and a save go through
// the typed draft, and a save the core refuses names the field.

#include "features/proxy/logic/proxy_config_controller.h"

#include <memory>

#include <gmock/gmock.h>

#include "core/log_capture.h"
#include "core/ready_tasks.h"
#include "features/proxy/logic/proxy_config_host.h"
#include "features/proxy/logic/proxy_config_service.h"
#include "native/api_error.h"
#include "native/generated/mock_settings_port.h"
#include "support/run_task.h"

namespace cf {
namespace {

using test::ready;
using test::readyVoid;
using test::runTask;
using testing::_;

// The stored setting returned by the scripted read; its port 8080 reappears as the text "8080" in
// the form and as the quint16 argument of the probe.
const ProxyConfig kStored{ProxyMode::http, QStringLiteral("proxy.example"), 8080};

// Used as a StrictMock, so any host message not expected by a test fails it.
class MockProxyConfigHost : public ProxyConfigHost {
public:
    MOCK_METHOD(void, showSuccess, (const QString& message), (override));
    MOCK_METHOD(void, showError, (const QString& message), (override));
    MOCK_METHOD(void, proxySaved, (), (override));
};

class ProxyConfigControllerTest : public testing::Test {
protected:
    // Scripts one successful read, runs load, and requires the form to be loaded; a fatal ASSERT
    // here returns from this helper only.
    void loaded(const ProxyConfig& stored = kStored)
    {
        EXPECT_CALL(*m_port, proxyConfigGet()).WillOnce([stored] { return ready(stored); });
        runTask(m_controller.load());
        ASSERT_TRUE(m_controller.state().loaded);
    }

    test::LogCapture m_log;
    std::shared_ptr<testing::StrictMock<MockSettingsPort>> m_port =
        std::make_shared<testing::StrictMock<MockSettingsPort>>();
    testing::StrictMock<MockProxyConfigHost> m_host;
    // Members are initialised in declaration order, so m_port and m_host exist before the
    // controller is built from them.
    ProxyConfigController m_controller{std::make_shared<ProxyConfigService>(m_port), m_host};
};

TEST_F(ProxyConfigControllerTest, NothingChangesBeforeTheSettingIsReadNorAfterAFailedRead)
{
    // An edit before load is ignored: the mode stays off.
    m_controller.chooseMode(ProxyMode::socks5);
    EXPECT_EQ(m_controller.state().mode, ProxyMode::off);
    // A failed read leaves the form unloaded, so saving stays unavailable.
    EXPECT_CALL(*m_port, proxyConfigGet()).WillOnce([] {
        return test::failing<ProxyConfig>(ApiError(QStringLiteral("NETWORK_ERROR"), QStringLiteral("down")));
    });
    runTask(m_controller.load());
    EXPECT_FALSE(m_controller.state().loaded);
    EXPECT_FALSE(m_controller.state().canSave());
}

TEST_F(ProxyConfigControllerTest, TheFormShowsTheStoredSettingAndTakesEdits)
{
    loaded();
    EXPECT_EQ(m_controller.state().host, QStringLiteral("proxy.example"));
    EXPECT_EQ(m_controller.state().port, QStringLiteral("8080"));
    m_controller.chooseMode(ProxyMode::socks5);
    m_controller.editHost(QStringLiteral(" 10.0.0.1 "));
    m_controller.editPort(QStringLiteral("1080"));
    EXPECT_EQ(m_controller.state().draft(), (ProxyConfig{ProxyMode::socks5, QStringLiteral("10.0.0.1"), 1080}));
}

TEST_F(ProxyConfigControllerTest, ATestRunsThroughTheDraftAndAFailureReadsAsUnreachable)
{
    loaded();
    const ProxyProbeResult probe{true, 42, std::nullopt, std::nullopt};
    // Both probes expect the stored values, since the draft is unchanged; the first succeeds. The
    // second fails with NETWORK_ERROR, which the controller records as a failed result with
    // gatewayUnreachable rather than an error message to the host.
    EXPECT_CALL(*m_port, proxyTestConnection(ProxyMode::http, QStringLiteral("proxy.example"), 8080))
        .WillOnce([probe](ProxyMode, const QString&, quint16) { return ready(probe); })
        .WillOnce([](ProxyMode, const QString&, quint16) {
            return test::failing<ProxyProbeResult>(ApiError(QStringLiteral("NETWORK_ERROR"), QStringLiteral("down")));
        });
    runTask(m_controller.testConnection());
    EXPECT_EQ(m_controller.state().probeResult, probe);
    // The testing flag is cleared once the probe finishes.
    EXPECT_FALSE(m_controller.state().testing);
    runTask(m_controller.testConnection());
    ASSERT_TRUE(m_controller.state().probeResult);
    EXPECT_FALSE(m_controller.state().probeResult->ok);
    EXPECT_EQ(m_controller.state().probeResult->failReason, ProbeFailReason::gatewayUnreachable);
}

TEST_F(ProxyConfigControllerTest, ASaveTellsTheHostOrNamesTheRefusedFieldOrSaysItFailed)
{
    loaded();
    m_controller.editPort(QStringLiteral("9090"));
    // Three saves are scripted in turn: success, a refusal with PROXY_CONFIG_INVALID, then an
    // internal failure.
    EXPECT_CALL(*m_port, proxyConfigSet(_))
        .WillOnce([](const ProxyConfig&) { return readyVoid(); })
        .WillOnce([](const ProxyConfig&) {
            return test::failingVoid(ApiError(QStringLiteral("PROXY_CONFIG_INVALID"), QString()));
        })
        .WillOnce([](const ProxyConfig&) {
            return test::failingVoid(ApiError(QStringLiteral("INTERNAL_ERROR"), QStringLiteral("disk")));
        });
    {
        // proxySaved must come before the success message.
        testing::InSequence order;
        EXPECT_CALL(m_host, proxySaved());
        EXPECT_CALL(m_host, showSuccess(QString("已保存，重启应用后生效")));
    }
    runTask(m_controller.save());
    EXPECT_FALSE(m_controller.state().saving);

    runTask(m_controller.save());
    // The refusal marks the host field and sends no message, since an unexpected showError would
    // fail the StrictMock host.
    EXPECT_TRUE(m_controller.state().serverHostError.has_value());
    // An edit clears the core's complaint.
    m_controller.editHost(QStringLiteral("proxy.example"));
    EXPECT_FALSE(m_controller.state().serverHostError.has_value());

    // Any other failure shows a generic message, and saving is reset either way.
    EXPECT_CALL(m_host, showError(QString("代理设置保存失败，请重试")));
    runTask(m_controller.save());
    EXPECT_FALSE(m_controller.state().saving);
}

} // namespace
} // namespace cf
