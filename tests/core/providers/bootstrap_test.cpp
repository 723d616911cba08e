// The bootstrap against the real stand-in core: which database it opens for
// which registry, what it logs, and how its failures come out.

#include <algorithm>
#include <memory>
#include <optional>
#include <ostream>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gmock/gmock.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include "core/accounts/file_accounts_store.h"
#include "core/config/gateway_url.h"
#include "core/fake_accounts_store.h"
#include "core/log_capture.h"
#include "core/providers/bootstrap.h"
#include "core/providers/core_providers.h"
#include "core/providers/restart_handover.h"
#include "native/api_error.h"
#include "native/bridge/confera_api.h"
#include "native/bridge/core_entrypoint.h"
#include "native/generated/confera_api_adapter.h"
#include "support/fake_clock.h"
#include "platform/state/provider_container.h"
#include "support/core_test_hooks.h"
#include "support/run_task.h"

namespace cf {
namespace {

using test::LogCapture;
using test::runTask;
using test::wireString;

// Request numbers by which the core's scripted replies and decoded requests are keyed: init and
// two telemetry calls.
constexpr std::int32_t kInit = 41;
constexpr std::int32_t kTelemetryRecord = 83;
constexpr std::int32_t kTelemetrySetAppVersion = 85;

// Id of the current account in the registry tests; the VersionOneId case differs from it only in
// the UUID version digit.
const QString kUuid = QStringLiteral("3f2504e0-4f89-41d3-9a0c-0305e82c3301");

// Sets or unsets CF_GATEWAY_URL for its lifetime. On destruction it restores the earlier value, or
// the variable's absence, so one test's gateway does not reach the next.
class GatewayVariable final {
public:
    explicit GatewayVariable(std::optional<QByteArray> value)
        : m_was(qEnvironmentVariableIsSet("CF_GATEWAY_URL"))
        , m_value(qgetenv("CF_GATEWAY_URL"))
    {
        // nullopt unsets the variable. An empty array sets it to an empty value, which
        // gatewayUrl() treats differently from unset.
        if (value)
            qputenv("CF_GATEWAY_URL", *value);
        else
            qunsetenv("CF_GATEWAY_URL");
    }
    ~GatewayVariable()
    {
        if (m_was)
            qputenv("CF_GATEWAY_URL", m_value);
        else
            qunsetenv("CF_GATEWAY_URL");
    }

private:
    // Presence is kept apart from the value, so that a variable that was set to empty is restored
    // as set rather than removed.
    bool m_was;
    QByteArray m_value;
};

// Each test gets its own temporary root with a file-based accounts store, log capture and a
// container driven by a fake clock. m_gateway is declared first, so the variable is unset before
// the container exists and restored after it is gone.
class BootstrapTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The bridge is initialised once per process; the static flag keeps later tests' SetUp
        // from doing it again.
        static bool bridgeReady = false;
        if (!bridgeReady) {
            CoreEntrypoint::instance().init();
            bridgeReady = true;
        }
        const QString root = m_root.path();
        // Every build of the accounts store points at this test's root, so the registry and
        // databases stay inside it.
        m_container.overrideWith(accountsStoreProvider, [root](Ref) -> std::shared_ptr<AccountsStore> {
            return std::make_shared<FileAccountsStore>(root);
        });
    }

    // Expected database path for a profile folder, e.g. for "_unauth": root +
    // "/Confera/data/_unauth/confera.db". An account uses its id as the folder.
    QString dbPathFor(const QString& folder) const
    {
        return m_root.path() + QStringLiteral("/Confera/data/") + folder + QStringLiteral("/confera.db");
    }

    // Waits for the bootstrap provider's future; a failed bootstrap rethrows its error here, where
    // the failure tests catch it.
    void bootstrap() { runTask(m_container.future(apiBootstrapProvider)); }

    // Takes the data folder's lock as another running instance holds it.
    void holdDataFolder(int& held) const
    {
        const QString dataRoot = m_root.filePath(QStringLiteral("Confera/data"));
        ASSERT_TRUE(QDir().mkpath(dataRoot));
        const QByteArray lockPath = QFile::encodeName(dataRoot + QStringLiteral("/.core.lock"));
        // The exclusive non-blocking flock must succeed. The bootstrap then finds the lock file
        // already held, as with another running instance.
        held = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(held, 0);
        ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    }

    std::vector<QString> bootstrapLines() const { return m_log.lines(QStringLiteral("bootstrap")); }

    GatewayVariable m_gateway{std::nullopt};
    QTemporaryDir m_root;
    LogCapture m_log;
    test::FakeClock m_clock;
    // Retry delays pass only when a test calls m_clock.advance.
    ProviderContainer m_container{m_clock.clock()};
};

// With no registry file, the decision line logs current=(null) and accounts_n=0. The logged-out
// database is created and the holder is set, and accounts.json is not written.
TEST_F(BootstrapTest, WithoutARegistryTheLoggedOutProfileIsOpened)
{
    bootstrap();

    EXPECT_THAT(bootstrapLines(),
                testing::ElementsAre(QStringLiteral("INFO dbPath 决策 dbPath=") + dbPathFor(QStringLiteral("_unauth"))
                                         + QStringLiteral(" current=(null) accounts_n=0"),
                                     QStringLiteral("INFO ConferaApi.init 成功，holder 已设")));
    EXPECT_TRUE(QFile::exists(dbPathFor(QStringLiteral("_unauth"))));
    EXPECT_NE(m_container.read(apiHolderProvider), nullptr);
    EXPECT_FALSE(QFile::exists(m_root.filePath(QStringLiteral("Confera/accounts.json"))));
}

// With a current account in the registry, its id names the folder. Both the data folder and the
// account folder must deny reading to group and others.
TEST_F(BootstrapTest, TheCurrentAccountsDatabaseIsOpenedInAPrivateFolder)
{
    FileAccountsStore store(m_root.path());
    runTask(store.setCurrent(kUuid, QStringLiteral("138****5678")));

    bootstrap();

    EXPECT_EQ(bootstrapLines().front(), QStringLiteral("INFO dbPath 决策 dbPath=") + dbPathFor(kUuid)
                                            + QStringLiteral(" current=") + kUuid + QStringLiteral(" accounts_n=1"));
    EXPECT_TRUE(QFile::exists(dbPathFor(kUuid)));
    for (const QString& folder : {QStringLiteral("Confera/data"), QStringLiteral("Confera/data/") + kUuid})
        EXPECT_EQ(QFileInfo(m_root.filePath(folder)).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                  QFileDevice::Permissions()) << folder.toStdString();
}

// Registry file content, with the current id and account count the decision line should log and
// the number of lines under the accounts tag.
struct RegistryCase {
    const char* name;
    QByteArray content;
    const char* loggedCurrent;
    int loggedAccounts;
    int accountErrors;
};

void PrintTo(const RegistryCase& c, std::ostream* os)
{
    *os << c.name;
}

class BootstrapRegistryTest : public BootstrapTest, public testing::WithParamInterface<RegistryCase> {};

// Whatever the registry holds, the decision line logs what was read, yet the logged-out database
// is the one opened.
TEST_P(BootstrapRegistryTest, ADamagedRegistryOrAnIdThatIsNoVersionFourUuidOpensTheLoggedOutProfile)
{
    QDir().mkpath(m_root.filePath(QStringLiteral("Confera")));
    QFile file(m_root.filePath(QStringLiteral("Confera/accounts.json")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(GetParam().content);
    file.close();

    bootstrap();

    EXPECT_EQ(bootstrapLines().front(), QStringLiteral("INFO dbPath 决策 dbPath=") + dbPathFor(QStringLiteral("_unauth"))
                                            + QStringLiteral(" current=") + QString::fromUtf8(GetParam().loggedCurrent)
                                            + QStringLiteral(" accounts_n=") + QString::number(GetParam().loggedAccounts));
    EXPECT_EQ(m_log.lines(QStringLiteral("accounts")).size(), static_cast<std::size_t>(GetParam().accountErrors));
    EXPECT_TRUE(QFile::exists(dbPathFor(QStringLiteral("_unauth"))));
}

// Damaged has a numeric userId: nothing is read, so it logs (null), 0 accounts and two accounts
// lines. The other two are read as written: a version-one id, and a current id that is a relative
// path, both logged but not opened.
INSTANTIATE_TEST_SUITE_P(
    Cases, BootstrapRegistryTest,
    testing::Values(
        RegistryCase{"Damaged", R"({"current":"3f2504e0-4f89-41d3-9a0c-0305e82c3301","accounts":[{"userId":1}]})",
                     "(null)", 0, 2},
        RegistryCase{"VersionOneId",
                     R"({"current":"3f2504e0-4f89-11d3-9a0c-0305e82c3301","accounts":[{"userId":"3f2504e0-4f89-11d3-9a0c-0305e82c3301","phoneMasked":"138****5678"}]})",
                     "3f2504e0-4f89-11d3-9a0c-0305e82c3301", 1, 0},
        RegistryCase{"PathInId", R"({"current":"../../elsewhere","accounts":[]})", "../../elsewhere", 0, 0}),
    [](const testing::TestParamInfo<RegistryCase>& param) { return param.param.name; });

// init is scripted to fail. The error reaches the caller equal to the scripted one, the provider
// keeps it and no holder is set. The second and third records are the two error lines.
TEST_F(BootstrapTest, AlreadyRunningReachesTheCallerUnchangedAfterTwoErrorLines)
{
    const ApiError alreadyRunning(QStringLiteral("ALREADY_RUNNING"), QStringLiteral("Confera 已在运行"));
    test::scriptNextReply(kInit, {{false, test::errorFrame(alreadyRunning.code(), alreadyRunning.message())}});

    try {
        bootstrap();
        FAIL() << "the bootstrap succeeded";
    } catch (const ApiError& error) {
        EXPECT_EQ(error, alreadyRunning);
    }

    const AsyncValue<Unit> state = m_container.read(apiBootstrapProvider);
    ASSERT_TRUE(state.hasError());
    EXPECT_THROW(std::rethrow_exception(state.error()), ApiError);
    EXPECT_EQ(m_container.read(apiHolderProvider), nullptr);
    const auto& records = m_log.records();
    ASSERT_GE(records.size(), 3u);
    EXPECT_EQ(records[1].level, CfLogLevel::error);
    EXPECT_EQ(records[1].message, QStringLiteral("ConferaApi.init 失败 dbPath=") + dbPathFor(QStringLiteral("_unauth"))
                                      + QStringLiteral(" gateway=") + defaultGatewayUrl());
    EXPECT_EQ(records[1].error, QStringLiteral("ALREADY_RUNNING: Confera 已在运行"));
    EXPECT_EQ(records[2].level, CfLogLevel::error);
    EXPECT_EQ(records[2].message, QStringLiteral("stack: null"));

    // The init request carries the gateway, then the database path, each encoded by wireString.
    const auto request = test::lastDecodedRequest();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->first, kInit);
    EXPECT_EQ(request->second, wireString(defaultGatewayUrl().toUtf8()) + wireString(dbPathFor(QStringLiteral("_unauth")).toUtf8()));
}

// A database damaged after its first page: the bootstrap says the file is
// damaged (not that the key does not fit), a retry fails the same way, and
// neither writes into the file.
TEST_F(BootstrapTest, ADamagedDatabaseSaysSoAndARetryFailsTheSameWayLeavingTheFileAsItWas)
{
    // A first bootstrap creates the database that is damaged below.
    bootstrap();
    const QString path = dbPathFor(QStringLiteral("_unauth"));
    {
        // Another data folder's bootstrap makes the core close this one.
        QTemporaryDir elsewhere;
        ProviderContainer other{m_clock.clock()};
        const QString root = elsewhere.path();
        other.overrideWith(accountsStoreProvider, [root](Ref) -> std::shared_ptr<AccountsStore> {
            return std::make_shared<FileAccountsStore>(root);
        });
        runTask(other.future(apiBootstrapProvider));
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    // Pages after the first must exist to be damaged, hence more than two 4096-byte spans.
    ASSERT_GT(bytes.size(), 8192);
    // The first page stays; the schema's pages after it are garbage.
    for (qsizetype i = 4096; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>((i * 131 + 7) & 0xFF);
    file.seek(0);
    file.write(bytes);
    file.close();

    // Two attempts, each after invalidating the bootstrap, show that a retry fails the same way.
    // After each, the file must still equal the damaged bytes and no -wal file may appear.
    for (int attempt = 0; attempt < 2; ++attempt) {
        m_container.invalidate(apiBootstrapProvider);
        try {
            bootstrap();
            ADD_FAILURE() << "a damaged database opened";
        } catch (const ApiError& error) {
            EXPECT_EQ(error.code(), QStringLiteral("INTERNAL_ERROR"));
            EXPECT_TRUE(error.message().startsWith(QStringLiteral("数据库文件已损坏，无法打开 ") + path))
                << error.message().toStdString();
            EXPECT_TRUE(error.message().contains(QStringLiteral("备份"))) << error.message().toStdString();
            EXPECT_FALSE(error.message().contains(QStringLiteral("密钥不符"))) << error.message().toStdString();
        }
        QFile after(path);
        ASSERT_TRUE(after.open(QIODevice::ReadOnly));
        EXPECT_TRUE(after.readAll() == bytes) << "the failed open wrote into the file";
        EXPECT_FALSE(QFile::exists(path + QStringLiteral("-wal")));
    }
}

// A restarted instance finds the data folder still held by the one it
// replaces, which lets go a moment later.
TEST_F(BootstrapTest, ARestartedInstanceWaitsForTheDataFolderToBeReleased)
{
    int held = -1;
    ASSERT_NO_FATAL_FAILURE(holdDataFolder(held));
    // The restart variable names the instance being replaced. Its lock is closed 600 ms later on
    // the event loop while the bootstrap waits.
    qputenv(kRestartedFromVariable, "4242");
    QTimer::singleShot(600, [held] { ::close(held); });

    bootstrap();
    // Unset again, so later tests do not start as a restart.
    qunsetenv(kRestartedFromVariable);

    EXPECT_NE(m_container.read(apiHolderProvider), nullptr);
    EXPECT_THAT(bootstrapLines(), testing::Contains(QStringLiteral("INFO 重启交接：等待上一实例释放数据目录 pid=4242")));
}

// Without the restart variable, a held folder fails at once with ALREADY_RUNNING instead of
// waiting.
TEST_F(BootstrapTest, AFolderHeldByAnotherInstanceIsReportedAtOnceWithoutARestart)
{
    int held = -1;
    ASSERT_NO_FATAL_FAILURE(holdDataFolder(held));

    try {
        bootstrap();
        ADD_FAILURE() << "the bootstrap succeeded";
    } catch (const ApiError& error) {
        EXPECT_EQ(error.code(), QStringLiteral("ALREADY_RUNNING"));
    }
    ::close(held);
}

TEST_F(BootstrapTest, AnEmptyGatewayVariableIsPassedAsItIs)
{
    // A variable that is set but empty gives an empty gateway URL, not the default. init is
    // scripted to fail only so that the request can be read.
    const GatewayVariable empty(QByteArray(""));
    EXPECT_EQ(gatewayUrl(), QString());
    test::scriptNextReply(kInit, {{false, test::errorFrame(QStringLiteral("INTERNAL_ERROR"), QStringLiteral("x"))}});

    EXPECT_THROW(bootstrap(), ApiError);

    EXPECT_EQ(test::lastDecodedRequest()->second,
              wireString("") + wireString(dbPathFor(QStringLiteral("_unauth")).toUtf8()));
}

// The version report is scripted to fail. The bootstrap still succeeds, the warning is logged
// afterwards, and no telemetry record request follows it.
TEST_F(BootstrapTest, AFailedVersionReportLeavesTheBootstrapSuccessfulWithoutAStartEvent)
{
    test::scriptNextReply(kTelemetrySetAppVersion,
                          {{false, test::errorFrame(QStringLiteral("INTERNAL_ERROR"), QStringLiteral("telemetry down"))}});

    bootstrap();

    // The report runs on after the bootstrap has completed.
    ASSERT_TRUE(test::waitUntil([&] {
        return bootstrapLines().back()
               == QStringLiteral("WARN 遥测初始化失败（不影响启动）: INTERNAL_ERROR: telemetry down");
    }));
    // Waits 50 ms after the warning, so that a start event, if one were sent, would be the last
    // decoded request.
    test::spinFor(std::chrono::milliseconds(50));
    EXPECT_EQ(test::lastDecodedRequest()->first, kTelemetrySetAppVersion);
    EXPECT_NE(test::lastDecodedRequest()->first, kTelemetryRecord);
    EXPECT_TRUE(m_container.read(apiBootstrapProvider).hasValue());
}

// The first page does not need the version report: a core that never
// answers it leaves the start alone, and no start event goes out before it.
TEST_F(BootstrapTest, TheBootstrapCompletesWithoutWaitingForTheVersionReport)
{
    // An empty reply script: the core never answers the version report.
    test::scriptNextReply(kTelemetrySetAppVersion, {});

    bootstrap();

    EXPECT_NE(m_container.read(apiHolderProvider), nullptr);
    EXPECT_EQ(bootstrapLines().back(), QStringLiteral("INFO ConferaApi.init 成功，holder 已设"));
    ASSERT_TRUE(test::waitUntil([] {
        const auto request = test::lastDecodedRequest();
        return request && request->first == kTelemetrySetAppVersion;
    }));
    test::spinFor(std::chrono::milliseconds(50));
    EXPECT_EQ(test::lastDecodedRequest()->first, kTelemetrySetAppVersion);
}

// The folder is fresh before any bootstrap. A second container over the same root, like the next
// start, sees the folders made and reads false.
TEST_F(BootstrapTest, AFolderNeverSetUpIsFreshUntilABootstrapHasMadeIt)
{
    EXPECT_TRUE(m_container.read(freshDataFolderProvider));

    bootstrap();
    EXPECT_TRUE(QFile::exists(dbPathFor(QStringLiteral("_unauth"))));

    // The next start on the same folder.
    ProviderContainer next{m_clock.clock()};
    const QString root = m_root.path();
    next.overrideWith(accountsStoreProvider, [root](Ref) -> std::shared_ptr<AccountsStore> {
        return std::make_shared<FileAccountsStore>(root);
    });
    EXPECT_FALSE(next.read(freshDataFolderProvider));
}

// The bootstrap reads the folder's state before it makes the folders, also
// when nothing read it before.
TEST_F(BootstrapTest, TheBootstrapTakesTheFoldersStateBeforeMakingIt)
{
    // Read only after the folders were made, yet still true: the value was taken before they
    // existed.
    bootstrap();
    EXPECT_TRUE(QFile::exists(dbPathFor(QStringLiteral("_unauth"))));
    EXPECT_TRUE(m_container.read(freshDataFolderProvider));
}

struct FolderCase {
    const char* name;
    const char* made; // made under the root before the start; empty: nothing
    bool fresh;
};

void PrintTo(const FolderCase& c, std::ostream* os)
{
    *os << c.name;
}

class FreshFolderTest : public BootstrapTest, public testing::WithParamInterface<FolderCase> {};

TEST_P(FreshFolderTest, OnlyAMissingDataFolderIsFresh)
{
    // A non-empty path is created under the root before freshness is read.
    if (*GetParam().made) {
        ASSERT_TRUE(QDir().mkpath(m_root.filePath(QString::fromLatin1(GetParam().made))));
    }
    EXPECT_EQ(m_container.read(freshDataFolderProvider), GetParam().fresh);
}

// Only the data folder counts: logs alone leave the root fresh, while an empty data folder or an
// account folder does not.
INSTANTIATE_TEST_SUITE_P(Cases, FreshFolderTest,
                         testing::Values(FolderCase{"Nothing", "", true},
                                         FolderCase{"OnlyTheLogs", "Confera/logs", true},
                                         FolderCase{"AnEmptyDataFolder", "Confera/data", false},
                                         FolderCase{"AnAccountFolder", "Confera/data/_unauth", false}),
                         [](const testing::TestParamInfo<FolderCase>& param) { return param.param.name; });

// With an accounts store that is not backed by a file, freshness reads false.
TEST_F(BootstrapTest, ARegistryThatIsNoFileCountsAsSetUp)
{
    m_container.overrideWith(accountsStoreProvider, [](Ref) -> std::shared_ptr<AccountsStore> {
        return std::make_shared<test::FakeAccountsStore>();
    });
    EXPECT_FALSE(m_container.read(freshDataFolderProvider));
}

// A retry builds a new ConferaApi. The port adapter and config service read from the container are
// rebuilt around it, not kept from the first build.
TEST_F(BootstrapTest, ARetryReplacesTheHandleAndThePortFollowsIt)
{
    bootstrap();
    const std::shared_ptr<const ConferaApi> first = m_container.read(apiHolderProvider);
    const auto firstPort = std::dynamic_pointer_cast<const ConferaApiAdapter>(m_container.read(apiPortProvider));
    const auto firstConfig = m_container.read(configServiceProvider);
    ASSERT_TRUE(firstPort);
    EXPECT_EQ(firstPort->api(), first);

    m_container.invalidate(apiBootstrapProvider);
    bootstrap();

    const std::shared_ptr<const ConferaApi> second = m_container.read(apiHolderProvider);
    EXPECT_NE(second, first);
    const auto secondPort = std::dynamic_pointer_cast<const ConferaApiAdapter>(m_container.read(apiPortProvider));
    ASSERT_TRUE(secondPort);
    EXPECT_EQ(secondPort->api(), second);
    EXPECT_NE(m_container.read(configServiceProvider), firstConfig);
}

// Another provider awaits the bootstrap, as the root's do: its retry still
// opens the core once.
TEST_F(BootstrapTest, AnAwaitedBootstrapOpensTheCoreOncePerRetry)
{
    // init fails once. A listener on authInitProvider waits for the bootstrap, as the root's
    // providers do, and advancing the clock 200 ms lets the retry run. The decision line must
    // appear twice, and the holder is set once.
    test::scriptNextReply(kInit, {{false, test::errorFrame(QStringLiteral("INTERNAL_ERROR"), QStringLiteral("x"))}});
    int holderSets = 0;
    auto holder = m_container.listen(apiHolderProvider, [&](const auto&, const auto&) { ++holderSets; });
    auto awaiting = m_container.listen(authInitProvider, [](const auto&, const auto&) {});
    ASSERT_TRUE(test::waitUntil([&] { return m_container.read(apiBootstrapProvider).hasError(); }));

    m_clock.advance(std::chrono::milliseconds(200));
    ASSERT_TRUE(test::waitUntil([&] { return m_container.read(authInitProvider).hasValue(); }));

    const std::vector<QString> lines = bootstrapLines();
    const auto decisions = std::count_if(lines.begin(), lines.end(), [](const QString& line) {
        return line.startsWith(QStringLiteral("INFO dbPath 决策"));
    });
    EXPECT_EQ(decisions, 2) << "the failed build and one retry";
    EXPECT_THAT(lines, testing::Contains(QStringLiteral("INFO ConferaApi.init 成功，holder 已设")).Times(1));
    EXPECT_EQ(holderSets, 1);
}

// The store is rooted at a relative path, with the working directory set to the temporary root.
// The decision line and the database must use the absolute path.
TEST_F(BootstrapTest, ARelativeRootIsOpenedAsAnAbsolutePath)
{
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(m_root.path()));
    m_container.overrideWith(accountsStoreProvider, [](Ref) -> std::shared_ptr<AccountsStore> {
        return std::make_shared<FileAccountsStore>(QStringLiteral("relative"));
    });

    EXPECT_NO_THROW(bootstrap());
    // Restored right after the bootstrap, so later tests run in the earlier directory.
    QDir::setCurrent(previous);

    const QString expected = m_root.path() + QStringLiteral("/relative/Confera/data/_unauth/confera.db");
    EXPECT_EQ(bootstrapLines().front(),
              QStringLiteral("INFO dbPath 决策 dbPath=") + expected + QStringLiteral(" current=(null) accounts_n=0"));
    EXPECT_TRUE(QFile::exists(expected));
    EXPECT_NE(m_container.read(apiHolderProvider), nullptr);
}

// A plain file named Confera keeps the folders from being made. The bootstrap throws
// BootstrapFolderError after logging only its decision line, never the init lines.
TEST_F(BootstrapTest, AFolderThatCanNotBeMadeFailsWithoutTheInitLines)
{
    QFile blocker(m_root.filePath(QStringLiteral("Confera")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    EXPECT_THROW(bootstrap(), BootstrapFolderError);
    EXPECT_EQ(bootstrapLines().size(), 1u) << "only the decision line";
}

} // namespace
} // namespace cf
