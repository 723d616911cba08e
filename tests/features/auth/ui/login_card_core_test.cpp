// The road a user takes on the stand-in core: a code requested through the
// card, read from the development outbox, and a login that records the
// account in the registry and stores the device id in the core.

#include <memory>

#include <gmock/gmock.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include "core/accounts/accounts_registry.h"
#include "core/accounts/file_accounts_store.h"
#include "core/providers/core_providers.h"
#include "features/auth/ui/login_card.h"
#include "native/bridge/confera_api.h"
#include "platform/state/provider_container.h"
#include "support/run_task.h"
#include "support/stand_in_core.h"
#include "counting_login_host.h"

namespace cf {
namespace {

using test::CountingLoginHost;
using test::lastOutboxCode;
using test::openStandInCore;
using test::runTask;
using test::waitUntil;

// The core here is opened by openStandInCore over a temporary directory, so the registry, the
// outbox and the device id checked below are read back from disk rather than from mocks.
TEST(LoginCardCoreTest, ACodeFromTheOutboxLogsInAndRecordsTheAccount)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    // The accounts store and the core share one root: the core's database sits at the path the
    // store gives for the current account, and the outbox is read from Confera/data under the same
    // root.
    auto accounts = std::make_shared<FileAccountsStore>(root.path());
    const QString dataRoot = root.filePath(QStringLiteral("Confera/data"));
    const std::shared_ptr<ConferaApi> api = openStandInCore(accounts->dbPathForCurrent());

    ProviderContainer container;
    // The container is given the opened api and this store, so composeLoginController builds the
    // card's controller over both of them.
    container.set(apiHolderProvider, std::shared_ptr<const ConferaApi>(api));
    container.overrideWith(accountsStoreProvider,
                           [accounts](Ref) -> std::shared_ptr<AccountsStore> { return accounts; });
    QWidget window;
    CountingLoginHost host;
    // A reference, not a copy, so each wait below sees every increment the host makes to its
    // counter.
    const int& loggedIn = host.loggedIns;
    auto* card = new LoginCard(composeLoginController(container, host), &window);
    window.show();
    auto* phone = card->findChild<QLineEdit*>(QStringLiteral("login-phone"));
    auto* code = card->findChild<QLineEdit*>(QStringLiteral("login-code"));
    auto* send = card->findChild<QPushButton*>(QStringLiteral("login-send-sms"));
    auto* hint = card->findChild<QLabel*>(QStringLiteral("login-expire-hint"));
    ASSERT_TRUE(phone && code && send && hint);

    QTest::keyClicks(phone, QStringLiteral("13812345678"));
    send->click();
    // The hint appears only after the core's reply reaches the card, so the test waits on its
    // visibility instead of reading it right after the click.
    ASSERT_TRUE(waitUntil([&] { return hint->isVisibleTo(card); }));
    EXPECT_EQ(hint->text(), QStringLiteral("验证码 5 分钟内有效"));
    EXPECT_GT(card->countdown(), 0);
    EXPECT_FALSE(send->isEnabled());

    // The code is taken from the outbox the core writes when it sends a code, so the login uses
    // the code the core issued for this number.
    const QString smsCode = lastOutboxCode(dataRoot);
    ASSERT_FALSE(smsCode.isEmpty());
    QTest::keyClicks(code, smsCode);
    card->findChild<QPushButton*>(QStringLiteral("login-submit"))->click();
    ASSERT_TRUE(waitUntil([&] { return loggedIn == 1; }));

    const AccountsRegistryData registry = accounts->load();
    ASSERT_TRUE(registry.current.has_value());
    EXPECT_TRUE(AccountsRegistry::isValidUuidV4(*registry.current));
    // The registry must hold exactly one account, keyed by the id that became current, with the
    // number masked: the first three and last four digits are kept, so 13812345678 is shown as
    // 138****5678.
    EXPECT_THAT(registry.accounts, testing::ElementsAre(AccountEntry{*registry.current, QStringLiteral("138****5678")}));
    // runTask drives the coroutine to its end, so the stored device id can be checked right here.
    const std::optional<QString> deviceId = runTask(api->configGet(QStringLiteral("device_id")));
    ASSERT_TRUE(deviceId.has_value());
    EXPECT_TRUE(AccountsRegistry::isValidUuidV4(*deviceId)) << deviceId->toStdString();
    EXPECT_FALSE(card->findChild<QLabel*>(QStringLiteral("login-error"))->isVisibleTo(card));
}

} // namespace
} // namespace cf
