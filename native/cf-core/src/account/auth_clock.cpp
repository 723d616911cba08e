/*
 * Gives the login rules' time in milliseconds since the epoch: from a test's function when one is
 * stored, otherwise from the system clock.
 */
#include "account/auth_clock.h"

#include <atomic>
#include <chrono>

namespace cfcore {

namespace {

std::atomic<AuthClock> g_clock{nullptr};

} // namespace

std::int64_t authNowMs()
{
    if (const AuthClock clock = g_clock.load())
        return clock();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void setAuthClockForTesting(AuthClock clock)
{
    g_clock.store(clock);
}

} // namespace cfcore
