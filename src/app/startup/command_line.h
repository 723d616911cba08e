#pragma once

#include <cstdio>
#include <optional>

namespace cf {

// The informational options, answered before anything starts (no display,
// no core): "--version" and "--help" print to `out` and give the exit code;
// any other command line starts the application (Qt reads its own options
// such as "-platform" later).
std::optional<int> answerInformationalOption(int argc, const char* const* argv, std::FILE* out);

} // namespace cf
