// The proxy service over a scripted port: each failure is logged once with
// the panel's warning and reaches the caller as the application error.

#include <memory>
#include <stdexcept>

#include <gmock/gmock.h>

#include "core/log_capture.h"
#include "core/ready_tasks.h"
#include "features/proxy/logic/proxy_config_service.h"
#include "native/api_error.h"
#include "native/generated/mock_settings_port.h"
#include "support/run_task.h"

namespace cf {
namespace {

using test::failing;
using test::failingVoid;
using test::ready;
using test::readyVoid;
using test::runTask;
using testing::_;

// Log tag the service writes under; the success test expects no lines here and the failure test
// expects exactly three.
const QString kTag = QStringLiteral("settings.network");
// One HTTP draft reused as the value read back, the probed target and the saved config, so each
// expectation can compare against it by equality.
const ProxyConfig kDraft{ProxyMode::http, QStringLiteral("proxy.example"), 8080};

// The port is a StrictMock, so any port call a test has not expected fails it.
class ProxyConfigServiceTest : public testing::Test {
protected:
    // Declared first, so it is constructed before the service and captures every line the service
    // logs.
    test::LogCapture m_log;
    std::shared_ptr<testing::StrictMock<MockSettingsPort>> m_port =
        std::make_shared<testing::StrictMock<MockSettingsPort>>();
    // Built over m_port, which is declared earlier and therefore already constructed when the
    // service receives it.
    ProxyConfigService m_service{m_port};
};

TEST_F(ProxyConfigServiceTest, SuccessesPassTheCoresAnswersThroughWithoutLogging)
{
    const ProxyProbeResult probe{true, 42, std::nullopt, std::nullopt};
    EXPECT_CALL(*m_port, proxyConfigGet()).WillOnce([] { return ready(kDraft); });
    // testConnection splits the draft into mode, host and port; the expectation pins all three
    // arguments.
    EXPECT_CALL(*m_port, proxyTestConnection(ProxyMode::http, QStringLiteral("proxy.example"), 8080))
        .WillOnce([probe](ProxyMode, const QString&, quint16) { return ready(probe); });
    EXPECT_CALL(*m_port, proxyConfigSet(kDraft)).WillOnce([](const ProxyConfig&) { return readyVoid(); });

    // runTask drives the service's task to completion and returns its Result.
    const Result<ProxyConfig> loaded = runTask(m_service.load());
    ASSERT_TRUE(loaded.isSuccess());
    EXPECT_EQ(loaded.success()->value(), kDraft);
    const Result<ProxyProbeResult> probed = runTask(m_service.testConnection(kDraft));
    ASSERT_TRUE(probed.isSuccess());
    EXPECT_EQ(probed.success()->value(), probe);
    EXPECT_TRUE(runTask(m_service.save(kDraft)).isSuccess());
    // Successful calls must write nothing under the tag.
    EXPECT_TRUE(m_log.lines(kTag).empty());
}

TEST_F(ProxyConfigServiceTest, EachFailureIsLoggedWithItsWarningAndKeepsItsCode)
{
    // Three failure shapes: an ApiError with a known code, a plain std::runtime_error, and an
    // ApiError whose message is empty.
    EXPECT_CALL(*m_port, proxyConfigGet()).WillOnce([] {
        return failing<ProxyConfig>(ApiError(QStringLiteral("NETWORK_ERROR"), QStringLiteral("down")));
    });
    EXPECT_CALL(*m_port, proxyTestConnection(_, _, _)).WillOnce([](ProxyMode, const QString&, quint16) {
        return failing<ProxyProbeResult>(std::runtime_error("probe thread died"));
    });
    EXPECT_CALL(*m_port, proxyConfigSet(_)).WillOnce([](const ProxyConfig&) {
        return failingVoid(ApiError(QStringLiteral("PROXY_CONFIG_INVALID"), QString()));
    });

    const Result<ProxyConfig> loaded = runTask(m_service.load());
    ASSERT_FALSE(loaded.isSuccess());
    // The port's NETWORK_ERROR comes back as networkError.
    EXPECT_EQ(loaded.failure()->error().code(), CfErrorCode::networkError);
    const Result<ProxyProbeResult> probed = runTask(m_service.testConnection(kDraft));
    ASSERT_FALSE(probed.isSuccess());
    // An exception that is not an ApiError comes back as internalError.
    EXPECT_EQ(probed.failure()->error().code(), CfErrorCode::internalError);
    const Result<void> saved = runTask(m_service.save(kDraft));
    ASSERT_FALSE(saved.isSuccess());
    EXPECT_EQ(saved.failure()->error().code(), CfErrorCode::proxyConfigInvalid);
    // With an empty server message, the user message tied to proxyConfigInvalid is shown instead.
    EXPECT_EQ(saved.failure()->error().userMessage(), QStringLiteral("代理配置校验未通过，请检查地址与端口"));

    const std::vector<QString> lines = m_log.lines(kTag);
    // Exactly one line per failed call, in call order: load, test, save.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(lines[0].contains(QStringLiteral("代理配置读回失败，面板保持禁用门控")));
    EXPECT_TRUE(lines[1].contains(QStringLiteral("代理测试连接异常")));
    EXPECT_TRUE(lines[2].contains(QStringLiteral("代理配置保存失败")));
}

} // namespace
} // namespace cf
