#pragma once

namespace cf {

// Set by the application for the instance it starts in its own place (after
// a restore, for example) to the process id it replaces. That process ends
// right after starting the new one, so while it still holds the data folder
// the new instance waits for it instead of reporting "already running".
inline constexpr char kRestartedFromVariable[] = "CF_RESTARTED_FROM";

} // namespace cf
