// The bootstrap: reads the accounts registry, chooses the database of the
// current account, opens the core on it and hands the handle to the holder
// and to the statistics.

#include "core/providers/bootstrap.h"

#include <chrono>
#include <coroutine>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include <qcoro/qcorotimer.h>

#include "core/accounts/file_accounts_store.h"
#include "core/config/gateway_url.h"
#include "core/errors/cf_exception.h"
#include "core/logging/cf_log.h"
#include "core/private_files.h"
#include "core/providers/core_providers.h"
#include "core/providers/restart_handover.h"
#include "core/stats/stats.h"
#include "native/api_error.h"
#include "native/bridge/confera_api.h"
#include "platform/async/spawn.h"
#include "platform/state/provider_container.h"

namespace cf {

namespace {

const QString kTag = QStringLiteral("bootstrap");

// C++ exceptions carry no stack trace; the line keeps its place in the log.
const QString kNoStackTrace = QStringLiteral("null");

// How long a restarted instance waits for the one it replaces to let go of
// the data folder.
constexpr std::chrono::milliseconds kHandoverPause{200};
constexpr int kHandoverAttempts = 50;

// Opens the core; a restarted instance retries while the instance it
// replaces still holds the data folder. Any other failure, and a data
// folder still held after the wait, passes on unchanged.
QCoro::Task<std::shared_ptr<const ConferaApi>> openCore(const QString& dbPath, const QString& gateway)
{
    const bool restarted = qEnvironmentVariableIsSet(kRestartedFromVariable);
    for (int attempt = 1;; ++attempt) {
        std::exception_ptr failure;
        try {
            co_return co_await ConferaApi::init(dbPath, gateway);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!restarted || attempt >= kHandoverAttempts || !isAlreadyRunningError(failure))
            std::rethrow_exception(failure);
        if (attempt == 1)
            cfInfo(kTag, QStringLiteral("重启交接：等待上一实例释放数据目录 pid=") + qEnvironmentVariable(kRestartedFromVariable));
        co_await QCoro::sleepFor(kHandoverPause);
    }
}

QCoro::Task<void> initialiseTelemetry()
{
    try {
        co_await Stats::setAppVersion();
        Stats::log(QStringLiteral("app_started"));
        spawn(Stats::flushForStartup());
    } catch (...) {
        cfWarn(kTag, QStringLiteral("遥测初始化失败（不影响启动）: ") + describeErr(std::current_exception()));
    }
}

QCoro::Task<Unit> runBootstrap(Ref ref)
{
    // Below, the folders are created: the folder's state at the start is
    // taken before that.
    (void)ref.read(freshDataFolderProvider);
    const std::shared_ptr<AccountsStore> store = ref.read(accountsStoreProvider);
    const AccountsRegistryData registry = store->load();
    // The core opens only absolute paths.
    const QString dbPath = QFileInfo(store->dbPathForCurrent()).absoluteFilePath();
    cfInfo(kTag, QStringLiteral("dbPath 决策 dbPath=") + dbPath + QStringLiteral(" current=")
                     + registry.current.value_or(QStringLiteral("(null)")) + QStringLiteral(" accounts_n=")
                     + QString::number(registry.accounts.size()));

    // The core keeps its folders private; creating the missing ones here
    // first must not leave them open to other users.
    const QString folder = QFileInfo(dbPath).path();
    if (!createPrivateFolderPath(folder))
        throw BootstrapFolderError((QStringLiteral("无法创建数据库目录: ") + folder).toStdString());
    const QString gateway = gatewayUrl();

    try {
        const std::shared_ptr<const ConferaApi> api = co_await openCore(dbPath, gateway);
        ref.set(apiHolderProvider, api);
        cfInfo(kTag, QStringLiteral("ConferaApi.init 成功，holder 已设"));
        Stats::setHandle(api);
    } catch (...) {
        cfError(kTag, QStringLiteral("ConferaApi.init 失败 dbPath=") + dbPath + QStringLiteral(" gateway=") + gateway,
                describeErr(std::current_exception()));
        cfError(kTag, QStringLiteral("stack: ") + kNoStackTrace);
        // Unchanged, so the root tells "ALREADY_RUNNING" from other failures.
        throw;
    }
    // Started, not awaited: nothing the first page shows needs it, and it
    // logs its own failure. Its first request is on its way before anything
    // that follows the bootstrap asks the core.
    spawn(initialiseTelemetry());
    co_return Unit{};
}

// Suspends until the logged-in flag has a value. The stored login sets it
// after the consent flag, and the onboarded flag at once after it.
class StartupFlagsAwaiter final {
public:
    explicit StartupFlagsAwaiter(ProviderContainer& container)
        : m_container(container)
    {
    }

    bool await_ready() const { return m_container.read(authStateProvider).has_value(); }

    void await_suspend(std::coroutine_handle<> waiter)
    {
        m_subscription = m_container.listen(
            authStateProvider, ProviderListener<std::optional<bool>>([this, waiter](const auto&, const auto& next) {
                if (!next || m_resumed)
                    return;
                m_resumed = true;
                // After the pass that sets the flags, not inside it.
                QTimer::singleShot(0, QCoreApplication::instance(), [waiter] { waiter.resume(); });
            }));
    }

    void await_resume() { m_subscription.close(); }

private:
    ProviderContainer& m_container;
    ProviderSubscription m_subscription;
    bool m_resumed = false;
};

} // namespace

QString describeErr(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ApiError& e) {
        return e.code() + QStringLiteral(": ") + e.message();
    } catch (...) {
        return thrownText(std::current_exception());
    }
}

bool isAlreadyRunningError(std::exception_ptr error)
{
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const ApiError& e) {
        return cfErrorCodeFromStr(e.code()) == CfErrorCode::alreadyRunning;
    } catch (...) {
        return false;
    }
}

const Provider<bool> freshDataFolderProvider("freshDataFolderProvider", [](Ref ref) {
    // The folder every account's database lives in, found without reading
    // the registry (the bootstrap reads it, and logs a damaged one). Only a
    // registry in files can tell; any other store counts as set up.
    const std::shared_ptr<AccountsStore> store = ref.read(accountsStoreProvider);
    const auto* files = dynamic_cast<const FileAccountsStore*>(store.get());
    return files && !QFileInfo::exists(QDir(files->root()).filePath(QStringLiteral("Confera/data")));
});

QCoro::Task<void> startupFlagsKnown(ProviderContainer& container)
{
    co_await StartupFlagsAwaiter(container);
}

// Another instance holding the data folder is not retried: this one shows
// the already-running page and exits.
const FutureProvider<Unit> apiBootstrapProvider(
    "apiBootstrapProvider", [](Ref ref) { return runBootstrap(ref); },
    [](const std::exception_ptr& error) { return isAlreadyRunningError(error); });

} // namespace cf
