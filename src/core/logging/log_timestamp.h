#pragma once

#include <chrono>

#include <QString>

namespace cf {

// The logs' timestamp: the time in UTC plus eight hours, ISO-8601 extended
// form ending "+08:00", e.g. "2026-03-01T09:30:00.123+08:00". The fraction
// has six digits when the clock reading carries microseconds. Computed from
// UTC, so the machine's own time zone never shows in the logs.
QString cfBeijingTimestamp();
QString cfBeijingTimestamp(std::chrono::system_clock::time_point at);

} // namespace cf
