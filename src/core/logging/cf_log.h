#pragma once

#include <optional>

#include <QString>

namespace cf {

// A record passes when its level's number is at least the threshold's,
// which CF_LOG_LEVEL sets once per run (debug, info, warn/warning, error;
// anything else means info).
enum class CfLogLevel {
    debug = 500,
    info = 700,
    warn = 900,
    error = 1000,
};

// "CfLogLevel.warn" and so on.
QString toString(CfLogLevel level);
// "DEBUG", "INFO", "WARN", "ERROR": the level as the log file writes it.
QString levelLabel(CfLogLevel level);

// The logger's entry points. Each record goes to the developer console and,
// while a log file is open, to the file; an attached error is written on a
// second line. Secrets in the message or the error text are masked. None of
// them throws or reports a file problem: the logger turns those into
// console-only logging. UI thread only.
void cfLog(const QString& tag, const QString& message, CfLogLevel level,
           const std::optional<QString>& error = std::nullopt);
void cfDebug(const QString& tag, const QString& message);
void cfInfo(const QString& tag, const QString& message);
void cfWarn(const QString& tag, const QString& message, const std::optional<QString>& error = std::nullopt);
void cfError(const QString& tag, const QString& message, const std::optional<QString>& error = std::nullopt);

// Hands what the log file has received to the operating system. Every record
// is flushed as it is written; the exit routine calls this once more before
// the core ends the process.
void cfLogFlush();

} // namespace cf
