#pragma once

#include <cstdint>

namespace cfcore {

// The time the login rules go by (code validity, resend interval, lock-out),
// in milliseconds since the epoch.
std::int64_t authNowMs();

// Lets tests move the login rules' time without waiting; nullptr restores
// the system clock.
using AuthClock = std::int64_t (*)();
void setAuthClockForTesting(AuthClock clock);

} // namespace cfcore
