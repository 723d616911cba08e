// The login form's calls over scripted ports: which device id a login
// uses and when it is stored.

#include "features/auth/logic/login_controller.h"

#include <memory>
#include <optional>

#include <gmock/gmock.h>

#include "core/config/config_service.h"
#include "core/config/preferences_service.h"
#include "core/fake_accounts_store.h"
#include "core/log_capture.h"
#include "core/ready_tasks.h"
#include "features/auth/logic/auth_service.h"
#include "native/api_error.h"
#include "native/generated/mock_account_port.h"
#include "native/generated/mock_settings_port.h"
#include "support/run_task.h"

namespace cf {
namespace {

using test::ready;
using test::readyVoid;
using test::runTask;
using testing::_;

const QString kPhone = QStringLiteral("13812345678");
const QString kCode = QStringLiteral("123456");
const QString kDeviceKey = QStringLiteral("device_id");

class LoginControllerTest : public testing::Test {
protected:
    // The login the core is asked for; answers with the id it was given.
    QString loginWithDeviceId()
    {
        QString used;
        EXPECT_CALL(*m_account, authLogin(kPhone, kCode, _, _))
            .WillOnce([&used](const QString&, const QString&, const QString& deviceId, const QString&) {
                used = deviceId;
                return ready(AuthResult{QStringLiteral("token"), QStringLiteral("user-1"), 99});
            });
        EXPECT_TRUE(runTask(m_controller.login(kPhone, kCode)).isSuccess());
        return used;
    }

    test::LogCapture m_log;
    std::shared_ptr<testing::StrictMock<MockAccountPort>> m_account =
        std::make_shared<testing::StrictMock<MockAccountPort>>();
    std::shared_ptr<testing::StrictMock<MockSettingsPort>> m_settings =
        std::make_shared<testing::StrictMock<MockSettingsPort>>();
    LoginController m_controller{
        LoginServices{std::make_shared<AuthService>(m_account, std::make_shared<test::FakeAccountsStore>()),
                      std::make_shared<PreferencesService>(std::make_shared<ConfigService>(m_settings))}};
};

TEST_F(LoginControllerTest, ASendPassesTheCodesValidityThrough)
{
    EXPECT_CALL(*m_account, authSendSms(kPhone)).WillOnce([](const QString&) { return ready(SmsResponse{true, 300}); });
    const Result<qint64> sent = runTask(m_controller.sendSms(kPhone));
    ASSERT_TRUE(sent.isSuccess());
    EXPECT_EQ(sent.success()->value(), 300);
}

TEST_F(LoginControllerTest, AStoredDeviceIdIsUsedAndWrittenBack)
{
    EXPECT_CALL(*m_settings, configGet(kDeviceKey)).WillOnce([](const QString&) {
        return ready(std::optional<QString>(QStringLiteral("device-1")));
    });
    EXPECT_CALL(*m_settings, configSet(kDeviceKey, QString("device-1"))).WillOnce([](const QString&, const QString&) {
        return readyVoid();
    });
    EXPECT_EQ(loginWithDeviceId(), QStringLiteral("device-1"));
}

TEST_F(LoginControllerTest, WithoutAStoredIdAFreshOneIsStoredAndUsed)
{
    EXPECT_CALL(*m_settings, configGet(kDeviceKey)).WillOnce([](const QString&) {
        return ready(std::optional<QString>());
    });
    QString stored;
    EXPECT_CALL(*m_settings, configSet(kDeviceKey, _)).WillOnce([&stored](const QString&, const QString& value) {
        stored = value;
        return readyVoid();
    });
    const QString used = loginWithDeviceId();
    EXPECT_FALSE(used.isEmpty());
    EXPECT_EQ(used, stored);
}

TEST_F(LoginControllerTest, AFailedReadLogsInWithAFreshIdThatReplacesNothing)
{
    EXPECT_CALL(*m_settings, configGet(kDeviceKey)).WillOnce([](const QString&) {
        return test::failing<std::optional<QString>>(
            ApiError(QStringLiteral("INTERNAL_ERROR"), QStringLiteral("disk")));
    });
    EXPECT_CALL(*m_settings, configSet(_, _)).Times(0);
    EXPECT_FALSE(loginWithDeviceId().isEmpty());
}

} // namespace
} // namespace cf
