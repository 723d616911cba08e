/*
 * Writes crash records to two logs under the app's data folder: a full record with stack text in
 * crash.log and a one-line CRASH entry in trace.log. logCrash is the normal path: it redacts
 * secrets, rotates full logs under a lock file and reports any failure on stderr.
 * installFatalSignalLogging prepares everything a fatal-signal handler needs (paths as plain
 * strings, an alternate stack, a warmed-up backtrace), so the handler can write the same two
 * records with system calls only. skipNextAbortRecord makes the handler leave out its record for
 * SIGABRT. A window-size helper also lives here.
 */
#include "app/crash_log.h"

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <string>

#include <execinfo.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "core/app_paths.h"
#include "core/logging/log_redaction.h"
#include "core/logging/log_rotation.h"
#include "core/logging/log_timestamp.h"
#include "core/private_files.h"

namespace cf {

namespace {

// Taken once from each dimension of the visible area.
constexpr qreal kWindowMargin = 10;

// Process-wide hook, empty until setUiUncaughtCounter sets it.
UiUncaughtCounter& uiUncaughtCounter()
{
    static UiUncaughtCounter counter;
    return counter;
}

// Runs first in logCrash, before any log work, and is called only when a counter is set.
void countUncaught(const QString& errorTypeName)
{
    try {
        if (const UiUncaughtCounter& counter = uiUncaughtCounter())
            counter(errorTypeName);
    } catch (...) {
        // Counting must never keep the error out of the logs.
    }
}

QString logsFolder()
{
    return appDataRoot() + QStringLiteral("/Confera/logs");
}

// Rotates a full log, then appends text and flushes it. False with the
// reason in failure when any step fails.
bool appendToLog(const QString& path, const QString& text, QString& failure)
{
    // The folder is created and made private before every append, so a deleted logs folder is
    // recreated.
    const QString folder = QFileInfo(path).absolutePath();
    if (!createPrivateFolderPath(folder) || !makeFolderPrivate(folder)) {
        failure = QStringLiteral("cannot create folder ") + folder;
        return false;
    }
    // One instance rotates a full log, the one that holds the lock beside
    // it until its record is written; the size is read again under the
    // lock, since another may have rotated the log just before.
    LogFileLock lock;
    const auto isFull = [&path] { return QFileInfo(path).size() >= kLogRotateBytes; };
    // If another instance holds the lock, this one skips rotation and simply appends to the full
    // file.
    if (isFull() && lock.tryAcquire(path) && isFull())
        rotateFiles(path);

    QFile file(path);
    const QByteArray bytes = text.toUtf8();
    // A short write or a failed flush also counts as failure, with Qt's error text in failure.
    if (!openPrivateFile(file, QIODevice::WriteOnly | QIODevice::Append) || file.write(bytes) != bytes.size()
        || !file.flush()) {
        failure = path + QStringLiteral(": ") + file.errorString();
        return false;
    }
    file.close();
    return true;
}

// Writes crash.log first; if that fails, trace.log is not touched. Example: "<time> [ZONE_ERROR]
// text", the stack, then a blank line; the trace line is "[<time>] CRASH [ZONE_ERROR]: text".
bool appendRecords(const QString& label, const QString& errorText, const QString& stackText, QString& failure)
{
    const QString crashRecord =
        QStringLiteral("%1 [%2] %3\n%4\n\n").arg(cfBeijingTimestamp(), label, errorText, stackText);
    if (!appendToLog(crashLogPath(), crashRecord, failure))
        return false;
    const QString traceRecord = QStringLiteral("[%1] CRASH [%2]: %3\n").arg(cfBeijingTimestamp(), label, errorText);
    return appendToLog(traceLogPath(), traceRecord, failure);
}

// The last resort: the failure line goes to stderr in the local 8-bit encoding.
void reportWriteFailure(const QString& label, const QString& failure)
{
    try {
        const QString line =
            QStringLiteral("[%1] _logCrash 写入失败 [%2]: %3\n").arg(cfBeijingTimestamp(), label, failure);
        std::fputs(line.toLocal8Bit().constData(), stderr);
        std::fflush(stderr);
    } catch (...) {
        // Nowhere left to report to.
    }
}

// What the fatal-signal handler needs, made before any signal comes: it
// reads these and allocates nothing.
struct SignalLogPaths {
    std::string appFolder; // <root>/Confera
    std::string logsFolder;
    std::string crash;
    std::string trace;
    std::array<std::string, 5> crashBackups; // [1]..[4]: crash.log.1 .. .4
    std::array<std::string, 5> traceBackups;
    // Each lock file is the log path plus ".lock", set in installFatalSignalLogging.
    std::string crashLock;
    std::string traceLock;
};

// Replaced only while g_signalPathsReady is 0, so the handler never uses it half-built.
SignalLogPaths g_signalPaths;
volatile std::sig_atomic_t g_signalPathsReady = 0;
// Set on the first handled fatal signal, so a later one writes no second record.
volatile std::sig_atomic_t g_inFatalSignal = 0;
// Set by skipNextAbortRecord and cleared only by a new install.
volatile std::sig_atomic_t g_skipAbortRecord = 0;

constexpr std::array<int, 5> kFatalSignals{SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL};
// 64 KiB, static so it exists before any fault.
constexpr std::size_t kAltStackSize = 64 * 1024;
alignas(16) char g_altStack[kAltStackSize];

const char* fatalSignalText(int signal)
{
    switch (signal) {
    case SIGABRT:
        return "fatal signal SIGABRT (the process aborted)";
    case SIGSEGV:
        return "fatal signal SIGSEGV (invalid memory access)";
    case SIGBUS:
        return "fatal signal SIGBUS (bus error)";
    case SIGFPE:
        return "fatal signal SIGFPE (arithmetic error)";
    case SIGILL:
        return "fatal signal SIGILL (illegal instruction)";
    default:
        return "fatal signal";
    }
}

// Loops over partial writes and stops silently on an error or a zero-byte write; the handler has
// nowhere to report.
void writeAll(int fd, const char* text, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, text, size);
        if (written <= 0)
            return;
        text += written;
        size -= static_cast<std::size_t>(written);
    }
}

void writeText(int fd, const char* text)
{
    writeAll(fd, text, std::strlen(text));
}

// The same steps as rotateFiles, with system calls only, under the log's lock.
void rotateFullLogInSignal(const std::string& path, const std::array<std::string, 5>& backups, const std::string& lock)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || info.st_size < kLogRotateBytes)
        return;
    const int lockFd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lockFd < 0)
        return;
    // LOCK_NB: when another process holds the lock the handler does not wait and skips rotation.
    // The size is checked again under the lock.
    if (::flock(lockFd, LOCK_EX | LOCK_NB) == 0 && ::stat(path.c_str(), &info) == 0 && info.st_size >= kLogRotateBytes) {
        bool going = ::access(backups[4].c_str(), F_OK) != 0 || ::unlink(backups[4].c_str()) == 0;
        for (int number = 3; going && number >= 1; --number) {
            if (::access(backups[number].c_str(), F_OK) == 0)
                going = ::rename(backups[number].c_str(), backups[number + 1].c_str()) == 0;
        }
        if (going && ::rename(path.c_str(), backups[1].c_str()) == 0)
            ::chmod(backups[1].c_str(), 0600);
    }
    ::close(lockFd);
}

int openLogInSignal(const std::string& path)
{
    // The 0600 mode applies only when the file is created.
    return ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
}

void currentTimestampInSignal(char (&out)[kSignalSafeTimestampSize])
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // Milliseconds since the epoch from the real-time clock, the form the formatter takes.
    formatSignalSafeTimestamp(static_cast<qint64>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000, out);
}

// Writes the same two records as appendRecords, with the label PLATFORM_ERROR, the signal's text
// as the message, and the handler's raw backtrace as the stack. The folders are created each time,
// in case the logs folder is gone.
void writeFatalSignalRecords(int signal)
{
    const SignalLogPaths& paths = g_signalPaths;
    ::mkdir(paths.appFolder.c_str(), 0700);
    ::mkdir(paths.logsFolder.c_str(), 0700);
    const char* text = fatalSignalText(signal);
    const char* label = "PLATFORM_ERROR";
    char timestamp[kSignalSafeTimestampSize];

    rotateFullLogInSignal(paths.crash, paths.crashBackups, paths.crashLock);
    if (const int fd = openLogInSignal(paths.crash); fd >= 0) {
        // Each record takes a fresh timestamp, as appendRecords does.
        currentTimestampInSignal(timestamp);
        writeText(fd, timestamp);
        writeText(fd, " [");
        writeText(fd, label);
        writeText(fd, "] ");
        writeText(fd, text);
        writeText(fd, "\n");
        void* frames[64];
        const int count = ::backtrace(frames, 64);
        // One line per frame, each ending in a line feed.
        ::backtrace_symbols_fd(frames, count, fd);
        // The fsync that follows pushes the record to disk before the process ends.
        writeText(fd, "\n");
        ::fsync(fd);
        ::close(fd);
    }

    rotateFullLogInSignal(paths.trace, paths.traceBackups, paths.traceLock);
    if (const int fd = openLogInSignal(paths.trace); fd >= 0) {
        currentTimestampInSignal(timestamp);
        writeText(fd, "[");
        writeText(fd, timestamp);
        writeText(fd, "] CRASH [");
        writeText(fd, label);
        writeText(fd, "]: ");
        writeText(fd, text);
        writeText(fd, "\n");
        ::fsync(fd);
        ::close(fd);
    }
}

void onFatalSignal(int signal)
{
    // The disposition is back to the default (SA_RESETHAND); a second fault
    // inside this handler ends the process at once.
    const bool skip = signal == SIGABRT && g_skipAbortRecord;
    // A record is written only if none was written yet, the paths are ready and this is not a
    // skipped abort. A skipped abort still re-raises.
    if (!g_inFatalSignal && g_signalPathsReady && !skip) {
        g_inFatalSignal = 1;
        writeFatalSignalRecords(signal);
    }
    // The signal is blocked while the handler runs: raised again, it ends
    // the process with its default action once the handler returns.
    ::raise(signal);
}

// Index 0 stays empty so that names[n] is backup .n; crash.log gives crash.log.1 to crash.log.4.
std::array<std::string, 5> backupNames(const std::string& path)
{
    std::array<std::string, 5> names;
    for (int number = 1; number <= 4; ++number)
        names[number] = path + '.' + std::to_string(number);
    return names;
}

} // namespace

// Formats milliseconds since the epoch as ISO 8601 time at UTC+8 with no library calls and returns
// the number of characters written. Example: 0 gives "1970-01-01T08:00:00.000+08:00", 29
// characters plus the terminator.
int formatSignalSafeTimestamp(qint64 msSinceEpoch, char (&out)[kSignalSafeTimestampSize])
{
    constexpr qint64 kBeijingOffsetMs = 8LL * 60 * 60 * 1000;
    constexpr qint64 kDayMs = 24LL * 60 * 60 * 1000;
    const qint64 shifted = msSinceEpoch + kBeijingOffsetMs;
    qint64 days = shifted / kDayMs;
    qint64 msOfDay = shifted % kDayMs;
    // Division truncates toward zero, so before the epoch the remainder is negative. Example:
    // shifted -1 becomes day -1 at 86,399,999 ms, which is 23:59:59.999.
    if (msOfDay < 0) {
        msOfDay += kDayMs;
        --days;
    }
    // Days since 1970-01-01 to a civil date (proleptic Gregorian).
    const qint64 z = days + 719468;
    // z counts days from 0000-03-01, so years start in March and a leap day falls at the end of
    // its year. era is floor division by 400-year cycles of 146097 days.
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const qint64 dayOfEra = z - era * 146097;
    const qint64 yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const qint64 dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const qint64 monthIndex = (5 * dayOfYear + 2) / 153;
    const qint64 day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    // Month index 0 is March; indices 10 and 11 are January and February, which belong to the next
    // civil year, hence the +1 in the year below.
    const qint64 month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    const qint64 year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);

    int at = 0;
    const auto put = [&](qint64 value, int digits) {
        for (int i = digits - 1; i >= 0; --i) {
            out[at + i] = static_cast<char>('0' + value % 10);
            value /= 10;
        }
        at += digits;
    };
    const auto putChar = [&](char c) { out[at++] = c; };
    // The clamp keeps the year to four digits; a year outside 0..9999 prints as 0000 or 9999.
    put(std::clamp<qint64>(year, 0, 9999), 4);
    putChar('-');
    put(month, 2);
    putChar('-');
    put(day, 2);
    putChar('T');
    put(msOfDay / 3'600'000, 2);
    putChar(':');
    put(msOfDay / 60'000 % 60, 2);
    putChar(':');
    put(msOfDay / 1000 % 60, 2);
    putChar('.');
    put(msOfDay % 1000, 3);
    for (const char c : {'+', '0', '8', ':', '0', '0'})
        putChar(c);
    out[at] = '\0';
    return at;
}

// May be called again. It re-reads the paths and resets the skip and in-handler flags.
void installFatalSignalLogging()
{
    // Cleared first, so a handler that runs during the install sees "not ready" and writes
    // nothing.
    g_signalPathsReady = 0;
    SignalLogPaths paths;
    paths.appFolder = QFile::encodeName(appDataRoot() + QStringLiteral("/Confera")).toStdString();
    paths.logsFolder = QFile::encodeName(logsFolder()).toStdString();
    paths.crash = QFile::encodeName(crashLogPath()).toStdString();
    paths.trace = QFile::encodeName(traceLogPath()).toStdString();
    paths.crashBackups = backupNames(paths.crash);
    paths.traceBackups = backupNames(paths.trace);
    paths.crashLock = paths.crash + ".lock";
    paths.traceLock = paths.trace + ".lock";
    g_signalPaths = std::move(paths);
    g_skipAbortRecord = 0;
    g_inFatalSignal = 0;

    // The first backtrace loads the unwinder, which allocates: done now,
    // not inside the handler.
    void* frames[4];
    ::backtrace(frames, 4);

    // A stack overflow leaves no stack to run the handler on.
    stack_t altStack{};
    altStack.ss_sp = g_altStack;
    altStack.ss_size = kAltStackSize;
    ::sigaltstack(&altStack, nullptr);

    struct sigaction action {};
    action.sa_handler = &onFatalSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESETHAND restores the default action on entry, and SA_ONSTACK runs the handler on
    // g_altStack.
    action.sa_flags = SA_RESETHAND | SA_ONSTACK;
    for (const int signal : kFatalSignals)
        ::sigaction(signal, &action, nullptr);
    // Set last, once the paths, stack and handlers are all in place.
    g_signalPathsReady = 1;
}

void skipNextAbortRecord()
{
    g_skipAbortRecord = 1;
}

// A value outside the enum gives an empty label.
QString crashSourceLabel(CrashSource source)
{
    switch (source) {
    case CrashSource::frameworkError:
        return QStringLiteral("FRAMEWORK_ERROR");
    case CrashSource::platformError:
        return QStringLiteral("PLATFORM_ERROR");
    case CrashSource::zoneError:
        return QStringLiteral("ZONE_ERROR");
    }
    return {};
}

void setUiUncaughtCounter(UiUncaughtCounter counter)
{
    uiUncaughtCounter() = std::move(counter);
}

QString crashLogPath()
{
    return logsFolder() + QStringLiteral("/crash.log");
}

QString traceLogPath()
{
    return logsFolder() + QStringLiteral("/trace.log");
}

// Counts the error, then writes both records with secrets redacted from the message and the stack;
// a missing stack is written as the word null. Any failure, including a thrown exception, is
// reported on stderr instead of being propagated.
void logCrash(CrashSource source, const QString& errorText, const std::optional<QString>& stackText,
              const QString& errorTypeName)
{
    countUncaught(errorTypeName);
    const QString label = crashSourceLabel(source);
    QString failure;
    try {
        const QString stack = stackText ? cfRedactSecrets(*stackText) : QStringLiteral("null");
        if (appendRecords(label, cfRedactSecrets(errorText), stack, failure))
            return;
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    } catch (...) {
        failure = QStringLiteral("unknown exception");
    }
    reportWriteFailure(label, failure);
}

// Fits the default size inside the visible area less 10 in each dimension. An empty or too-small
// area keeps the default. Example: a visible height of 500 gives 490 when the default height is
// larger.
QSizeF clampWindowToVisible(QSizeF visibleSize)
{
    const qreal width = visibleSize.width();
    const qreal height = visibleSize.height();
    if (width <= 0 || height <= 0)
        return kDefaultWindowSize;
    const qreal availableWidth = width - kWindowMargin;
    const qreal availableHeight = height - kWindowMargin;
    if (availableWidth <= 0 || availableHeight <= 0)
        return kDefaultWindowSize;
    // Written so that a dimension that is not a number keeps the default.
    const qreal fittedWidth = availableWidth < kDefaultWindowSize.width() ? availableWidth : kDefaultWindowSize.width();
    const qreal fittedHeight =
        availableHeight < kDefaultWindowSize.height() ? availableHeight : kDefaultWindowSize.height();
    return {fittedWidth, fittedHeight};
}

} // namespace cf
