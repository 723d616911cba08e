/*
 * Tests the data-root functions. appDataRoot resolves an absolute root from APPDATA, XDG_DATA_HOME
 * and HOME, legacyDataRoot says where earlier versions kept data, and moveLegacyDataFolder moves
 * an old data folder into the new root. Each environment case sets variables through guards that
 * restore them afterwards. Move tests build a legacy folder under one temporary root and a target
 * holding logs under another. They then check the returned LegacyDataMove value, the files on both
 * sides and the lines logged under the data_root tag.
 */
#include "core/app_paths.h"

#include <optional>
#include <ostream>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "core/log_capture.h"

namespace cf {
namespace {

using test::LogCapture;

class EnvironmentGuard final {
public:
    explicit EnvironmentGuard(const char* name) : m_name(name), m_was(qEnvironmentVariableIsSet(name)), m_value(qgetenv(name)) {}
    ~EnvironmentGuard()
    {
        if (m_was)
            qputenv(m_name, m_value);
        else
            qunsetenv(m_name);
    }
    // Copying is deleted so only one guard restores a given variable.
    EnvironmentGuard(const EnvironmentGuard&) = delete;
    EnvironmentGuard& operator=(const EnvironmentGuard&) = delete;

    // nullopt unsets the variable; any string, including the empty one, sets it.
    void set(const std::optional<const char*>& value) const
    {
        if (value)
            qputenv(m_name, *value);
        else
            qunsetenv(m_name);
    }

private:
    const char* m_name;
    bool m_was;
    QByteArray m_value;
};

struct RootCase {
    const char* name;
    std::optional<const char*> appData;
    std::optional<const char*> xdgDataHome;
    const char* expected;  // relative: under the working folder
};

void PrintTo(const RootCase& c, std::ostream* os)
{
    *os << c.name;
}

class AppDataRoot : public testing::TestWithParam<RootCase> {};

TEST_P(AppDataRoot, IsOneAbsoluteFolder)
{
    const EnvironmentGuard appData("APPDATA");
    const EnvironmentGuard xdg("XDG_DATA_HOME");
    const EnvironmentGuard home("HOME");
    home.set("/h");
    appData.set(GetParam().appData);
    xdg.set(GetParam().xdgDataHome);

    // Expected values are resolved against the working folder and cleaned, so the relative rows
    // are checked as absolute paths.
    const QString expected = QDir::current().absoluteFilePath(QString::fromUtf8(GetParam().expected));
    EXPECT_EQ(appDataRoot(), QDir::cleanPath(expected));
    EXPECT_TRUE(QDir::isAbsolutePath(appDataRoot()));
}

// A non-empty APPDATA wins even when relative, resolved under the working folder; an empty one is
// skipped. A relative XDG_DATA_HOME is ignored in favour of HOME's .local/share, the same result
// as when neither is set.
INSTANTIATE_TEST_SUITE_P(
    Cases, AppDataRoot,
    testing::Values(RootCase{"AppData", "/a", "/x", "/a"}, RootCase{"RelativeAppData", "data/here", "/x", "data/here"},
                    RootCase{"EmptyAppData", "", "/x", "/x"}, RootCase{"Xdg", std::nullopt, "/x", "/x"},
                    RootCase{"RelativeXdg", std::nullopt, "share", "/h/.local/share"},
                    RootCase{"Neither", std::nullopt, std::nullopt, "/h/.local/share"}),
    [](const testing::TestParamInfo<RootCase>& param) { return param.param.name; });

TEST(LegacyDataRoot, IsTheHomeFolderOnlyWhereEarlierVersionsUsedIt)
{
    const EnvironmentGuard appData("APPDATA");
    const EnvironmentGuard home("HOME");
    home.set("/h");
    appData.set(std::nullopt);
    // The home folder is returned only while APPDATA is unset and HOME is set.
    EXPECT_EQ(legacyDataRoot(), QStringLiteral("/h"));
    appData.set("");
    EXPECT_EQ(legacyDataRoot(), QString()) << "the data lay under the working folder, and never opened";
    appData.set("/a");
    // Any set APPDATA, empty or not, means there is no legacy root.
    EXPECT_EQ(legacyDataRoot(), QString());
    appData.set(std::nullopt);
    home.set(std::nullopt);
    // Without HOME there is no legacy root either.
    EXPECT_EQ(legacyDataRoot(), QString());
}

// A missing or unreadable file reads as empty bytes.
QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Uses ASSERT, which only leaves this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to
// stop the test as well.
void writeFile(const QString& path, const QByteArray& content)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

// An earlier version's data under the home folder; the logs (and so the
// new root's Confera folder) exist already.
class LegacyDataMoveTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        ASSERT_TRUE(m_root.isValid());
        ASSERT_NO_FATAL_FAILURE(writeFile(legacy(QStringLiteral("accounts.json")), "registry"));
        ASSERT_NO_FATAL_FAILURE(writeFile(legacy(QStringLiteral("data/_unauth/confera.db")), "database"));
        ASSERT_NO_FATAL_FAILURE(writeFile(legacy(QStringLiteral("data/dev_sms_outbox.txt")), "outbox"));
        // An empty lock file that the move must carry along; one test locks it to act as a running
        // earlier instance.
        ASSERT_NO_FATAL_FAILURE(writeFile(legacy(QStringLiteral("data/.core.lock")), ""));
        // The log file makes the target's application folder exist before the move, so the move
        // must merge into it.
        ASSERT_NO_FATAL_FAILURE(writeFile(target(QStringLiteral("logs/client-ui.log")), "log"));
    }

    QString legacy(const QString& relative) const { return m_home.filePath(QStringLiteral("Confera/") + relative); }
    QString target(const QString& relative) const { return m_root.filePath(QStringLiteral("Confera/") + relative); }

    void expectLegacyUntouched() const
    {
        EXPECT_EQ(contentOf(legacy(QStringLiteral("accounts.json"))), "registry");
        EXPECT_EQ(contentOf(legacy(QStringLiteral("data/_unauth/confera.db"))), "database");
        EXPECT_EQ(contentOf(legacy(QStringLiteral("data/dev_sms_outbox.txt"))), "outbox");
    }

    QTemporaryDir m_home;
    QTemporaryDir m_root;
    LogCapture m_log;
};

TEST_F(LegacyDataMoveTest, EverythingMovesBesideTheLogsAndTheOldFolderGoes)
{
    EXPECT_EQ(moveLegacyDataFolder(m_home.path(), m_root.path()), LegacyDataMove::moved);

    EXPECT_EQ(contentOf(target(QStringLiteral("accounts.json"))), "registry");
    EXPECT_EQ(contentOf(target(QStringLiteral("data/_unauth/confera.db"))), "database");
    EXPECT_EQ(contentOf(target(QStringLiteral("data/dev_sms_outbox.txt"))), "outbox");
    // The lock file only needs to exist, since its content is empty.
    EXPECT_TRUE(QFileInfo::exists(target(QStringLiteral("data/.core.lock"))));
    EXPECT_EQ(contentOf(target(QStringLiteral("logs/client-ui.log"))), "log");
    // The whole old application folder is gone, not merely emptied.
    EXPECT_FALSE(QFileInfo::exists(m_home.filePath(QStringLiteral("Confera"))));
    EXPECT_THAT(m_log.lines(QStringLiteral("data_root")),
                testing::ElementsAre(QStringLiteral("INFO 旧数据目录已迁移: ") + m_home.filePath(QStringLiteral("Confera"))
                                     + QStringLiteral(" -> ") + m_root.filePath(QStringLiteral("Confera"))));

    // A second call finds no old folder and reports nothingToMove.
    EXPECT_EQ(moveLegacyDataFolder(m_home.path(), m_root.path()), LegacyDataMove::nothingToMove) << "once";
}

TEST_F(LegacyDataMoveTest, NothingMovesOverWhatExistsAtTheTarget)
{
    // Any existing data folder at the target, even one with other content, blocks the move.
    ASSERT_NO_FATAL_FAILURE(writeFile(target(QStringLiteral("data/other/confera.db")), "newer"));

    EXPECT_EQ(moveLegacyDataFolder(m_home.path(), m_root.path()), LegacyDataMove::refused);

    expectLegacyUntouched();
    EXPECT_EQ(contentOf(target(QStringLiteral("data/other/confera.db"))), "newer");
    // accounts.json had no clash at the target, yet it was not moved either.
    EXPECT_FALSE(QFileInfo::exists(target(QStringLiteral("accounts.json")))) << "all or nothing";
    const auto lines = m_log.lines(QStringLiteral("data_root"));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_THAT(lines[0].toStdString(), testing::StartsWith("WARN 旧数据目录未迁移（目标已有同名项 data）"));
}

TEST_F(LegacyDataMoveTest, DataAnEarlierVersionStillHoldsStaysWhereItIs)
{
    // Opens the old lock file and takes an exclusive, non-blocking flock on it; the zero result
    // confirms the lock is held.
    const int held = ::open(QFile::encodeName(legacy(QStringLiteral("data/.core.lock"))).constData(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);

    // The descriptor is closed only after the call, so the lock is held throughout the move
    // attempt.
    EXPECT_EQ(moveLegacyDataFolder(m_home.path(), m_root.path()), LegacyDataMove::refused);
    ::close(held);

    expectLegacyUntouched();
    // The refusal comes before any part of the data is placed at the target.
    EXPECT_FALSE(QFileInfo::exists(target(QStringLiteral("data"))));
    EXPECT_THAT(m_log.lines(QStringLiteral("data_root")),
                testing::ElementsAre(QStringLiteral("WARN 旧数据目录未迁移（仍被另一实例使用）: ")
                                     + m_home.filePath(QStringLiteral("Confera"))));
}

TEST_F(LegacyDataMoveTest, ARenameThatFailsLeavesEverythingInPlace)
{
    // Renames fail between file systems.
    QTemporaryDir otherDevice(QStringLiteral("/dev/shm/cf-root-XXXXXX"));
    // Device numbers of both folders are compared. If they match, or a stat or the temporary
    // folder fails, the failing rename cannot be produced and the test is skipped.
    struct stat here {};
    struct stat there {};
    if (!otherDevice.isValid() || ::stat(QFile::encodeName(m_home.path()).constData(), &here) != 0
        || ::stat(QFile::encodeName(otherDevice.path()).constData(), &there) != 0 || here.st_dev == there.st_dev)
        GTEST_SKIP() << "no second file system";

    EXPECT_EQ(moveLegacyDataFolder(m_home.path(), otherDevice.path()), LegacyDataMove::failed);

    expectLegacyUntouched();
    // The target's folder must be left empty after the rollback.
    EXPECT_TRUE(QDir(otherDevice.filePath(QStringLiteral("Confera"))).isEmpty());
    const auto lines = m_log.lines(QStringLiteral("data_root"));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_THAT(lines[0].toStdString(), testing::StartsWith("WARN 旧数据目录迁移失败，已恢复原状"));
}

TEST_F(LegacyDataMoveTest, WithoutAnEarlierFolderOrIntoItselfNothingHappens)
{
    // An empty legacy path, a missing legacy folder and a source equal to the target each give
    // nothingToMove and log nothing.
    EXPECT_EQ(moveLegacyDataFolder(QString(), m_root.path()), LegacyDataMove::nothingToMove);
    EXPECT_EQ(moveLegacyDataFolder(m_root.filePath(QStringLiteral("none")), m_root.path()),
              LegacyDataMove::nothingToMove);
    EXPECT_EQ(moveLegacyDataFolder(m_home.path(), m_home.path()), LegacyDataMove::nothingToMove);
    expectLegacyUntouched();
    EXPECT_TRUE(m_log.lines(QStringLiteral("data_root")).empty());
}

} // namespace
} // namespace cf
