#include "core/config/config_service.h"

#include <memory>

#include <gmock/gmock.h>

#include "core/log_capture.h"
#include "core/ready_tasks.h"
#include "native/api_error.h"
#include "native/generated/mock_confera_api_port.h"
#include "support/run_task.h"

namespace cf {
namespace {

using test::failing;
using test::failingVoid;
using test::LogCapture;
using test::ready;
using test::readyVoid;
using test::runTask;
using testing::Return;

class ConfigServiceTest : public testing::Test {
protected:
    LogCapture m_log;
    std::shared_ptr<MockConferaApiPort> m_port = std::make_shared<MockConferaApiPort>();
    ConfigService m_config{m_port};
};

TEST_F(ConfigServiceTest, AKeyNeverWrittenIsASuccessHoldingNone)
{
    EXPECT_CALL(*m_port, configGet(QString(QStringLiteral("never"))))
        .WillOnce(Return(testing::ByMove(ready(std::optional<QString>()))));

    const auto result = runTask(m_config.get(QStringLiteral("never")));

    ASSERT_TRUE(result.isSuccess());
    EXPECT_EQ(result.success()->value(), std::nullopt);
    EXPECT_TRUE(m_log.records().empty());
}

TEST_F(ConfigServiceTest, ASuccessfulSetLogsTheKeyButNeverTheValue)
{
    EXPECT_CALL(*m_port, configSet(QString(QStringLiteral("close_behavior")), QString(QStringLiteral("tray"))))
        .WillOnce(Return(testing::ByMove(readyVoid())));

    EXPECT_TRUE(runTask(m_config.set(QStringLiteral("close_behavior"), QStringLiteral("tray"))).isSuccess());

    EXPECT_THAT(m_log.lines(QStringLiteral("config")), testing::ElementsAre(QStringLiteral("INFO set close_behavior")));
}

TEST_F(ConfigServiceTest, AFailedSetLogsOneWarningAndNoInfoLine)
{
    EXPECT_CALL(*m_port, configSet(testing::_, testing::_))
        .WillOnce(Return(testing::ByMove(failingVoid(ApiError(QStringLiteral("INTERNAL_ERROR"), QStringLiteral("disk full"))))));

    const auto result = runTask(m_config.set(QStringLiteral("noteStyle"), QStringLiteral("detailed")));

    ASSERT_FALSE(result.isSuccess());
    EXPECT_THAT(m_log.lines(QStringLiteral("config")),
                testing::ElementsAre(QStringLiteral("WARN set noteStyle failed: INTERNAL_ERROR disk full")));
}

TEST_F(ConfigServiceTest, WorkTermsGoThroughTheirOwnOperations)
{
    const QList<QString> terms{QStringLiteral("需求评审"), QStringLiteral("OKR")};
    EXPECT_CALL(*m_port, setWorkBackground(terms)).WillOnce(Return(testing::ByMove(readyVoid())));
    EXPECT_CALL(*m_port, getWorkBackground())
        .WillOnce(Return(testing::ByMove(ready(std::optional<QList<QString>>(terms)))))
        .WillOnce(Return(testing::ByMove(
            failing<std::optional<QList<QString>>>(ApiError(QStringLiteral("NETWORK_ERROR"), QStringLiteral("离线"))))));

    EXPECT_TRUE(runTask(m_config.setWorkBackground(terms)).isSuccess());
    EXPECT_EQ(runTask(m_config.getWorkBackground()).success()->value(), terms);
    EXPECT_FALSE(runTask(m_config.getWorkBackground()).isSuccess());
    EXPECT_THAT(m_log.lines(QStringLiteral("config")),
                testing::ElementsAre(QStringLiteral("WARN getWorkBackground failed: NETWORK_ERROR 离线")));
}

} // namespace
} // namespace cf
