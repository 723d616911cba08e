#pragma once

#include <cstdio>
#include <optional>

namespace cf {

// The command line is answered before anything starts (no display, no
// core): "--version" and "--help" print to `out` and end with 0; an option
// that is neither ours nor one of Qt's (such as "-platform NAME", which Qt
// reads later) is named on `err` and ends with 2, as GNU tools do. Nothing
// is given for a command line that starts the application.
std::optional<int> answerCommandLine(int argc, const char* const* argv, std::FILE* out, std::FILE* err);

} // namespace cf
