/*
 * Drives CfLogger through CfLoggerTestOverrides, which replace the environment, console output,
 * clock, file-size probe and file opener. Each test then checks the log file written into a
 * temporary folder. The logger writes a first line naming the file, then timestamped records. At a
 * run's first opening it rotates the old file into numbered backups, and later it rotates once the
 * file reaches kLogRotateBytes. Failures to open, write, probe or rotate switch it to console-only
 * and write a .degraded marker beside the file. ScriptedSink and FillingDiskSink wrap the real
 * file sink to inject close, write and full-disk failures.
 */
#include "core/logging/cf_logger.h"

#include <algorithm>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "core/logging/log_rotation.h"
#include "support/fake_clock.h"

namespace cf {
namespace {

using ::testing::HasSubstr;

// Every freshly started file opens with this line followed by the file's path.
const QString kFirstLinePrefix = QStringLiteral("[INFO] cf_logger: 日志落盘已启用 file=");
// Matches a record timestamp to the millisecond, with three optional further digits. The offset is
// matched as a literal +08:00.
const QString kTimestamp = QStringLiteral(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(\d{3})?\+08:00)");

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // An unreadable or missing file reads as empty bytes, so comparisons fail rather than crash.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList readLines(const QString& path)
{
    // Splitting leaves an empty piece after the final newline; removing it makes the count equal
    // the number of written lines.
    QStringList lines = QString::fromUtf8(readFile(path)).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

void writeFile(const QString& path, const QByteArray& content)
{
    // ASSERTs inside a void helper only return from the helper; the calling test goes on, with the
    // failure recorded.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

void growTo(const QString& path, qint64 size)
{
    QFile file(path);
    // resize grows the file with padding bytes and no records, reaching the size limit without
    // logging megabytes.
    ASSERT_TRUE(file.resize(size));
}

// A sink over the real file whose close or write can be made to fail.
class ScriptedSink final : public CfLogSink {
public:
    // writesBeforeFailure < 0: writes never fail.
    ScriptedSink(std::unique_ptr<CfLogSink> inner, bool failClose, int writesBeforeFailure = -1)
        : m_inner(std::move(inner))
        , m_failClose(failClose)
        , m_writesLeft(writesBeforeFailure)
    {
    }

    bool write(const QByteArray& bytes, QString& error) override
    {
        // With 1, the first write passes and the second fails. With 0, the first write fails. The
        // post-decrement leaves the counter at -1 after the failing write, so only one write ever
        // fails.
        if (m_writesLeft < 0 || m_writesLeft-- > 0)
            return m_inner->write(bytes, error);
        error = QStringLiteral("No space left on device");
        return false;
    }
    bool flush(QString& error) override { return m_inner->flush(error); }
    bool close(QString& error) override
    {
        // The inner sink is closed for real first, so the file is released even when the reported
        // result is forced to fail.
        const bool closed = m_inner->close(error);
        if (!m_failClose)
            return closed;
        error = QStringLiteral("close broke");
        return false;
    }

private:
    std::unique_ptr<CfLogSink> m_inner;
    bool m_failClose;
    // Counts down the writes still allowed to pass; below zero, none is scripted to fail.
    int m_writesLeft;
};

class LoggerTest : public ::testing::Test {
protected:
    // Points the log into the fresh temporary folder; tests overwrite or erase this entry to cover
    // other paths.
    LoggerTest() { m_env["CF_LOG_FILE"] = logPath(); }

    QString logPath() const { return m_dir.filePath(QStringLiteral("logs/client-ui.log")); }
    // The marker that records why file output was disabled sits beside the log, named after it.
    QString markerPath() const { return logPath() + QStringLiteral(".degraded"); }

    CfLoggerTestOverrides overrides()
    {
        CfLoggerTestOverrides hooks;
        // Looks the map up on every call, so changes to m_env after the logger is built reach its
        // later environment reads.
        hooks.environment = [this](const char* name) -> std::optional<QString> {
            const auto found = m_env.find(name);
            if (found == m_env.end())
                return std::nullopt;
            return found->second;
        };
        // Each record handed to the console is kept, so tests can check level, tag, message and
        // error separately.
        hooks.console = [this](const CfConsoleRecord& record) { m_console.push_back(record); };
        return hooks;
    }

    std::unique_ptr<CfLogger> makeLogger() { return std::make_unique<CfLogger>(overrides()); }

    bool consoleHas(const QString& text) const
    {
        for (const CfConsoleRecord& record : m_console) {
            if (record.message.contains(text))
                return true;
        }
        return false;
    }

    QTemporaryDir m_dir;
    std::map<std::string, QString> m_env;
    std::vector<CfConsoleRecord> m_console;
};

TEST_F(LoggerTest, WritesTheFirstLineThenRecordsWithTimestamps)
{
    // None of these folders exist yet; the logger has to create them before the first line.
    m_env["CF_LOG_FILE"] = m_dir.filePath(QStringLiteral("not/yet/there/client-ui.log"));
    auto logger = makeLogger();

    logger->log(QStringLiteral("meeting"), QStringLiteral("started"), CfLogLevel::info, std::nullopt);
    logger->log(QStringLiteral("config"), QStringLiteral("get close_behavior failed"), CfLogLevel::warn,
                QStringLiteral("ApiError(NETWORK_ERROR, offline)"));

    const QStringList lines = readLines(m_env["CF_LOG_FILE"]);
    // The first line, one info record, and the warning split over two lines with its error text on
    // the second.
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], kFirstLinePrefix + m_env["CF_LOG_FILE"]);
    const QRegularExpression record(QStringLiteral("^\\[(%1)\\] \\[INFO\\] meeting: started$").arg(kTimestamp));
    EXPECT_TRUE(record.match(lines[1]).hasMatch()) << lines[1].toStdString();

    const QRegularExpression warning(
        QStringLiteral("^\\[(%1)\\] \\[WARN\\] config: get close_behavior failed$").arg(kTimestamp));
    const QRegularExpression errorLine(
        QStringLiteral("^\\[(%1)\\]   error: ApiError\\(NETWORK_ERROR, offline\\)$").arg(kTimestamp));
    const auto warningMatch = warning.match(lines[2]);
    const auto errorMatch = errorLine.match(lines[3]);
    ASSERT_TRUE(warningMatch.hasMatch()) << lines[2].toStdString();
    ASSERT_TRUE(errorMatch.hasMatch()) << lines[3].toStdString();
    // Both lines of one warning carry the same timestamp.
    EXPECT_EQ(warningMatch.captured(1), errorMatch.captured(1));

    // The console gets one record per log call, with the error kept as a field rather than a
    // second line.
    ASSERT_EQ(m_console.size(), 2u);
    EXPECT_EQ(m_console[1].tag, QStringLiteral("config"));
    EXPECT_EQ(m_console[1].level, CfLogLevel::warn);
    EXPECT_EQ(m_console[1].error, QStringLiteral("ApiError(NETWORK_ERROR, offline)"));
}

TEST_F(LoggerTest, MasksSecretsInFileAndConsole)
{
    auto logger = makeLogger();

    // Secrets come in two shapes here: a key=value code in the message and a JSON token field in
    // the error.
    logger->log(QStringLiteral("auth"), QStringLiteral("login code=123456"), CfLogLevel::warn,
                QStringLiteral(R"({"token":"secret-token"})"));

    const QByteArray content = readFile(logPath());
    EXPECT_THAT(content.toStdString(), HasSubstr("login code=***"));
    EXPECT_THAT(content.toStdString(), HasSubstr(R"({"token":"***"})"));
    EXPECT_THAT(content.toStdString(), ::testing::Not(HasSubstr("123456")));
    EXPECT_THAT(content.toStdString(), ::testing::Not(HasSubstr("secret-token")));
    ASSERT_EQ(m_console.size(), 1u);
    EXPECT_EQ(m_console[0].message, QStringLiteral("login code=***"));
    EXPECT_EQ(m_console[0].error, QStringLiteral(R"({"token":"***"})"));
}

struct ThresholdCase {
    // value is CF_LOG_LEVEL, nullopt leaving it unset; passing lists the levels expected through,
    // in order.
    std::optional<const char*> value;
    std::vector<CfLogLevel> passing;
};

void PrintTo(const ThresholdCase& row, std::ostream* out)
{
    *out << "CF_LOG_LEVEL=" << row.value.value_or("(unset)");
}

class LoggerThresholdTest : public LoggerTest, public ::testing::WithParamInterface<ThresholdCase> {};

TEST_P(LoggerThresholdTest, PassesLevelsAtOrAboveTheThreshold)
{
    if (GetParam().value)
        m_env["CF_LOG_LEVEL"] = QString::fromLatin1(*GetParam().value);
    auto logger = makeLogger();

    for (CfLogLevel level : {CfLogLevel::debug, CfLogLevel::info, CfLogLevel::warn, CfLogLevel::error})
        logger->log(QStringLiteral("t"), levelLabel(level), level, std::nullopt);

    QStringList expectedFile{kFirstLinePrefix + logPath()};
    std::vector<QString> consoleMessages;
    for (CfLogLevel level : GetParam().passing) {
        expectedFile << QStringLiteral("[%1] t: %1").arg(levelLabel(level));
        consoleMessages.push_back(levelLabel(level));
    }
    QStringList fileLines = readLines(logPath());
    // section from the first space drops the timestamp, so a record reads as "[LEVEL] t: LEVEL";
    // index 0, the first line, has no timestamp.
    for (qsizetype i = 1; i < fileLines.size(); ++i)
        fileLines[i] = fileLines[i].section(QLatin1Char(' '), 1);
    if (GetParam().passing.empty())
        expectedFile.clear();
    EXPECT_EQ(fileLines, expectedFile);
    std::vector<QString> seen;
    for (const CfConsoleRecord& record : m_console)
        seen.push_back(record.message);
    EXPECT_EQ(seen, consoleMessages);
}

// Level names match regardless of case, WARNING counts as warn, and an unset or unknown value such
// as verbose falls back to the info threshold.
INSTANTIATE_TEST_SUITE_P(
    Values, LoggerThresholdTest,
    ::testing::Values(
        ThresholdCase{std::nullopt, {CfLogLevel::info, CfLogLevel::warn, CfLogLevel::error}},
        ThresholdCase{"DEBUG", {CfLogLevel::debug, CfLogLevel::info, CfLogLevel::warn, CfLogLevel::error}},
        ThresholdCase{"info", {CfLogLevel::info, CfLogLevel::warn, CfLogLevel::error}},
        ThresholdCase{"WARNING", {CfLogLevel::warn, CfLogLevel::error}},
        ThresholdCase{"warn", {CfLogLevel::warn, CfLogLevel::error}},
        ThresholdCase{"Error", {CfLogLevel::error}},
        ThresholdCase{"verbose", {CfLogLevel::info, CfLogLevel::warn, CfLogLevel::error}}));

TEST_F(LoggerTest, FirstOpeningOfARunRotatesTheOldFileWhateverItsSize)
{
    // A current file, four backups and a stale marker, all from an earlier run.
    writeFile(logPath(), "last run\n");
    writeFile(logPath() + ".1", "one");
    writeFile(logPath() + ".2", "two");
    writeFile(logPath() + ".3", "three");
    writeFile(logPath() + ".4", "four");
    writeFile(markerPath(), "left by an earlier run");
    auto logger = makeLogger();

    logger->log(QStringLiteral("boot"), QStringLiteral("hello"), CfLogLevel::info, std::nullopt);

    // Each file moves up one slot: the current file becomes .1, and the old .3 overwrites .4.
    EXPECT_EQ(readFile(logPath() + ".1"), "last run\n");
    EXPECT_EQ(readFile(logPath() + ".2"), "one");
    EXPECT_EQ(readFile(logPath() + ".3"), "two");
    EXPECT_EQ(readFile(logPath() + ".4"), "three");
    const QStringList lines = readLines(logPath());
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], kFirstLinePrefix + logPath());
    // The first opening of a run removes a marker left behind by an earlier run.
    EXPECT_FALSE(QFileInfo::exists(markerPath()));
}

// A second launch (refused as already running) writes a few lines into the
// running instance's log: it must neither rotate that file away nor cut
// it at the size limit.
TEST_F(LoggerTest, ASecondInstanceAppendsToTheRunningOnesFileWithoutRotatingIt)
{
    writeFile(logPath(), "last run\n");
    auto running = makeLogger();
    running->log(QStringLiteral("app"), QStringLiteral("running"), CfLogLevel::info, std::nullopt);
    // The running instance's start-up has already rotated the old file once.
    ASSERT_EQ(readFile(logPath() + ".1"), "last run\n");

    // Each refused launch builds its own logger on the same path while the running one holds it.
    for (int launch = 1; launch <= 4; ++launch) {
        auto refused = makeLogger();
        refused->log(QStringLiteral("bootstrap"), QStringLiteral("launch %1 refused").arg(launch), CfLogLevel::info,
                     std::nullopt);
    }
    running->log(QStringLiteral("app"), QStringLiteral("still here"), CfLogLevel::info, std::nullopt);

    EXPECT_EQ(readFile(logPath() + ".1"), "last run\n");
    EXPECT_FALSE(QFileInfo::exists(logPath() + ".2"));
    const QStringList lines = readLines(logPath());
    // 11 lines: the running logger's first line and record, then a first line and one record for
    // each of the four refused launches, then the final record.
    ASSERT_EQ(lines.size(), 2 + 4 * 2 + 1);
    // Index 2 is launch 1's first line, so index 3 is its record.
    EXPECT_THAT(lines[3].toStdString(), HasSubstr("launch 1 refused"));
    EXPECT_THAT(lines.last().toStdString(), HasSubstr("[INFO] app: still here"));

    // At exactly the limit, a refused instance still appends rather than rotating.
    growTo(logPath(), kLogRotateBytes);
    auto refused = makeLogger();
    refused->log(QStringLiteral("bootstrap"), QStringLiteral("refused at the limit"), CfLogLevel::info, std::nullopt);
    refused->log(QStringLiteral("bootstrap"), QStringLiteral("once more"), CfLogLevel::info, std::nullopt);
    EXPECT_EQ(readFile(logPath() + ".1"), "last run\n") << "only the running instance rotates";
    running->log(QStringLiteral("app"), QStringLiteral("after the limit"), CfLogLevel::info, std::nullopt);
    // .1 holds the full-sized file plus the refused instance's two lines, so it exceeds the limit;
    // the earlier run moved on to .2.
    EXPECT_GT(QFileInfo(logPath() + ".1").size(), kLogRotateBytes);
    EXPECT_EQ(readFile(logPath() + ".2"), "last run\n");
    // A file started by a size rotation holds only the record, without the first line a run's
    // start writes.
    ASSERT_EQ(readLines(logPath()).size(), 1);
    EXPECT_THAT(readLines(logPath())[0].toStdString(), HasSubstr("after the limit"));

    // Once the running instance has gone, the next start rotates again.
    refused.reset();
    // Both earlier loggers are gone, so the next one counts as a run's first opening and rotates.
    running.reset();
    auto next = makeLogger();
    next->log(QStringLiteral("app"), QStringLiteral("next run"), CfLogLevel::info, std::nullopt);
    EXPECT_THAT(readFile(logPath() + ".1").toStdString(), HasSubstr("after the limit"));
    // The new file holds the first line and "next run".
    EXPECT_EQ(readLines(logPath()).size(), 2);
}

class LoggerSizeLimitTest : public LoggerTest, public ::testing::WithParamInterface<std::pair<qint64, bool>> {};

TEST_P(LoggerSizeLimitTest, RotatesOnceTheFileHoldsTenMebibytes)
{
    const auto [size, rotates] = GetParam();
    auto logger = makeLogger();
    logger->log(QStringLiteral("t"), QStringLiteral("before"), CfLogLevel::info, std::nullopt);
    growTo(logPath(), size);

    logger->log(QStringLiteral("t"), QStringLiteral("after"), CfLogLevel::info, std::nullopt);

    EXPECT_EQ(QFileInfo::exists(logPath() + ".1"), rotates);
    const qint64 lengthNow = QFileInfo(logPath()).size();
    if (rotates) {
        EXPECT_EQ(QFileInfo(logPath() + ".1").size(), size);
        ASSERT_EQ(readLines(logPath()).size(), 1);
        EXPECT_THAT(readLines(logPath())[0].toStdString(), HasSubstr("[INFO] t: after"));
    } else {
        EXPECT_GT(lengthNow, size);
    }
}

// One byte below the limit appends, and exactly at the limit rotates, so the limit itself is the
// trigger.
INSTANTIATE_TEST_SUITE_P(Limit, LoggerSizeLimitTest,
                         ::testing::Values(std::pair{kLogRotateBytes - 1, false}, std::pair{kLogRotateBytes, true}));

TEST_F(LoggerTest, NoFileWhenTheConfiguredPathIsEmpty)
{
    m_env["CF_LOG_FILE"] = QString();
    auto logger = makeLogger();

    logger->log(QStringLiteral("t"), QStringLiteral("still on the console"), CfLogLevel::info, std::nullopt);

    // No file and no folder appear; records still reach the console.
    EXPECT_TRUE(QDir(m_dir.path()).isEmpty());
    ASSERT_EQ(m_console.size(), 1u);
    EXPECT_EQ(m_console[0].message, QStringLiteral("still on the console"));
}

TEST_F(LoggerTest, DefaultFileLiesUnderTheApplicationDataFolder)
{
    // With CF_LOG_FILE unset, the path is built from APPDATA, which points at the test folder for
    // this test and is restored afterwards.
    m_env.erase("CF_LOG_FILE");
    const QByteArray previous = qgetenv("APPDATA");
    qputenv("APPDATA", m_dir.path().toUtf8());
    auto logger = makeLogger();

    logger->log(QStringLiteral("t"), QStringLiteral("here"), CfLogLevel::info, std::nullopt);
    logger.reset();
    if (previous.isNull())
        qunsetenv("APPDATA");
    else
        qputenv("APPDATA", previous);

    const QString expected = m_dir.path() + QStringLiteral("/Confera/logs/client-ui.log");
    EXPECT_EQ(readLines(expected).value(0), kFirstLinePrefix + expected);
}

// The group and other permission bits of a path; an empty set means only the owner has access.
QFileDevice::Permissions othersOf(const QString& path)
{
    return QFileInfo(path).permissions()
        & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
           | QFileDevice::WriteOther | QFileDevice::ExeOther);
}

// Logs say what the user did; other users of the computer must not read
// them, also where an earlier version left them open.
TEST_F(LoggerTest, TheLogsFolderItsFilesBackupsAndMarkerAreTheUsersOnly)
{
    m_env.erase("CF_LOG_FILE");
    const QByteArray previous = qgetenv("APPDATA");
    qputenv("APPDATA", m_dir.path().toUtf8());
    const QString folder = m_dir.path() + QStringLiteral("/Confera/logs");
    const QString log = folder + QStringLiteral("/client-ui.log");
    // Readable by group and others, as files left by an earlier run may be.
    const QFileDevice::Permissions open = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
        | QFileDevice::ReadOther;
    writeFile(log, "earlier version\n");
    writeFile(log + ".1", "older\n");
    ASSERT_TRUE(QFile::setPermissions(log, open));
    ASSERT_TRUE(QFile::setPermissions(log + ".1", open));
    ASSERT_TRUE(QFile::setPermissions(folder, open | QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther));

    CfLoggerTestOverrides hooks = overrides();
    int probes = 0;
    // The first two probes work and later ones fail, so the run ends degraded and also writes the
    // marker whose permissions are checked below.
    hooks.sizeProbe = [&](const QString& path, QString& error) -> std::optional<qint64> {
        if (++probes <= 2)
            return probeFileSize(path, error);
        error = QStringLiteral("stat broke");
        return std::nullopt;
    };
    auto logger = std::make_unique<CfLogger>(hooks);
    for (int i = 0; i < 5; ++i)
        logger->log(QStringLiteral("t"), QStringLiteral("record"), CfLogLevel::info, std::nullopt);
    logger.reset();
    if (previous.isNull())
        qunsetenv("APPDATA");
    else
        qputenv("APPDATA", previous);

    ASSERT_TRUE(QFileInfo::exists(log + ".degraded"));
    // .2 comes from the start-up rotation moving .1 up; .lock and .degraded are created by the
    // logger during the run.
    for (const QString& path : {folder, log, log + ".1", log + ".2", log + ".lock", log + ".degraded"}) {
        EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
        EXPECT_EQ(othersOf(path), QFileDevice::Permissions()) << path.toStdString();
    }
}

TEST_F(LoggerTest, ANewFileInAFolderTheUserNamedIsTheUsersOnlyAndTheFolderStaysAsItIs)
{
    const QFileDevice::Permissions shared = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
        | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;
    ASSERT_TRUE(QFile::setPermissions(m_dir.path(), shared));
    m_env["CF_LOG_FILE"] = m_dir.filePath(QStringLiteral("mine.log"));
    auto logger = makeLogger();

    logger->log(QStringLiteral("t"), QStringLiteral("record"), CfLogLevel::info, std::nullopt);

    EXPECT_EQ(othersOf(m_env["CF_LOG_FILE"]), QFileDevice::Permissions());
    // The folder named by the user keeps its wider permissions; only the new file is restricted.
    EXPECT_NE(othersOf(m_dir.path()), QFileDevice::Permissions());
}

TEST_F(LoggerTest, TestModeKeepsTheLoggerUninitialised)
{
    // CF_TEST_MODE=1 keeps the logger from setting up its file, while the console still gets the
    // record.
    m_env["CF_TEST_MODE"] = QStringLiteral("1");
    auto logger = makeLogger();

    logger->log(QStringLiteral("t"), QStringLiteral("in test mode"), CfLogLevel::info, std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(logPath()));
    EXPECT_EQ(m_console.size(), 1u);

    // The environment is read again on a later call, so once test mode is cleared the next record
    // sets up the file: a first line plus this record.
    m_env.erase("CF_TEST_MODE");
    logger->log(QStringLiteral("t"), QStringLiteral("after test mode"), CfLogLevel::info, std::nullopt);
    const QStringList lines = readLines(logPath());
    ASSERT_EQ(lines.size(), 2);
    EXPECT_THAT(lines[1].toStdString(), HasSubstr("after test mode"));
}

TEST_F(LoggerTest, FailedFirstOpeningDegradesForTheRestOfTheRun)
{
    // A folder in place of the log file, with a folder in place of the
    // oldest backup so that the start-up rotation can not move it away.
    ASSERT_TRUE(QDir().mkpath(logPath()));
    // The non-empty folder at .4 cannot be replaced by a rename.
    ASSERT_TRUE(QDir().mkpath(logPath() + QStringLiteral(".4/held")));
    auto logger = makeLogger();

    logger->log(QStringLiteral("t"), QStringLiteral("first"), CfLogLevel::info, std::nullopt);
    // The blocking folder is removed before the second record, yet no file appears: the failed
    // first opening keeps file output off.
    ASSERT_TRUE(QDir().rmdir(logPath()));
    logger->log(QStringLiteral("t"), QStringLiteral("second"), CfLogLevel::info, std::nullopt);

    const QString marker = QString::fromUtf8(readFile(markerPath()));
    const QRegularExpression expected(
        QStringLiteral("^\\[%1\\] 文件落盘已禁用（本会话仅控制台）: 初始化打开失败: .+\n$").arg(kTimestamp));
    EXPECT_TRUE(expected.match(marker).hasMatch()) << marker.toStdString();
    EXPECT_FALSE(QFileInfo::exists(logPath()));
    EXPECT_TRUE(consoleHas(QStringLiteral("日志文件落盘已禁用（本会话仅控制台）: 初始化打开失败: ")));
    // The console warning also names the file path.
    EXPECT_TRUE(consoleHas(QStringLiteral(" file=") + logPath()));
    EXPECT_TRUE(consoleHas(QStringLiteral("second")));
}

TEST_F(LoggerTest, SizeProbeFailuresDegradeOnlyThreeInARow)
{
    // fail, fail, ok, fail, fail: no harm; then a third failure in a row.
    std::vector<bool> probeFails{true, true, false, true, true, true};
    // Each record costs one probe; probes beyond the scripted list use the real file size.
    std::size_t probe = 0;
    CfLoggerTestOverrides hooks = overrides();
    hooks.sizeProbe = [&](const QString& path, QString& error) -> std::optional<qint64> {
        if (probe < probeFails.size() && probeFails[probe++]) {
            error = QStringLiteral("stat broke");
            return std::nullopt;
        }
        return probeFileSize(path, error);
    };
    CfLogger logger(hooks);

    for (int i = 1; i <= 5; ++i)
        logger.log(QStringLiteral("t"), QStringLiteral("record %1").arg(i), CfLogLevel::info, std::nullopt);
    // The first line plus five records: a failed probe skips only the size check, and the record
    // is still written.
    EXPECT_EQ(readLines(logPath()).size(), 6);
    EXPECT_FALSE(QFileInfo::exists(markerPath()));

    logger.log(QStringLiteral("t"), QStringLiteral("record 6"), CfLogLevel::info, std::nullopt);
    logger.log(QStringLiteral("t"), QStringLiteral("record 7"), CfLogLevel::info, std::nullopt);
    // Record 6 meets the third failure in a row and is not written; record 7 goes to the console
    // only.
    EXPECT_EQ(readLines(logPath()).size(), 6);
    EXPECT_THAT(readFile(markerPath()).toStdString(), HasSubstr("] 文件落盘已禁用（本会话仅控制台）: 尺寸探测连续 3 次失败: stat broke\n"));
    EXPECT_TRUE(consoleHas(QStringLiteral("record 7")));
}

TEST_F(LoggerTest, RotationsThatCanNotMoveTheFileDegradeOnTheThird)
{
    writeFile(logPath(), QByteArray());
    // The file starts at the limit, and the blocked .4 slot makes every rotation fail.
    growTo(logPath(), kLogRotateBytes);
    ASSERT_TRUE(QDir().mkpath(logPath() + QStringLiteral(".4/held")));
    auto logger = makeLogger();

    for (int i = 1; i <= 4; ++i)
        logger->log(QStringLiteral("t"), QStringLiteral("record %1").arg(i), CfLogLevel::info, std::nullopt);

    // mid skips the padding bytes so that only the appended records are searched.
    const QString content = QString::fromUtf8(readFile(logPath()).mid(kLogRotateBytes));
    EXPECT_THAT(content.toStdString(), HasSubstr("record 2"));
    // Records 1 and 2 are still appended to the oversized file; the third failed rotation in a
    // row, reached at record 3, turns the file off first.
    EXPECT_THAT(content.toStdString(), ::testing::Not(HasSubstr("record 3")));
    EXPECT_FALSE(QFileInfo::exists(logPath() + QStringLiteral(".1")));
    EXPECT_THAT(readFile(markerPath()).toStdString(), HasSubstr("] 文件落盘已禁用（本会话仅控制台）: 连续 3 次轮转失败\n"));
    EXPECT_TRUE(consoleHas(QStringLiteral("record 4")));
}

TEST_F(LoggerTest, AFailedCloseReopensTheSameFileWithoutRotating)
{
    int opened = 0;
    CfLoggerTestOverrides hooks = overrides();
    hooks.openSink = [&](const QString& path, QString& error) -> std::unique_ptr<CfLogSink> {
        auto inner = openFileSink(path, error);
        // Only the first sink's close fails, so the sink opened after it behaves normally.
        const bool failClose = ++opened == 1;
        return inner ? std::make_unique<ScriptedSink>(std::move(inner), failClose) : nullptr;
    };
    CfLogger logger(hooks);
    logger.log(QStringLiteral("t"), QStringLiteral("record 1"), CfLogLevel::info, std::nullopt);
    growTo(logPath(), kLogRotateBytes);

    logger.log(QStringLiteral("t"), QStringLiteral("record 2"), CfLogLevel::info, std::nullopt);
    // The failed close makes the logger reopen the same path without moving it to .1. It writes a
    // warning into that file before record 2.
    EXPECT_FALSE(QFileInfo::exists(logPath() + QStringLiteral(".1")));
    const std::string tail = readFile(logPath()).mid(kLogRotateBytes).toStdString();
    EXPECT_THAT(tail, HasSubstr("[WARN] cf_logger: 轮转 close 失败已自愈重开: close broke"));
    EXPECT_THAT(tail, HasSubstr("record 2"));

    // The file is still full, so the next record rotates, this time for real.
    logger.log(QStringLiteral("t"), QStringLiteral("record 3"), CfLogLevel::info, std::nullopt);
    EXPECT_TRUE(QFileInfo::exists(logPath() + QStringLiteral(".1")));
    EXPECT_THAT(readFile(logPath()).toStdString(), HasSubstr("record 3"));
    // A failed close that heals by reopening does not count as degradation.
    EXPECT_FALSE(QFileInfo::exists(markerPath()));
}

struct ReopenCase {
    // Picks which route reaches the reopen: a rotation or a failed close. reason is the marker
    // text expected for that route.
    bool closeFails;
    const char* reason;
};

void PrintTo(const ReopenCase& row, std::ostream* out)
{
    *out << (row.closeFails ? "after a failed close" : "after a rotation");
}

class LoggerReopenTest : public LoggerTest, public ::testing::WithParamInterface<ReopenCase> {};

TEST_P(LoggerReopenTest, AFailedReopeningAfterRotationDegrades)
{
    int opened = 0;
    CfLoggerTestOverrides hooks = overrides();
    hooks.openSink = [&](const QString& path, QString& error) -> std::unique_ptr<CfLogSink> {
        // Every open after the first fails, so the reopen that follows rotation or the failed
        // close cannot succeed.
        if (++opened > 1) {
            error = QStringLiteral("disk gone");
            return nullptr;
        }
        return std::make_unique<ScriptedSink>(openFileSink(path, error), GetParam().closeFails);
    };
    CfLogger logger(hooks);
    logger.log(QStringLiteral("t"), QStringLiteral("record 1"), CfLogLevel::info, std::nullopt);
    growTo(logPath(), kLogRotateBytes);

    logger.log(QStringLiteral("t"), QStringLiteral("record 2"), CfLogLevel::info, std::nullopt);
    logger.log(QStringLiteral("t"), QStringLiteral("record 3"), CfLogLevel::info, std::nullopt);

    EXPECT_THAT(readFile(markerPath()).toStdString(), HasSubstr(std::string(GetParam().reason) + ": disk gone\n"));
    // Record 3 makes no further open attempt once file output is off.
    EXPECT_EQ(opened, 2);
    EXPECT_TRUE(consoleHas(QStringLiteral("record 3")));
}

INSTANTIATE_TEST_SUITE_P(Close, LoggerReopenTest,
                         ::testing::Values(ReopenCase{false, "轮转后重开失败"}, ReopenCase{true, "轮转自愈重开失败"}));

struct WriteFailureCase {
    // 0 fails the first line, written while the file is set up; 1 lets it pass and fails the first
    // record.
    int writesBeforeFailure;
    const char* reason;
};

void PrintTo(const WriteFailureCase& row, std::ostream* out)
{
    *out << (row.writesBeforeFailure == 0 ? "first line" : "record");
}

class LoggerWriteFailureTest : public LoggerTest, public ::testing::WithParamInterface<WriteFailureCase> {};

TEST_P(LoggerWriteFailureTest, AFailedWriteDegradesWithoutReopening)
{
    int opened = 0;
    CfLoggerTestOverrides hooks = overrides();
    hooks.openSink = [&](const QString& path, QString& error) -> std::unique_ptr<CfLogSink> {
        ++opened;
        return std::make_unique<ScriptedSink>(openFileSink(path, error), false, GetParam().writesBeforeFailure);
    };
    CfLogger logger(hooks);

    logger.log(QStringLiteral("t"), QStringLiteral("record 1"), CfLogLevel::info, std::nullopt);
    logger.log(QStringLiteral("t"), QStringLiteral("record 2"), CfLogLevel::info, std::nullopt);

    EXPECT_THAT(readFile(markerPath()).toStdString(),
                HasSubstr(std::string(GetParam().reason) + "No space left on device\n"));
    // A failed write turns the file off without trying to reopen it.
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(consoleHas(QStringLiteral("record 2")));
}

// The first line fails while the file is being set up, a record's line once
// the file is in use.
INSTANTIATE_TEST_SUITE_P(Writes, LoggerWriteFailureTest,
                         ::testing::Values(WriteFailureCase{0, "初始化异常: "},
                                           WriteFailureCase{1, "文件 sink 异步失败: "}));

// A sink over the real file on a disk with `room` bytes left, which fills up
// and is freed again: a write that does not fit lands as far as it fits.
class FillingDiskSink final : public CfLogSink {
public:
    // room is held by reference and shared with the test, which fills or frees the disk between
    // records.
    FillingDiskSink(std::unique_ptr<CfLogSink> inner, qint64& room)
        : m_inner(std::move(inner))
        , m_room(room)
    {
    }

    bool write(const QByteArray& bytes, QString& error) override
    {
        // With 7 bytes of room and a 40-byte line, 7 bytes are written, room drops to 0, and the
        // write reports no space.
        const qint64 fits = std::min<qint64>(m_room, bytes.size());
        m_room -= fits;
        // Flushing the part that fit makes the cut line reach the file before the failure is
        // reported.
        if (!m_inner->write(bytes.left(fits), error) || !m_inner->flush(error))
            return false;
        if (fits == bytes.size())
            return true;
        error = QStringLiteral("No space left on device");
        return false;
    }
    bool flush(QString& error) override { return m_inner->flush(error); }
    bool close(QString& error) override { return m_inner->close(error); }

private:
    std::unique_ptr<CfLogSink> m_inner;
    qint64& m_room;
};

class LoggerFullDiskTest : public LoggerTest, public ::testing::WithParamInterface<WriteFailureCase> {};

TEST_P(LoggerFullDiskTest, TheFileGoesOnOnceTheDiskHasRoomAgain)
{
    using std::chrono::milliseconds;
    test::FakeClock clock;
    constexpr qint64 kPlenty = 1 << 20;
    qint64 room = kPlenty;
    int opened = 0;
    CfLoggerTestOverrides hooks = overrides();
    hooks.clock = clock.clock();
    hooks.openSink = [&](const QString& path, QString& error) -> std::unique_ptr<CfLogSink> {
        ++opened;
        std::unique_ptr<CfLogSink> inner = openFileSink(path, error);
        return inner ? std::make_unique<FillingDiskSink>(std::move(inner), room) : nullptr;
    };
    CfLogger logger(hooks);
    // With 1, a record lands first, so the disk fills once the file is in use; with 0, the file's
    // first line is what gets cut.
    if (GetParam().writesBeforeFailure > 0)
        logger.log(QStringLiteral("t"), QStringLiteral("kept"), CfLogLevel::info, std::nullopt);

    // The line being written is cut where the disk fills up.
    room = 7;
    logger.log(QStringLiteral("t"), QStringLiteral("while full 1"), CfLogLevel::info, std::nullopt);
    // Both the first line and records go through the same sink, so the marker reason tells which
    // stage hit the full disk.
    EXPECT_THAT(readFile(markerPath()).toStdString(),
                HasSubstr(std::string(GetParam().reason) + "No space left on device\n"));

    // Tried again at the first record once the interval has gone by; the
    // disk is still full, so the marker stays.
    clock.advance(CfLogger::kFileRetryInterval - milliseconds(1));
    // One millisecond short of the interval: no reopen yet.
    logger.log(QStringLiteral("t"), QStringLiteral("while full 2"), CfLogLevel::info, std::nullopt);
    EXPECT_EQ(opened, 1);
    clock.advance(milliseconds(1));
    logger.log(QStringLiteral("t"), QStringLiteral("while full 3"), CfLogLevel::info, std::nullopt);
    // The interval has passed, so this record triggers one reopen, which fails again on the full
    // disk.
    EXPECT_EQ(opened, 2);
    EXPECT_TRUE(QFileInfo::exists(markerPath()));

    room = kPlenty;
    // Room is back, but the interval counts from the failed retry, so no attempt is made yet.
    logger.log(QStringLiteral("t"), QStringLiteral("freed, not tried yet"), CfLogLevel::info, std::nullopt);
    EXPECT_EQ(opened, 2);
    clock.advance(CfLogger::kFileRetryInterval);
    logger.log(QStringLiteral("t"), QStringLiteral("after"), CfLogLevel::info, std::nullopt);
    logger.log(QStringLiteral("t"), QStringLiteral("and on"), CfLogLevel::info, std::nullopt);

    EXPECT_EQ(opened, 3);
    // The successful retry removes the marker.
    EXPECT_FALSE(QFileInfo::exists(markerPath()));
    const QString content = QString::fromUtf8(readFile(logPath()));
    EXPECT_FALSE(content.contains(QStringLiteral("while full"))) << content.toStdString();
    // The cut line stays as it was; what follows starts a line of its own.
    QStringList lines = readLines(logPath());
    ASSERT_GE(lines.size(), 4);
    // The cut line written while full is four from the end and holds exactly the 7 bytes that fit.
    EXPECT_EQ(lines[lines.size() - 4].size(), 7) << lines[lines.size() - 4].toStdString();
    lines = lines.mid(lines.size() - 3);
    const QString resumed =
        QStringLiteral("[WARN] cf_logger: 日志文件落盘已恢复: 期间 5 条记录仅写入控制台 file=") + logPath();
    EXPECT_EQ(lines[0].section(QLatin1Char(' '), 1), resumed);
    EXPECT_EQ(lines[1].section(QLatin1Char(' '), 1), QStringLiteral("[INFO] t: after"));
    EXPECT_EQ(lines[2].section(QLatin1Char(' '), 1), QStringLiteral("[INFO] t: and on"));
    EXPECT_TRUE(consoleHas(QStringLiteral("日志文件落盘已恢复: 期间 5 条记录仅写入控制台")));
    EXPECT_TRUE(consoleHas(QStringLiteral("while full 3")));
}

// Full from the first line of the run, or once the file is in use.
INSTANTIATE_TEST_SUITE_P(Disk, LoggerFullDiskTest,
                         ::testing::Values(WriteFailureCase{0, "初始化异常: "},
                                           WriteFailureCase{1, "文件 sink 异步失败: "}));

TEST_F(LoggerTest, AFileThatRotationsCanNotShrinkIsNotTriedAgain)
{
    test::FakeClock clock;
    CfLoggerTestOverrides hooks = overrides();
    hooks.clock = clock.clock();
    writeFile(logPath(), QByteArray());
    growTo(logPath(), kLogRotateBytes);
    ASSERT_TRUE(QDir().mkpath(logPath() + QStringLiteral(".4/held")));
    CfLogger logger(hooks);
    for (int i = 1; i <= 3; ++i)
        logger.log(QStringLiteral("t"), QStringLiteral("record %1").arg(i), CfLogLevel::info, std::nullopt);
    ASSERT_TRUE(QFileInfo::exists(markerPath()));
    // Three failed rotations have turned the file off; its size at that point is kept for
    // comparison.
    const qint64 given = QFileInfo(logPath()).size();

    // Well past the retry interval, the next record still leaves the file and the marker as they
    // are.
    clock.advance(CfLogger::kFileRetryInterval * 3);
    logger.log(QStringLiteral("t"), QStringLiteral("later"), CfLogLevel::info, std::nullopt);

    EXPECT_EQ(QFileInfo(logPath()).size(), given);
    EXPECT_TRUE(QFileInfo::exists(markerPath()));
}

} // namespace
} // namespace cf
