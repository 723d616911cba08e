#pragma once

#include <exception>
#include <functional>

namespace cf {

// Errors that no caller awaits (for example the dropped call reply of a
// stream operation) end up here. Start-up installs the handler that writes
// them to the crash log; until then they are printed.
using UncaughtErrorHandler = std::function<void(std::exception_ptr error)>;

void setUncaughtErrorHandler(UncaughtErrorHandler handler);
void reportUncaughtError(std::exception_ptr error);

} // namespace cf
