/*
 * Runs the process-wide logger: each record that passes the level threshold has its secrets
 * masked, goes to the developer console, and is then appended and flushed to the log file through
 * a CfLogSink. The file is found and opened at the first record and rotated when a size probe
 * reaches kLogRotateBytes. On a failed open, write, flush or probe, the sink is dropped, a
 * ".degraded" marker is written and a timed retry is set up. markDegraded and rotate both call log
 * again, so the m_initialisationTried and m_rotating flags stop that re-entry from reopening or
 * rotating a second time.
 */
#include "core/logging/cf_logger.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <system_error>

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include "core/app_paths.h"
#include "core/logging/log_redaction.h"
#include "core/logging/log_rotation.h"
#include "core/logging/log_timestamp.h"
#include "core/private_files.h"
#include "platform/async/clock.h"

namespace cf {

namespace {

const QString kLoggerTag = QStringLiteral("cf_logger");
// The streak allowed for failed size probes, or for rotations that leave the file at or above the
// limit. Counts of 1 and 2 are tolerated, and the third failure in a row gives the file up.
constexpr int kFailuresBeforeDegrading = 3;

// The reason follows a colon only when there is one, so an empty error leaves the text as it is.
QString withErr(const QString& text, const QString& error)
{
    return error.isEmpty() ? text : text + QStringLiteral(": ") + error;
}

// Sink over one QFile opened for appending through openPrivateFile; each method reports QFile's
// errorString when it fails.
class FileSink final : public CfLogSink {
public:
    explicit FileSink(const QString& path)
        : m_file(path)
    {
    }

    bool open(QString& error)
    {
        if (openPrivateFile(m_file, QIODevice::WriteOnly | QIODevice::Append))
            return true;
        error = m_file.errorString();
        return false;
    }

    bool write(const QByteArray& bytes, QString& error) override
    {
        // A write shorter than the byte array counts as a failure, so a record cut off by a full
        // disk drops the sink.
        if (m_file.write(bytes) == bytes.size())
            return true;
        error = m_file.errorString();
        return false;
    }

    bool flush(QString& error) override
    {
        if (m_file.flush())
            return true;
        error = m_file.errorString();
        return false;
    }

    bool close(QString& error) override
    {
        m_file.close();
        // The error state is read after close because close returns nothing; a final flush that
        // fails inside close shows up here.
        if (m_file.error() == QFileDevice::NoError)
            return true;
        error = m_file.errorString();
        return false;
    }

private:
    QFile m_file;
};

// Builds the file's lines, e.g. "[t] [WARN] net: retrying" then "[t]   error: timeout", both
// stamped with the same timestamp, and returns them as UTF-8 for the sink.
QByteArray recordText(const QString& tag, const QString& message, CfLogLevel level, const std::optional<QString>& error)
{
    const QString timestamp = cfBeijingTimestamp();
    QString text = QStringLiteral("[%1] [%2] %3: %4\n").arg(timestamp, levelLabel(level), tag, message);
    if (error)
        text += QStringLiteral("[%1]   error: %2\n").arg(timestamp, *error);
    return text.toUtf8();
}

// Whether the file is empty or its last line is whole; a write cut short by
// a full disk leaves it without its line feed.
bool endsAtALineEnd(const QString& path)
{
    QFile file(path);
    // A file that can not be opened, or whose last byte can not be read, counts as ending cleanly,
    // so no extra line feed is added.
    if (!file.open(QIODevice::ReadOnly) || file.size() == 0)
        return true;
    char last = '\n';
    return !file.seek(file.size() - 1) || !file.getChar(&last) || last == '\n';
}

QString exceptionText(std::exception_ptr failure)
{
    try {
        // Rethrows the captured exception to read what() from a std::exception; any other type
        // gets a fixed text.
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown exception");
    }
}

} // namespace

std::unique_ptr<CfLogSink> openFileSink(const QString& path, QString& error)
{
    const QString folder = QFileInfo(path).absolutePath();
    // The folder chain is created first so the open below has somewhere to create the file;
    // failure names the folder in error.
    if (!createPrivateFolderPath(folder)) {
        error = QStringLiteral("cannot create folder ") + folder;
        return nullptr;
    }
    auto sink = std::make_unique<FileSink>(path);
    if (!sink->open(error))
        return nullptr;
    return sink;
}

std::optional<qint64> probeFileSize(const QString& path, QString& error)
{
    namespace fs = std::filesystem;
    // std::filesystem with an error_code never throws. A missing file reads as length 0, so a log
    // that does not exist yet neither rotates nor counts as a failed probe.
    const fs::path filePath(QFile::encodeName(path).toStdString());
    std::error_code failure;
    const fs::file_status status = fs::status(filePath, failure);
    if (status.type() == fs::file_type::not_found)
        return 0;
    if (failure) {
        error = QString::fromStdString(failure.message());
        return std::nullopt;
    }
    const auto size = fs::file_size(filePath, failure);
    if (failure) {
        error = QString::fromStdString(failure.message());
        return std::nullopt;
    }
    return static_cast<qint64>(size);
}

// Console lines carry no timestamp, unlike file lines; standard error is flushed after each
// record.
void writeToDeveloperConsole(const CfConsoleRecord& record)
{
    // Straight to standard error rather than through qDebug/qWarning: the
    // shell's toolkit-error hook listens to Qt's messages, and a log record
    // must never come back to it as a crash.
    QString line = QStringLiteral("[%1] %2: %3\n").arg(levelLabel(record.level), record.tag, record.message);
    if (record.error)
        line += QStringLiteral("  error: ") + *record.error + QLatin1Char('\n');
    std::fputs(line.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
}

CfLogger::CfLogger(CfLoggerTestOverrides overrides)
    : m_overrides(std::move(overrides))
    , m_clock(m_overrides.clock ? m_overrides.clock : std::shared_ptr<Clock>(makeEventLoopClock()))
{
}

CfLogger::~CfLogger()
{
    // Closes the file; the lock beside it is released by LogFileLock's own destructor.
    dropSink();
}

void CfLogger::log(const QString& tag, const QString& message, CfLogLevel level, const std::optional<QString>& error)
{
    // The threshold is checked first, so filtered records cost nothing. Secrets are masked before
    // anything leaves, and a passing record reaches the console even when the file is down.
    if (static_cast<int>(level) < static_cast<int>(threshold()))
        return;
    const QString safeMessage = cfRedactSecrets(message);
    const std::optional<QString> safeError = error ? std::optional(cfRedactSecrets(*error)) : std::nullopt;
    toConsole(CfConsoleRecord{tag, safeMessage, level, safeError});

    bool toFile = ensureFileSink();
    if (toFile) {
        // maybeRotate can drop the sink after repeated probe failures or a failed reopen, so file
        // logging is decided again after it.
        maybeRotate();
        toFile = m_sink != nullptr;
    }
    if (!toFile) {
        // Records are counted only while a retry is pending, so the recovery line can report how
        // many reached the console alone.
        if (m_retryPath)
            ++m_consoleOnlyRecords;
        return;
    }
    writeRecord(tag, safeMessage, level, safeError);
}

void CfLogger::toConsole(const CfConsoleRecord& record) const
{
    if (m_overrides.console)
        m_overrides.console(record);
    else
        writeToDeveloperConsole(record);
}

void CfLogger::flush()
{
    if (!m_sink)
        return;
    QString failure;
    if (m_sink->flush(failure))
        return;
    // A failed flush is handled like a failed write: the sink is dropped and a retry is scheduled.
    dropSink();
    markDegraded(m_logPath.value_or(QString()), QStringLiteral("文件 sink 异步失败: ") + failure);
}

std::optional<QString> CfLogger::environment(const char* name) const
{
    if (!m_overrides.environment) {
        if (!qEnvironmentVariableIsSet(name))
            return std::nullopt;
        return qEnvironmentVariable(name);
    }
    try {
        return m_overrides.environment(name);
    } catch (...) {
        return std::nullopt;
    }
}

CfLogLevel CfLogger::threshold()
{
    // Read once and cached for the logger's lifetime. Case is ignored, so CF_LOG_LEVEL=WARNING
    // gives warn, and an unset or unknown value gives info.
    if (m_threshold)
        return *m_threshold;
    const QString value = environment("CF_LOG_LEVEL").value_or(QString()).toLower();
    if (value == QLatin1String("debug"))
        m_threshold = CfLogLevel::debug;
    else if (value == QLatin1String("warn") || value == QLatin1String("warning"))
        m_threshold = CfLogLevel::warn;
    else if (value == QLatin1String("error"))
        m_threshold = CfLogLevel::error;
    else
        m_threshold = CfLogLevel::info;
    return *m_threshold;
}

bool CfLogger::ensureFileSink()
{
    // Test mode is asked at every record and leaves the logger untouched, so
    // a test that clears it gets a logger as at the start of a run.
    if (environment("CF_TEST_MODE"))
        return false;
    if (m_initialisationTried) {
        // After the first attempt, only a due retry can bring the file back.
        if (!m_sink)
            retryFileWhenDue();
        return m_sink != nullptr;
    }
    // Set before opening, so the warn record that markDegraded logs re-enters here without opening
    // the file again.
    m_initialisationTried = true;
    const std::optional<QString> path = configuredLogPath();
    if (!path)
        return false;
    try {
        // ownFolder is true only for the default path under the app data root; a set CF_LOG_FILE
        // marks the folder as the user's.
        openFirstSink(*path, !environment("CF_LOG_FILE"));
    } catch (...) {
        m_sink.reset();
        m_logPath.reset();
        markDegraded(*path, QStringLiteral("初始化异常: ") + exceptionText(std::current_exception()));
    }
    return m_sink != nullptr;
}

std::optional<QString> CfLogger::configuredLogPath() const
{
    const std::optional<QString> configured = environment("CF_LOG_FILE");
    if (configured) {
        // A CF_LOG_FILE that is set but empty turns file logging off; with it unset, a missing app
        // data root also means no file.
        if (configured->isEmpty())
            return std::nullopt;
        return configured;
    }
    const QString root = appDataRoot();
    if (root.isEmpty())
        return std::nullopt;
    return root + QStringLiteral("/Confera/logs/client-ui.log");
}

void CfLogger::openFirstSink(const QString& path, bool ownFolder)
{
    const QString folder = QFileInfo(path).absolutePath();
    // The result is not checked here; openFileSink creates the folder again and reports the
    // failure.
    createPrivateFolderPath(folder);
    // A folder the user named keeps its permissions; ours is private.
    if (ownFolder)
        makeFolderPrivate(folder);
    // Each run starts a fresh file; the previous one becomes ".1". Not
    // while another instance holds it: that one still writes to it.
    if (m_lock.tryAcquire(path) && QFileInfo::exists(path))
        rotateFiles(path);
    QString error;
    std::unique_ptr<CfLogSink> sink = openSink(path, error);
    if (!sink) {
        markDegraded(path, withErr(QStringLiteral("初始化打开失败"), error));
        return;
    }
    // This line proves the file is writable before the sink is kept; on failure the sink is closed
    // and never stored.
    const QByteArray firstLine = (QStringLiteral("[INFO] cf_logger: 日志落盘已启用 file=") + path + QLatin1Char('\n')).toUtf8();
    if (!sink->write(firstLine, error) || !sink->flush(error)) {
        QString ignored;
        sink->close(ignored);
        markDegraded(path, QStringLiteral("初始化异常: ") + error);
        return;
    }
    // m_logPath and m_sink are set only after that line was written, so a failed start leaves both
    // empty and maybeRotate does nothing.
    m_logPath = path;
    m_sink = std::move(sink);
    // A successful start removes the marker left by an earlier failure.
    QFile::remove(path + QStringLiteral(".degraded"));
}

std::unique_ptr<CfLogSink> CfLogger::openSink(const QString& path, QString& error) const
{
    try {
        return m_overrides.openSink ? m_overrides.openSink(path, error) : openFileSink(path, error);
    } catch (...) {
        // Any exception from the opener becomes an ordinary failure, with its text in error.
        error = exceptionText(std::current_exception());
        return nullptr;
    }
}

void CfLogger::maybeRotate()
{
    // Skipped while rotate runs: rotate logs a warning itself, and that record must not start a
    // second rotation.
    if (!m_logPath || !m_sink || m_rotating)
        return;
    QString error;
    std::optional<qint64> size;
    try {
        size = m_overrides.sizeProbe ? m_overrides.sizeProbe(*m_logPath, error) : probeFileSize(*m_logPath, error);
    } catch (...) {
        error = exceptionText(std::current_exception());
    }
    if (!size) {
        // A passing hiccup of the file system costs nothing; the record is
        // still written.
        if (++m_failedSizeProbes < kFailuresBeforeDegrading)
            return;
        dropSink();
        markDegraded(*m_logPath, withErr(QStringLiteral("尺寸探测连续 3 次失败"), error));
        return;
    }
    // A good probe ends the probe-failure streak, and a size under the limit also ends the
    // rotation-failure streak.
    m_failedSizeProbes = 0;
    if (*size < kLogRotateBytes) {
        m_failedRotations = 0;
        return;
    }
    // The instance that holds the log rotates it; once that one has gone,
    // the lock is free for this one.
    if (!m_lock.tryAcquire(*m_logPath))
        return;
    rotate();
}

// The sink is closed before rotateFiles renames the file. A new sink is then opened at the same
// path, which names a fresh file once the rename has worked.
void CfLogger::rotate()
{
    const QString path = *m_logPath;
    m_rotating = true;
    std::unique_ptr<CfLogSink> old = std::move(m_sink);
    QString closeError;
    const bool closed = old->close(closeError);
    old.reset();

    QString openError;
    if (closed) {
        rotateFiles(path);
        m_sink = openSink(path, openError);
        if (!m_sink)
            markDegraded(path, withErr(QStringLiteral("轮转后重开失败"), openError));
        else
            verifyAfterRotate(std::nullopt);
    } else {
        // What the failed close left unwritten is lost either way; the file
        // itself is fine, so carry on in it and rotate at the next record.
        m_sink = openSink(path, openError);
        if (!m_sink) {
            markDegraded(path, withErr(QStringLiteral("轮转自愈重开失败"), openError));
        } else {
            verifyAfterRotate(closeError);
            log(kLoggerTag, QStringLiteral("轮转 close 失败已自愈重开: ") + closeError, CfLogLevel::warn, std::nullopt);
        }
    }
    m_rotating = false;
}

// A reopened file still at or above the limit means the rename did not happen; for example, 12 MiB
// after rotating counts one failure. A probe that fails or throws counts neither way.
void CfLogger::verifyAfterRotate(const std::optional<QString>& closeError)
{
    QString ignored;
    std::optional<qint64> size;
    try {
        size = m_overrides.sizeProbe ? m_overrides.sizeProbe(*m_logPath, ignored) : probeFileSize(*m_logPath, ignored);
    } catch (...) {
        return;
    }
    if (!size)
        return;
    if (*size < kLogRotateBytes) {
        m_failedRotations = 0;
        return;
    }
    if (++m_failedRotations < kFailuresBeforeDegrading)
        return;
    const QString path = *m_logPath;
    dropSink();
    // Another try would only grow the file past the limit again.
    markDegraded(path, withErr(QStringLiteral("连续 3 次轮转失败"), closeError.value_or(QString())), false);
}

// Each record is flushed as soon as it is written. A failed record is counted as console-only,
// since it has already reached the console.
void CfLogger::writeRecord(const QString& tag, const QString& message, CfLogLevel level,
                           const std::optional<QString>& error)
{
    QString failure;
    if (m_sink->write(recordText(tag, message, level, error), failure) && m_sink->flush(failure))
        return;
    dropSink();
    markDegraded(*m_logPath, QStringLiteral("文件 sink 异步失败: ") + failure);
    ++m_consoleOnlyRecords;
}

void CfLogger::dropSink()
{
    if (!m_sink)
        return;
    QString ignored;
    // Close errors are ignored because the sink is being abandoned.
    m_sink->close(ignored);
    m_sink.reset();
}

void CfLogger::markDegraded(const QString& path, const QString& reason, bool retried)
{
    // With retried set and a known path, the next attempt falls due kFileRetryInterval from now,
    // e.g. 5 s elapsed gives 15 s; otherwise no retry is pending. The marker is truncated each
    // time, so it holds only the latest reason.
    if (retried && !path.isEmpty()) {
        m_retryPath = path;
        m_nextRetry = m_clock->elapsed() + kFileRetryInterval;
    } else {
        m_retryPath.reset();
    }
    const QString marker = QStringLiteral("[%1] 文件落盘已禁用（本会话仅控制台）: %2\n").arg(cfBeijingTimestamp(), reason);
    QFile file(path + QStringLiteral(".degraded"));
    if (openPrivateFile(file, QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write(marker.toUtf8());
        file.flush();
    }
    // No sink is open here, so this reaches the developer console only.
    log(kLoggerTag, QStringLiteral("日志文件落盘已禁用（本会话仅控制台）: %1 file=%2").arg(reason, path), CfLogLevel::warn,
        std::nullopt);
}

void CfLogger::retryFileWhenDue()
{
    if (!m_retryPath || m_rotating || m_clock->elapsed() < m_nextRetry)
        return;
    const QString path = *m_retryPath;
    // The next time is moved on before trying, so a failed attempt waits a full interval.
    m_nextRetry = m_clock->elapsed() + kFileRetryInterval;
    // One opening and one line at most per interval; while the disk is
    // still full they fail quietly and the marker stays as it is. The file
    // goes on where it stopped: no rotation, the previous run's file was
    // moved away at the first opening.
    QString error;
    std::unique_ptr<CfLogSink> sink = openSink(path, error);
    if (!sink)
        return;
    const QString message = QStringLiteral("日志文件落盘已恢复: 期间 %1 条记录仅写入控制台 file=%2")
                                .arg(m_consoleOnlyRecords)
                                .arg(path);
    QByteArray text = recordText(kLoggerTag, message, CfLogLevel::warn, std::nullopt);
    // If a cut-short write left the file mid-line, a line feed goes first so the recovery line
    // starts on a line of its own.
    if (!endsAtALineEnd(path))
        text.prepend('\n');
    if (!sink->write(text, error) || !sink->flush(error)) {
        QString ignored;
        sink->close(ignored);
        return;
    }
    // The file is back: every failure count except the rotation streak starts over, and the marker
    // goes.
    m_sink = std::move(sink);
    m_logPath = path;
    m_retryPath.reset();
    m_consoleOnlyRecords = 0;
    m_failedSizeProbes = 0;
    QFile::remove(path + QStringLiteral(".degraded"));
    // The recovery line was written straight to the file, bypassing log, so it is echoed to the
    // console here when warn passes the threshold.
    if (static_cast<int>(CfLogLevel::warn) >= static_cast<int>(threshold()))
        toConsole(CfConsoleRecord{kLoggerTag, message, CfLogLevel::warn, std::nullopt});
}

namespace {

std::unique_ptr<CfLogger>& loggerInstance()
{
    // Function-local static created on first use. cfResetLogger assigns a new logger, which
    // destroys the old one and closes its file.
    static std::unique_ptr<CfLogger> logger = std::make_unique<CfLogger>();
    return logger;
}

} // namespace

CfLogger& cfLogger()
{
    return *loggerInstance();
}

void cfResetLogger(CfLoggerTestOverrides overrides)
{
    loggerInstance() = std::make_unique<CfLogger>(std::move(overrides));
}

} // namespace cf
