#pragma once

#include <qcoro/qcorotask.h>

namespace cf {

// Starts a task nobody awaits. A QCoro task keeps its exception to itself
// unless awaited, so this awaits it and hands any failure to the uncaught
// error handler instead of letting it vanish.
void spawn(QCoro::Task<void> task);

} // namespace cf
