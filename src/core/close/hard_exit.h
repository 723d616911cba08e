#pragma once

#include <chrono>
#include <functional>

#include <QString>

#include <qcoro/qcorotask.h>

namespace cf {

// What the exit routine drives; the defaults are the real ones, tests hand
// in fakes.
struct HardExitSteps {
    // The statistics flush (Stats::flushForExit).
    std::function<QCoro::Task<void>()> flushStats;
    // However long the flush takes, the exit goes on after this.
    std::chrono::milliseconds flushLimit = std::chrono::seconds(4);
    // Puts the log on disk before the core ends the process.
    std::function<void()> flushLog;
    // The core's exitNow; it only returns (or throws) when it failed.
    std::function<QCoro::Task<void>(QString reason)> coreExit;
    // Ends the process without the core.
    std::function<void(int exitCode)> endProcess;

    static HardExitSteps real();
};

// Ends the process: statistics flushed (bounded), the log flushed, then the
// core asked to end it; if the core cannot, the process ends with code 0.
QCoro::Task<void> hardExit(QString reason);
QCoro::Task<void> hardExit(QString reason, HardExitSteps steps);

} // namespace cf
