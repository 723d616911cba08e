#pragma once

#include <functional>
#include <optional>

#include <QSizeF>
#include <QString>

namespace cf {

// Which hook caught an uncaught error; written into the logs as its label.
enum class CrashSource {
    frameworkError, // "FRAMEWORK_ERROR": the toolkit's error hook
    platformError, // "PLATFORM_ERROR": the platform's unhandled-error hook
    zoneError, // "ZONE_ERROR": every other uncaught error of the running app
};

QString crashSourceLabel(CrashSource source);

// Counts the usage event ui_uncaught for each logCrash; receives the error's
// runtime type name (empty when the hook did not know it). Does nothing until
// the statistics set one. A counter that throws is ignored.
using UiUncaughtCounter = std::function<void(const QString& errorTypeName)>;
void setUiUncaughtCounter(UiUncaughtCounter counter);

// "<app data>/Confera/logs/crash.log" and ".../trace.log".
QString crashLogPath();
QString traceLogPath();

// Writes one uncaught error to the crash log (timestamp, label, error text,
// stack text or "null") and one line to the trace log, each rotated first
// when it holds 10 MiB or more and flushed before going on. Never throws: a
// failure leaves one line on standard error.
void logCrash(CrashSource source, const QString& errorText, const std::optional<QString>& stackText,
              const QString& errorTypeName = {});

// From now on a fatal signal (an abort, such as the C library's on a
// corrupted heap, or an invalid memory access) writes one PLATFORM_ERROR
// record with the signal and the native stack to the crash log and one line
// to the trace log before the process ends with that signal. The logs'
// paths are fixed here; the handler itself allocates nothing and uses only
// calls that are safe inside a signal handler. Installing again re-reads
// the paths.
void installFatalSignalLogging();
// Leaves the next abort to the default action: for a caller that has just
// logged the reason itself and is about to abort.
void skipNextAbortRecord();

// The logger's timestamp ("2024-02-29T23:59:59.123+08:00") written into
// `out` without allocating, for the signal handler; answers its length.
inline constexpr int kSignalSafeTimestampSize = 32;
int formatSignalSafeTimestamp(qint64 msSinceEpoch, char (&out)[kSignalSafeTimestampSize]);

inline constexpr QSizeF kDefaultWindowSize(1440, 800);
inline constexpr QSizeF kMinimumWindowSize(1024, 600);

// The default window size fitted into the display's visible size less 10 on
// each axis; the default itself when that leaves nothing positive.
QSizeF clampWindowToVisible(QSizeF visibleSize);

} // namespace cf
