// Logins the stand-in core refuses, taken through the card as a user takes
// them: what the card says must be what went wrong, and a refusal that was
// not the code's fault leaves the code for the next try.

#include <memory>

#include <gmock/gmock.h>

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest/QTest>

#include "core/accounts/file_accounts_store.h"
#include "core/providers/core_providers.h"
#include "features/auth/ui/login_card.h"
#include "native/bridge/confera_api.h"
#include "platform/state/provider_container.h"
#include "support/core_test_hooks.h"
#include "support/run_task.h"
#include "support/stand_in_core.h"
#include "counting_login_host.h"

namespace cf {
namespace {

using test::CountingLoginHost;
using test::lastOutboxCode;
using test::runTask;
using test::waitUntil;

// Every test here uses one shared core, fetched under the "_unauth" suffix; TearDown gives the
// disk its room back and logs out, so each test starts at the login step.
class LoginCardRefusalsCoreTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The same core comes back at each SetUp, so files and logins left by an earlier test are
        // still on disk.
        const test::SharedStandInCore& core = test::sharedStandInCore(QStringLiteral("_unauth"));
        m_api = core.api;
        m_dataRoot = core.filePath(QStringLiteral("Confera/data"));
        ASSERT_TRUE(m_api);
        m_container.set(apiHolderProvider, std::shared_ptr<const ConferaApi>(m_api));
        // A fresh accounts store is built over the core's root for each test, and the container
        // hands it out in place of its default.
        const auto accounts = std::make_shared<FileAccountsStore>(core.root);
        m_container.overrideWith(accountsStoreProvider,
                                 [accounts](Ref) -> std::shared_ptr<AccountsStore> { return accounts; });
        m_card = new LoginCard(composeLoginController(m_container, m_host), &m_window);
        m_window.show();
        m_phone = m_card->findChild<QLineEdit*>(QStringLiteral("login-phone"));
        m_code = m_card->findChild<QLineEdit*>(QStringLiteral("login-code"));
        m_error = m_card->findChild<QLabel*>(QStringLiteral("login-error"));
        ASSERT_TRUE(m_phone && m_code && m_error);
    }

    void TearDown() override
    {
        // Room is given back first, so a test that stopped between filling and emptying the disk
        // cannot leave the next one without space.
        test::fillCoreDisk(false);
        // Logs the core out, so the next test's card meets an unauthenticated core.
        runTask(m_api->clearAuth());
    }

    void typePhone(const QString& phone) { QTest::keyClicks(m_phone, phone); }

    // Requests a code for the typed number and types it in.
    void requestAndTypeCode()
    {
        m_card->findChild<QPushButton*>(QStringLiteral("login-send-sms"))->click();
        // The wait ends on either outcome, a countdown or an error, so a refused request fails the
        // next line with the error's text instead of timing out.
        ASSERT_TRUE(waitUntil([&] { return m_card->countdown() > 0 || m_error->isVisibleTo(m_card); }));
        ASSERT_FALSE(m_error->isVisibleTo(m_card)) << m_error->text().toStdString();
        const QString code = lastOutboxCode(m_dataRoot);
        ASSERT_FALSE(code.isEmpty());
        // keyClicks appends to what the field holds, so the field is emptied first in case a code
        // was typed before.
        m_code->clear();
        QTest::keyClicks(m_code, code);
    }

    // Presses the login button; the error shown after it, empty for a login.
    QString submit()
    {
        // The counter is read before the click, so the wait can tell a login caused by this click
        // from earlier ones.
        const int before = m_host.loggedIns;
        m_card->findChild<QPushButton*>(QStringLiteral("login-submit"))->click();
        // EXPECT rather than ASSERT because the helper returns a value; a timeout is recorded and
        // the label's state is still returned.
        EXPECT_TRUE(waitUntil([&] { return m_host.loggedIns > before || m_error->isVisibleTo(m_card); }));
        // Once the wait is over, a hidden error label means the login went through, reported as an
        // empty string.
        return m_error->isVisibleTo(m_card) ? m_error->text() : QString();
    }

    std::shared_ptr<ConferaApi> m_api;
    QString m_dataRoot;
    ProviderContainer m_container;
    CountingLoginHost m_host;
    QWidget m_window;
    LoginCard* m_card = nullptr;
    QLineEdit* m_phone = nullptr;
    QLineEdit* m_code = nullptr;
    QLabel* m_error = nullptr;
};

TEST_F(LoginCardRefusalsCoreTest, AMalformedNumberIsRefusedAsTheCodeRequestRefusesIt)
{
    // No code is requested for this six-digit number; the login goes out as typed and the core's
    // refusal must be shown as the phone-format message.
    typePhone(QStringLiteral("123456"));
    QTest::keyClicks(m_code, QStringLiteral("123456"));
    EXPECT_EQ(submit(), QStringLiteral("手机号格式不正确"));
    EXPECT_EQ(m_host.loggedIns, 0);
}

TEST_F(LoginCardRefusalsCoreTest, ALoginStoppedByAFullDiskSaysSoAndTheSameCodeLogsInOnceThereIsSpace)
{
    typePhone(QStringLiteral("13812340001"));
    requestAndTypeCode();
    // The disk is filled only after the code was requested, so only the login meets the full disk.
    ASSERT_TRUE(test::fillCoreDisk(true));
    const QString refused = submit();
    // Room is given back before the expectations run, so the check below reads the message the
    // full disk produced.
    ASSERT_TRUE(test::fillCoreDisk(false));
    EXPECT_EQ(refused, QStringLiteral("磁盘空间不足，无法保存。请释放磁盘空间后重试"));
    EXPECT_EQ(m_host.loggedIns, 0);

    // The same typed code is submitted again: it logs in only because the refused attempt did not
    // use it up.
    EXPECT_EQ(submit(), QString()) << "the refused login left the code unused";
    EXPECT_EQ(m_host.loggedIns, 1);
}

TEST_F(LoginCardRefusalsCoreTest, ADamagedIdentityStoreIsNamedAtTheNextLogin)
{
    const QString earlier = QStringLiteral("13812340002");
    // A login made straight through the api creates the identity store on disk; clearAuth then
    // logs out so the card starts from the login step.
    runTask(m_api->authSendSms(earlier));
    runTask(m_api->authLogin(earlier, lastOutboxCode(m_dataRoot), QStringLiteral("device-1"),
                             QStringLiteral("windows")));
    runTask(m_api->clearAuth());

    // The first page of the store the phone numbers are kept in, overwritten.
    const QString store = m_dataRoot + QStringLiteral("/auth.db");
    // ReadWrite without Truncate: only the first 4096 bytes are replaced and the file keeps its
    // length.
    QFile file(store);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_EQ(file.write(QByteArray(4096, '\x5a')), 4096);
    file.close();

    typePhone(QStringLiteral("13812340003"));
    requestAndTypeCode();
    const QString shown = submit();
    // Only the start is checked, the fixed prefix followed by the store's full path; the cause
    // that follows is not compared.
    EXPECT_TRUE(shown.startsWith(QStringLiteral("无法打开数据库 ") + store)) << shown.toStdString();
    EXPECT_EQ(m_host.loggedIns, 0);
    // The damaged store is removed so later tests on the shared core do not meet it.
    QFile::remove(store);
}

} // namespace
} // namespace cf
