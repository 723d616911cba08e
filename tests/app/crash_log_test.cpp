/*
 * Tests the crash logger: the record format in the crash log and the trace log, size-based
 * rotation and the lock that decides which instance rotates, owner-only permissions, a failure
 * fallback to standard error, the uncaught-error counter, and masking of secrets. Death tests
 * check that records are written from fatal signals and std::terminate inside a child process.
 * Each fixture points APPDATA at a fresh temporary folder, so every test starts with no logs, and
 * restores the variable afterwards. The file ends with two pure helpers: the signal-safe timestamp
 * formatter and the clamping of the default window size.
 */
#include "app/crash_log.h"

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <limits>
#include <memory>
#include <ostream>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "app/startup/error_hooks.h"
#include "core/logging/log_rotation.h"
#include "core/logging/log_timestamp.h"

namespace cf {
namespace {

using ::testing::HasSubstr;

// A local date and time with milliseconds, optionally followed by three more digits, and always
// the fixed +08:00 offset.
const QString kTimestamp = QStringLiteral(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(\d{3})?\+08:00)");

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // A missing or unreadable file reads as empty, so checks fail on content instead of throwing.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class CrashLogTest : public ::testing::Test {
protected:
    CrashLogTest()
        : m_previousAppData(qgetenv("APPDATA"))
    {
        // The log paths are resolved from APPDATA, so this sends every log of the test into the
        // temporary folder.
        qputenv("APPDATA", m_dir.path().toUtf8());
    }
    ~CrashLogTest() override
    {
        // Clears any counter a test installed, so a lambda that captures test locals cannot
        // outlive them.
        setUiUncaughtCounter({});
        // isNull tells an unset variable apart from one that was set to an empty value, so each is
        // restored as it was.
        if (m_previousAppData.isNull())
            qunsetenv("APPDATA");
        else
            qputenv("APPDATA", m_previousAppData);
    }

    QString logs() const { return m_dir.path() + QStringLiteral("/Confera/logs"); }

    QTemporaryDir m_dir;
    QByteArray m_previousAppData;
};

TEST_F(CrashLogTest, WritesOneRecordToEachLogInANewFolder)
{
    // A crash record is a header line, the stack lines, and a blank line. The trace record is a
    // single line with the timestamp in brackets.
    logCrash(CrashSource::zoneError, QStringLiteral("Bad state: no meeting"), QStringLiteral("#0 main\n#1 start"));

    EXPECT_EQ(crashLogPath(), logs() + QStringLiteral("/crash.log"));
    EXPECT_EQ(traceLogPath(), logs() + QStringLiteral("/trace.log"));
    const QRegularExpression crash(
        QStringLiteral("^%1 \\[ZONE_ERROR\\] Bad state: no meeting\n#0 main\n#1 start\n\n$").arg(kTimestamp));
    const QString crashText = QString::fromUtf8(readFile(crashLogPath()));
    EXPECT_TRUE(crash.match(crashText).hasMatch()) << crashText.toStdString();
    const QRegularExpression trace(
        QStringLiteral("^\\[%1\\] CRASH \\[ZONE_ERROR\\]: Bad state: no meeting\n$").arg(kTimestamp));
    const QString traceText = QString::fromUtf8(readFile(traceLogPath()));
    EXPECT_TRUE(trace.match(traceText).hasMatch()) << traceText.toStdString();
}

TEST_F(CrashLogTest, MissingStackReadsNullAndRecordsFollowInOrder)
{
    logCrash(CrashSource::frameworkError, QStringLiteral("first"), std::nullopt);
    logCrash(CrashSource::platformError, QStringLiteral("second"), QStringLiteral("#0 f"));

    // Splitting gives 7 parts: header, null, blank, header, one stack line, blank, and the empty
    // string after the final newline.
    const QStringList crash = QString::fromUtf8(readFile(crashLogPath())).split(QLatin1Char('\n'));
    ASSERT_EQ(crash.size(), 7);
    EXPECT_THAT(crash[0].toStdString(), ::testing::EndsWith(" [FRAMEWORK_ERROR] first"));
    // A missing stack is written as the word null in place of the stack lines.
    EXPECT_EQ(crash[1], QStringLiteral("null"));
    EXPECT_EQ(crash[2], QString());
    EXPECT_THAT(crash[3].toStdString(), ::testing::EndsWith(" [PLATFORM_ERROR] second"));
    EXPECT_EQ(crash[4], QStringLiteral("#0 f"));
    const QStringList trace = QString::fromUtf8(readFile(traceLogPath())).split(QLatin1Char('\n'));
    ASSERT_EQ(trace.size(), 3);
    EXPECT_THAT(trace[0].toStdString(), ::testing::EndsWith("] CRASH [FRAMEWORK_ERROR]: first"));
    EXPECT_THAT(trace[1].toStdString(), ::testing::EndsWith("] CRASH [PLATFORM_ERROR]: second"));
}

TEST_F(CrashLogTest, NeverRotatesAtTheFirstWriteOfARun)
{
    ASSERT_TRUE(QDir().mkpath(logs()));
    QFile old(crashLogPath());
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("earlier run\n");
    old.close();

    // Text left by an earlier run stays at the start of the file, and no backup appears.
    logCrash(CrashSource::zoneError, QStringLiteral("again"), std::nullopt);

    EXPECT_FALSE(QFileInfo::exists(crashLogPath() + QStringLiteral(".1")));
    EXPECT_TRUE(readFile(crashLogPath()).startsWith("earlier run\n"));
}

class CrashLogRotationTest : public CrashLogTest, public ::testing::WithParamInterface<std::pair<qint64, bool>> {};

TEST_P(CrashLogRotationTest, RotatesBeforeAppendingOnceTheLogHoldsTenMebibytes)
{
    const auto [size, rotates] = GetParam();
    ASSERT_TRUE(QDir().mkpath(logs()));
    for (const QString& path : {crashLogPath(), traceLogPath()}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(size));
    }

    // Rotation is checked before appending. At kLogRotateBytes - 1 the record is appended to the
    // old file; at exactly kLogRotateBytes the old file becomes .1 and a new file holds only this
    // record.
    logCrash(CrashSource::zoneError, QStringLiteral("full"), std::nullopt);

    for (const QString& path : {crashLogPath(), traceLogPath()}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(QFileInfo::exists(path + QStringLiteral(".1")), rotates);
        const QByteArray content = readFile(path);
        if (rotates) {
            EXPECT_EQ(QFileInfo(path + QStringLiteral(".1")).size(), size);
            // The fresh file holds only this one short record, so it stays under 200 bytes.
            EXPECT_LT(content.size(), 200);
            EXPECT_THAT(content.toStdString(), HasSubstr("[ZONE_ERROR]"));
        } else {
            EXPECT_GT(content.size(), size);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Limit, CrashLogRotationTest,
                         ::testing::Values(std::pair{kLogRotateBytes - 1, false}, std::pair{kLogRotateBytes, true}));

// Another instance is writing its record into a full log: this one
// appends without rotating, and the next record rotates.
TEST_F(CrashLogTest, AFullLogIsRotatedOnlyByTheInstanceHoldingItsLock)
{
    ASSERT_TRUE(QDir().mkpath(logs()));
    for (const QString& path : {crashLogPath(), traceLogPath()}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(kLogRotateBytes));
    }
    // Stands in for another instance that holds the locks on both logs.
    auto other = std::make_unique<LogFileLock>();
    auto otherTrace = std::make_unique<LogFileLock>();
    ASSERT_TRUE(other->tryAcquire(crashLogPath()));
    ASSERT_TRUE(otherTrace->tryAcquire(traceLogPath()));

    logCrash(CrashSource::zoneError, QStringLiteral("while held"), std::nullopt);
    for (const QString& path : {crashLogPath(), traceLogPath()}) {
        EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral(".1"))) << path.toStdString();
        // Without the lock this instance appends to the full log instead of rotating, so the file
        // grows past the limit.
        EXPECT_GT(QFileInfo(path).size(), kLogRotateBytes) << path.toStdString();
    }

    other.reset();
    otherTrace.reset();
    logCrash(CrashSource::zoneError, QStringLiteral("after"), std::nullopt);
    for (const QString& path : {crashLogPath(), traceLogPath()}) {
        // After the lock is released the next record rotates. The backup is larger than the limit
        // because it also holds the record written while the lock was held.
        EXPECT_GT(QFileInfo(path + QStringLiteral(".1")).size(), kLogRotateBytes) << path.toStdString();
        EXPECT_THAT(readFile(path).toStdString(), HasSubstr("after"));
    }
}

TEST_F(CrashLogTest, TheLogsFolderAndBothLogsWithTheirBackupsAreTheUsersOnly)
{
    const QFileDevice::Permissions open = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
        | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;
    ASSERT_TRUE(QDir().mkpath(logs()));
    // The folder and the full crash log start readable by group and others. After the write, none
    // of the checked paths may keep any group or other bits.
    ASSERT_TRUE(QFile::setPermissions(logs(), open));
    {
        QFile full(crashLogPath());
        ASSERT_TRUE(full.open(QIODevice::WriteOnly));
        ASSERT_TRUE(full.resize(kLogRotateBytes));
    }
    ASSERT_TRUE(QFile::setPermissions(crashLogPath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                          | QFileDevice::ReadGroup | QFileDevice::ReadOther));

    logCrash(CrashSource::zoneError, QStringLiteral("boom"), std::nullopt);

    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
        | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    // Only the crash log was full, so it is the only log with a backup to check.
    for (const QString& path : {logs(), crashLogPath(), crashLogPath() + QStringLiteral(".1"), traceLogPath()}) {
        EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
        EXPECT_EQ(QFileInfo(path).permissions() & others, QFileDevice::Permissions()) << path.toStdString();
    }
}

TEST_F(CrashLogTest, AFailedWriteLeavesOneLineOnStandardError)
{
    // A folder where the crash log should be.
    ASSERT_TRUE(QDir().mkpath(crashLogPath()));

    ::testing::internal::CaptureStderr();
    logCrash(CrashSource::platformError, QStringLiteral("core failed to load"), std::nullopt);
    const QString output = QString::fromLocal8Bit(::testing::internal::GetCapturedStderr().c_str());

    // The fallback is exactly one timestamped line that names the source and a non-empty reason.
    const QRegularExpression line(QStringLiteral("^\\[%1\\] _logCrash 写入失败 \\[PLATFORM_ERROR\\]: .+\n$").arg(kTimestamp));
    EXPECT_TRUE(line.match(output).hasMatch()) << output.toStdString();
    // The crash log failed first, so the trace log is left alone.
    EXPECT_FALSE(QFileInfo::exists(traceLogPath()));
}

TEST_F(CrashLogTest, CountsEachCrashAndSurvivesAFailingCounter)
{
    std::vector<QString> counted;
    // The counter receives the type name passed to logCrash and then throws. The record must still
    // be written, so a failing counter cannot lose the crash.
    setUiUncaughtCounter([&](const QString& typeName) {
        counted.push_back(typeName);
        throw std::runtime_error("telemetry down");
    });

    logCrash(CrashSource::zoneError, QStringLiteral("boom"), std::nullopt, QStringLiteral("std::logic_error"));

    EXPECT_EQ(counted, std::vector<QString>{QStringLiteral("std::logic_error")});
    EXPECT_THAT(readFile(crashLogPath()).toStdString(), HasSubstr("[ZONE_ERROR] boom"));
}

TEST_F(CrashLogTest, MasksSecretsInBothLogs)
{
    // Masking keeps the key of a code=value pair and replaces the value with ***. The password
    // value must not appear in either log.
    logCrash(CrashSource::zoneError, QStringLiteral("login failed code=123456"),
             QStringLiteral(R"(#0 send {"password":"hunter2"})"));

    const std::string both = (readFile(crashLogPath()) + readFile(traceLogPath())).toStdString();
    EXPECT_THAT(both, ::testing::Not(HasSubstr("123456")));
    EXPECT_THAT(both, ::testing::Not(HasSubstr("hunter2")));
    EXPECT_THAT(both, HasSubstr("code=***"));
}

// A fatal signal in a child process (the test's own process goes on): the
// record is on disk although the process never returned to the logger.
using CrashLogDeathTest = CrashLogTest;

// The header, then one or more stack lines, then the blank line that ends the record.
QString signalRecordPattern(const QString& text)
{
    // The native stack: one line per frame, then the blank line.
    return QStringLiteral("^%1 \\[PLATFORM_ERROR\\] %2\n(.+\n)+\n$").arg(kTimestamp, QRegularExpression::escape(text));
}

QString signalTracePattern(const QString& text)
{
    return QStringLiteral("^\\[%1\\] CRASH \\[PLATFORM_ERROR\\]: %2\n$").arg(kTimestamp, QRegularExpression::escape(text));
}

struct FatalSignalCase {
    int signal;
    const char* text;
};

void PrintTo(const FatalSignalCase& row, std::ostream* out)
{
    *out << row.text;
}

class CrashLogFatalSignalDeathTest : public CrashLogTest, public ::testing::WithParamInterface<FatalSignalCase> {};

TEST_P(CrashLogFatalSignalDeathTest, LeavesOneRecordInEachLogAndStillEndsTheProcess)
{
    const FatalSignalCase row = GetParam();
    // The block runs in a child process killed by the same signal. The logs in the shared
    // temporary folder are then read by the parent.
    EXPECT_EXIT(
        {
            installFatalSignalLogging();
            if (row.signal == SIGABRT)
                std::abort();
            std::raise(row.signal);
        },
        ::testing::KilledBySignal(row.signal), "");

    const QString crashText = QString::fromUtf8(readFile(crashLogPath()));
    EXPECT_TRUE(QRegularExpression(signalRecordPattern(QString::fromLatin1(row.text))).match(crashText).hasMatch())
        << crashText.toStdString();
    const QString traceText = QString::fromUtf8(readFile(traceLogPath()));
    EXPECT_TRUE(QRegularExpression(signalTracePattern(QString::fromLatin1(row.text))).match(traceText).hasMatch())
        << traceText.toStdString();
    // A record written from the signal handler must also leave the crash log unreadable by group
    // and others.
    EXPECT_EQ(QFileInfo(crashLogPath()).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
              QFileDevice::Permissions());
}

INSTANTIATE_TEST_SUITE_P(Signals, CrashLogFatalSignalDeathTest,
                         ::testing::Values(FatalSignalCase{SIGABRT, "fatal signal SIGABRT (the process aborted)"},
                                           FatalSignalCase{SIGSEGV, "fatal signal SIGSEGV (invalid memory access)"}));

TEST_F(CrashLogDeathTest, AFullLogIsRotatedBeforeTheAbortsRecord)
{
    ASSERT_TRUE(QDir().mkpath(logs()));
    for (const QString& path : {crashLogPath(), traceLogPath()}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(kLogRotateBytes));
    }

    EXPECT_EXIT(
        {
            installFatalSignalLogging();
            std::abort();
        },
        ::testing::KilledBySignal(SIGABRT), "");

    for (const QString& path : {crashLogPath(), traceLogPath()}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(QFileInfo(path + QStringLiteral(".1")).size(), kLogRotateBytes);
        const QByteArray content = readFile(path);
        // The new file holds only the abort's record with its native stack, which stays far below
        // the limit.
        EXPECT_LT(content.size(), 20000);
        EXPECT_THAT(content.toStdString(), HasSubstr("[PLATFORM_ERROR]"));
    }
}

// std::terminate logs its reason and then aborts: one record, not two.
TEST_F(CrashLogDeathTest, TerminateIsLoggedOnceNotAgainAsItsAbort)
{
    EXPECT_EXIT(
        {
            installPlatformErrorHook();
            std::terminate();
        },
        ::testing::KilledBySignal(SIGABRT), "");

    const QString crashText = QString::fromUtf8(readFile(crashLogPath()));
    // One PLATFORM_ERROR record carrying the terminate message, and exactly one newline in the
    // trace log, means the abort that follows adds no second record.
    EXPECT_EQ(crashText.count(QStringLiteral("[PLATFORM_ERROR]")), 1) << crashText.toStdString();
    EXPECT_THAT(crashText.toStdString(), HasSubstr("std::terminate called without an exception"));
    EXPECT_EQ(QString::fromUtf8(readFile(traceLogPath())).count(QLatin1Char('\n')), 1);
}

class SignalSafeTimestampTest : public ::testing::TestWithParam<qint64> {};

// The same text as the logger's timestamp of that millisecond.
TEST_P(SignalSafeTimestampTest, MatchesTheLoggersTimestamp)
{
    const qint64 ms = GetParam();
    char out[kSignalSafeTimestampSize];
    // Writes into a fixed-size buffer and returns the length used. The result must match the
    // normal timestamp text for the same instant.
    const int length = formatSignalSafeTimestamp(ms, out);
    const QString expected =
        cfBeijingTimestamp(std::chrono::system_clock::time_point(std::chrono::milliseconds(ms)));
    EXPECT_EQ(QString::fromLatin1(out, length), expected);
}

INSTANTIATE_TEST_SUITE_P(Instants, SignalSafeTimestampTest,
                         ::testing::Values(0LL, 1LL, -28'800'000LL, 951'782'400'000LL /* 2000-02-29 UTC+8 */,
                                           1'709'222'399'999LL /* 2024-02-29 23:59:59.999 UTC+8 */,
                                           1'735'660'800'000LL /* 2025-01-01 00:00 UTC+8 */,
                                           4'107'456'000'000LL /* 2100-02-28 */, 4'107'542'400'000LL));

struct ClampCase {
    QSizeF visible;
    QSizeF expected;
};

void PrintTo(const ClampCase& row, std::ostream* out)
{
    *out << row.visible.width() << 'x' << row.visible.height();
}

class ClampWindowTest : public ::testing::TestWithParam<ClampCase> {};

TEST_P(ClampWindowTest, FitsTheDefaultSizeIntoTheVisibleArea)
{
    // As the table shows, each axis shrinks to 10 below the visible size when the default does not
    // fit: 1366 x 728 gives 1356 x 718.
    EXPECT_EQ(clampWindowToVisible(GetParam().visible), GetParam().expected);
}

constexpr qreal kNaN = std::numeric_limits<qreal>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(Sizes, ClampWindowTest,
                         ::testing::Values(ClampCase{{1920, 1040}, {1440, 800}}, ClampCase{{1366, 728}, {1356, 718}},
                                           ClampCase{{1280, 680}, {1270, 670}}, ClampCase{{8, 700}, {1440, 800}},
                                           ClampCase{{10, 700}, {1440, 800}}, ClampCase{{0, 900}, {1440, 800}},
                                           ClampCase{{1280, -1}, {1440, 800}},
                                           // A dimension that is not a number keeps the default on its axis.
                                           ClampCase{{kNaN, 700}, {1440, 690}}));

} // namespace
} // namespace cf
