#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace cf {

// A running periodic timer; destroying it stops it, also from inside its
// own job.
class ImportTimer {
public:
    virtual ~ImportTimer() = default;
};

// The import page's wall clock and periodic timers; tests step a fake.
class ImportTimers {
public:
    virtual ~ImportTimers() = default;
    virtual std::int64_t nowEpochMs() const = 0;
    virtual std::unique_ptr<ImportTimer> periodic(std::chrono::milliseconds interval, std::function<void()> job) = 0;
};

std::unique_ptr<ImportTimers> makeEventLoopImportTimers();

} // namespace cf
