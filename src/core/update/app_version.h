#pragma once

namespace cf {

// The application's own version, from the project's one version number: the
// update check compares against it, telemetry reports it, `--version`
// prints it and the package carries it.
const char* appVersion();

} // namespace cf
