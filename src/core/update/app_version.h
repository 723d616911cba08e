#pragma once

namespace cf {

// The application's own version: the update check compares against it and
// telemetry reports it.
inline constexpr char kAppVersion[] = "1.0.3";

} // namespace cf
