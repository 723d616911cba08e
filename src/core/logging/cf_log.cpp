/*
 * Gives each log level its text forms and sends every level's call through cfLog to the shared
 * cfLogger(). cfDebug and cfInfo pass no error text, while cfWarn and cfError pass theirs on.
 */
#include "core/logging/cf_log.h"

#include "core/logging/cf_logger.h"

namespace cf {

QString toString(CfLogLevel level)
{
    switch (level) {
    case CfLogLevel::debug:
        return QStringLiteral("CfLogLevel.debug");
    case CfLogLevel::info:
        return QStringLiteral("CfLogLevel.info");
    case CfLogLevel::warn:
        return QStringLiteral("CfLogLevel.warn");
    case CfLogLevel::error:
        return QStringLiteral("CfLogLevel.error");
    }
    // Reached only for a value outside the enumerators, which then gives an empty string.
    return {};
}

// A short uppercase label, unlike the qualified enum name that toString gives.
QString levelLabel(CfLogLevel level)
{
    switch (level) {
    case CfLogLevel::debug:
        return QStringLiteral("DEBUG");
    case CfLogLevel::info:
        return QStringLiteral("INFO");
    case CfLogLevel::warn:
        return QStringLiteral("WARN");
    case CfLogLevel::error:
        return QStringLiteral("ERROR");
    }
    return {};
}

void cfLog(const QString& tag, const QString& message, CfLogLevel level, const std::optional<QString>& error)
{
    // Every helper below ends here, so changing where logs go needs a change to cfLogger() only.
    cfLogger().log(tag, message, level, error);
}

void cfDebug(const QString& tag, const QString& message)
{
    cfLog(tag, message, CfLogLevel::debug);
}

void cfInfo(const QString& tag, const QString& message)
{
    cfLog(tag, message, CfLogLevel::info);
}

void cfWarn(const QString& tag, const QString& message, const std::optional<QString>& error)
{
    cfLog(tag, message, CfLogLevel::warn, error);
}

void cfError(const QString& tag, const QString& message, const std::optional<QString>& error)
{
    cfLog(tag, message, CfLogLevel::error, error);
}

void cfLogFlush()
{
    cfLogger().flush();
}

} // namespace cf
