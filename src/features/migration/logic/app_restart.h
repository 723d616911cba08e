#pragma once

#include <functional>

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include "core/close/hard_exit.h"
#include "platform/state/providers.h"

namespace cf {

// What a restart drives; real() is this process's program and arguments,
// the detached start and the exit routine's real steps.
struct AppRestartSteps {
    // False when no new instance can be started (no executable program).
    std::function<bool()> canStart;
    // Starts the new instance detached; false when it did not start.
    std::function<bool()> startNewInstance;
    HardExitSteps exit;

    static AppRestartSteps real();
};

// Starts a new instance of the application and ends this one through the
// exit routine. The new instance is started only after the statistics and
// the log are flushed, right before the core ends this process and with it
// releases the data root, so the new one finds the data free as early as
// it can. Completes with false, this process going on, when the new
// instance cannot be started; otherwise the process ends.
QCoro::Task<bool> restartApplication(AppRestartSteps steps);

using AppRestartFunction = std::function<QCoro::Task<bool>()>;
// restartApplication with the real steps.
extern const Provider<AppRestartFunction> appRestartProvider;

// Ends the application through the exit routine, for the user to start it
// again.
using AppExitFunction = std::function<QCoro::Task<void>()>;
extern const Provider<AppExitFunction> appExitProvider;

} // namespace cf
