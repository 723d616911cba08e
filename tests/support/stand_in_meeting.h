#pragma once

// The shared stand-in core behind a provider container, and a meeting
// recorded on it, for tests that take the road users take. Goes with a test
// support library that binds the core's test hooks.

#include <memory>
#include <optional>

#include <QString>

#include "core/providers/core_providers.h"
#include "core/services/meeting_service.h"
#include "native/bridge/confera_api.h"
#include "platform/state/provider_container.h"
#include "support/core_test_hooks.h"
#include "support/run_task.h"
#include "support/stand_in_core.h"

namespace cf::test {

// The account's shared core behind `container`, on a manual clock standing
// at a fixed time, its timers fifty times faster; false when the clock
// could not be set.
inline bool useSharedStandInCore(ProviderContainer& container, const QString& userId)
{
    container.set(apiHolderProvider, std::shared_ptr<const ConferaApi>(sharedStandInCore(userId).api));
    return useManualCoreClock(1'765'000'000'000) && setCoreSpeedFactor(50);
}

// A meeting recorded for ten minutes of the core's clock and ended; none
// when a step failed.
inline std::optional<QString> recordEndedMeeting(ProviderContainer& container, const QString& title)
{
    const std::shared_ptr<const ConferaApiPort> port = container.read(apiPortProvider);
    const std::shared_ptr<const MeetingService> meetings = container.read(meetingServiceProvider);
    const QString id = runTask(port->generateMeetingId());
    if (!runTask(meetings->start(id, title)).isSuccess())
        return std::nullopt;
    for (int step = 0; step < 60; ++step) {
        if (!advanceCoreClock(10'000))
            return std::nullopt;
    }
    if (!runTask(meetings->endFast(id)).isSuccess())
        return std::nullopt;
    return id;
}

} // namespace cf::test
