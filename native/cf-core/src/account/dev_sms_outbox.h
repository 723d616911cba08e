#pragma once

#include <cstdint>
#include <string>

namespace cfcore {

// There is no SMS gateway: each code is appended, with the time and the
// masked number, to "dev_sms_outbox.txt" in the data root (mode 0600), and
// also written to standard error when CF_CORE_DEV_STDERR is set. This is
// the only place a code is ever written out.
std::string devSmsOutboxPath(const std::string& dataRoot);

// false with the reason in *error when the outbox cannot be written.
bool appendToDevSmsOutbox(const std::string& dataRoot, const std::string& phone, const std::string& code,
                          std::int64_t nowMs, std::string* error);

} // namespace cfcore
