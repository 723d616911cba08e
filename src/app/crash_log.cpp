#include "app/crash_log.h"

#include <cstdio>
#include <exception>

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

constexpr qreal kWindowMargin = 10;

UiUncaughtCounter& uiUncaughtCounter()
{
    static UiUncaughtCounter counter;
    return counter;
}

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
    if (isFull() && lock.tryAcquire(path) && isFull())
        rotateFiles(path);

    QFile file(path);
    const QByteArray bytes = text.toUtf8();
    if (!openPrivateFile(file, QIODevice::WriteOnly | QIODevice::Append) || file.write(bytes) != bytes.size()
        || !file.flush()) {
        failure = path + QStringLiteral(": ") + file.errorString();
        return false;
    }
    file.close();
    return true;
}

bool appendRecords(const QString& label, const QString& errorText, const QString& stackText, QString& failure)
{
    const QString crashRecord =
        QStringLiteral("%1 [%2] %3\n%4\n\n").arg(cfBeijingTimestamp(), label, errorText, stackText);
    if (!appendToLog(crashLogPath(), crashRecord, failure))
        return false;
    const QString traceRecord = QStringLiteral("[%1] CRASH [%2]: %3\n").arg(cfBeijingTimestamp(), label, errorText);
    return appendToLog(traceLogPath(), traceRecord, failure);
}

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

} // namespace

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
