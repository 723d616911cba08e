// The road a user takes to log in and out, through the real bridge and the
// stand-in core: the code from the development outbox, the account database
// the accounts registry opens at the next start, and the login state.

#include <optional>
#include <vector>

#include <gmock/gmock.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "core/accounts/file_accounts_store.h"
#include "native/api_error.h"
#include "native/bridge/confera_api.h"
#include "platform/async/stream.h"
#include "support/run_task.h"
#include "support/stand_in_core.h"

namespace cf {
namespace {

using test::lastOutboxCode;
using test::openStandInCore;
using test::runTask;
using test::waitUntil;

// Runs a full login and logout. The core first opens the path the registry gives before any
// account is chosen, and the login uses the code read from the outbox. A second core opened on the
// account database then reads the saved login, and clearing it there ends the login while the
// database file stays.
TEST(AuthBridgeTest, ALoginOpensTheAccountTheRegistryNamesAndALogoutLeavesIt)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    FileAccountsStore accounts(root.path());
    const QString dataRoot = root.filePath(QStringLiteral("Confera/data"));
    const std::shared_ptr<ConferaApi> api = openStandInCore(accounts.dbPathForCurrent());

    std::vector<bool> states;
    // Only the loggedIn flag of each state is kept, so the waits below check the exact order and
    // count of transitions; errors and the end of the stream are ignored.
    const StreamSubscription subscription = api->observeAuthState().listen(
        [&states](const AuthState& s) { states.push_back(s.loggedIn); }, [](std::exception_ptr) {}, [] {});
    runTask(api->configSet(QStringLiteral("device_id"), QStringLiteral("device-a")));

    const QString phone = QStringLiteral("13812345678");
    // The first code is valid for 300 seconds.
    EXPECT_EQ(runTask(api->authSendSms(phone)).expiresIn, 300u);
    try {
        runTask(api->authSendSms(phone));
        ADD_FAILURE() << "a second code within a minute";
    } catch (const ApiError& e) {
        EXPECT_EQ(e.code(), QStringLiteral("RATE_LIMITED"));
        // Either 59 or 60 seconds is accepted, since the clock may pass a second boundary between
        // the two requests.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^请 (59|60) 秒后再试$")).match(e.message()).hasMatch())
            << e.message().toStdString();
    }

    const AuthResult auth = runTask(api->authLogin(phone, lastOutboxCode(dataRoot), QStringLiteral("device-a"),
                                                   QStringLiteral("windows")));
    // The wait needs exactly one true, so a repeated or missing state event fails it.
    ASSERT_TRUE(waitUntil([&] { return states == std::vector<bool>{true}; }));
    // The device id set before the login can still be read after it.
    EXPECT_EQ(runTask(api->configGet(QStringLiteral("device_id"))), std::optional<QString>(QStringLiteral("device-a")));

    runTask(accounts.setCurrent(auth.userId, QStringLiteral("138****5678")));
    const QString accountDb = accounts.dbPathForCurrent();
    EXPECT_EQ(accountDb, QDir(dataRoot).filePath(auth.userId + QStringLiteral("/confera.db")));
    EXPECT_TRUE(QFile::exists(accountDb)) << "the core already works in the account's database";
    // A second core on the account database acts as the next start of the app.
    const std::shared_ptr<ConferaApi> restarted = openStandInCore(accountDb);
    const std::optional<AuthResult> stored = runTask(restarted->loadPersistedAuth());
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->userId, auth.userId);

    runTask(restarted->clearAuth());
    // The listener was attached to the first core, yet it must see the logout made through the
    // second one.
    ASSERT_TRUE(waitUntil([&] { return states == std::vector<bool>{true, false}; }));
    EXPECT_EQ(runTask(restarted->loadPersistedAuth()), std::nullopt);
    EXPECT_TRUE(QFile::exists(accountDb)) << "meeting data stays";
}

} // namespace
} // namespace cf
