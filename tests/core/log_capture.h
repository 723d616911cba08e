#pragma once

#include <string_view>
#include <vector>

#include <QString>

#include "core/logging/cf_logger.h"

namespace cf::test {

// Which records reach the capture: debug ones too, or those of the
// logger's default level.
enum class LogCaptureLevel { debug, standard };

// Collects what the logger hands the developer console (no log file) for
// as long as it lives.
class LogCapture final {
public:
    explicit LogCapture(LogCaptureLevel level = LogCaptureLevel::debug)
    {
        CfLoggerTestOverrides hooks;
        hooks.console = [this](const CfConsoleRecord& record) { m_records.push_back(record); };
        hooks.environment = [level](const char* name) -> std::optional<QString> {
            if (std::string_view(name) == "CF_LOG_FILE")
                return QString();
            if (std::string_view(name) == "CF_LOG_LEVEL" && level == LogCaptureLevel::debug)
                return QStringLiteral("debug");
            return std::nullopt;
        };
        cfResetLogger(hooks);
    }
    ~LogCapture() { cfResetLogger(); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<CfConsoleRecord>& records() const { return m_records; }
    void clear() { m_records.clear(); }

    // The records under `tag`, as "<LEVEL> <message>".
    std::vector<QString> lines(const QString& tag) const
    {
        std::vector<QString> out;
        for (const CfConsoleRecord& record : m_records) {
            if (record.tag == tag)
                out.push_back(levelLabel(record.level) + QLatin1Char(' ') + record.message);
        }
        return out;
    }

    // The warnings under `tag`, as lines() gives them.
    std::vector<QString> warnings(const QString& tag) const
    {
        std::vector<QString> out;
        for (const QString& line : lines(tag)) {
            if (line.startsWith(QStringLiteral("WARN")))
                out.push_back(line);
        }
        return out;
    }

private:
    std::vector<CfConsoleRecord> m_records;
};

} // namespace cf::test
