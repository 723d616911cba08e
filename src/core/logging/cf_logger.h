#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <QString>

#include "core/logging/cf_log.h"
#include "core/logging/log_rotation.h"

class QByteArray;

namespace cf {

class Clock;

// Where the logger appends its lines: the log file, or a stand-in in tests.
class CfLogSink {
public:
    virtual ~CfLogSink() = default;
    // Each returns false with the reason in error when it fails.
    virtual bool write(const QByteArray& bytes, QString& error) = 0;
    virtual bool flush(QString& error) = 0;
    virtual bool close(QString& error) = 0;
};

// One record as the developer console receives it.
struct CfConsoleRecord {
    QString tag;
    QString message;
    CfLogLevel level = CfLogLevel::info;
    std::optional<QString> error;
};

// The logger's collaborators. An empty function means the real one.
struct CfLoggerTestOverrides {
    // A variable's value, or nothing when it is not set.
    std::function<std::optional<QString>(const char* name)> environment;
    // Creates missing folders and opens path for appending; nullptr with the
    // reason in error when it can not.
    std::function<std::unique_ptr<CfLogSink>(const QString& path, QString& error)> openSink;
    // The file's length in bytes (0 when it does not exist); nothing with the
    // reason in error when the length can not be read.
    std::function<std::optional<qint64>(const QString& path, QString& error)> sizeProbe;
    // The developer console.
    std::function<void(const CfConsoleRecord& record)> console;
    // Tells when the file is tried again after it failed; none means a
    // steady clock of the logger's own.
    std::shared_ptr<Clock> clock;
};

std::unique_ptr<CfLogSink> openFileSink(const QString& path, QString& error);
std::optional<qint64> probeFileSize(const QString& path, QString& error);
void writeToDeveloperConsole(const CfConsoleRecord& record);

// The process-wide file logger behind cfLog. It looks for its file at the
// first record that passes the threshold, rotates the previous run's file
// away and rotates again at 10 MiB. After the file fails (it can not be
// opened, written or measured) it logs to the console only and leaves the
// reason in "<log path>.degraded"; a full disk passes, so at the first
// record once kFileRetryInterval has gone by it tries the file again, and
// when a line can be written there it goes on in the file and removes the
// marker. A file that rotations can not bring under the limit stays given
// up for the rest of the run. It rotates only while it holds the lock
// beside the file, so a second instance appends to the running one's file
// instead of moving it away. The log's folder, files and backups are
// private.
class CfLogger final {
public:
    static constexpr std::chrono::milliseconds kFileRetryInterval{10'000};

    explicit CfLogger(CfLoggerTestOverrides overrides = {});
    ~CfLogger();
    CfLogger(const CfLogger&) = delete;
    CfLogger& operator=(const CfLogger&) = delete;

    void log(const QString& tag, const QString& message, CfLogLevel level, const std::optional<QString>& error);
    void flush();

private:
    std::optional<QString> environment(const char* name) const;
    CfLogLevel threshold();
    bool ensureFileSink();
    std::optional<QString> configuredLogPath() const;
    void openFirstSink(const QString& path, bool ownFolder);
    std::unique_ptr<CfLogSink> openSink(const QString& path, QString& error) const;
    void maybeRotate();
    void rotate();
    void verifyAfterRotate(const std::optional<QString>& closeError);
    void writeRecord(const QString& tag, const QString& message, CfLogLevel level,
                     const std::optional<QString>& error);
    void dropSink();
    void markDegraded(const QString& path, const QString& reason, bool retried = true);
    void retryFileWhenDue();
    void toConsole(const CfConsoleRecord& record) const;

    CfLoggerTestOverrides m_overrides;
    std::shared_ptr<Clock> m_clock;
    std::optional<CfLogLevel> m_threshold;
    std::unique_ptr<CfLogSink> m_sink;
    bool m_initialisationTried = false;
    std::optional<QString> m_logPath;
    LogFileLock m_lock;
    bool m_rotating = false;
    int m_failedSizeProbes = 0;
    int m_failedRotations = 0;
    // Where the file is tried again after it failed, and when.
    std::optional<QString> m_retryPath;
    std::chrono::milliseconds m_nextRetry{0};
    // Records that reached only the console since the file failed.
    int m_consoleOnlyRecords = 0;
};

// The logger behind cfLog.
CfLogger& cfLogger();
// Replaces the process-wide logger with a fresh one using these
// collaborators, as if the run had just started. For tests.
void cfResetLogger(CfLoggerTestOverrides overrides = {});

} // namespace cf
