#pragma once

#include <string>

namespace cfcore {

// A mainland Chinese mobile number exactly as typed: 11 ASCII digits, the
// first 1 and the second 3 to 9. Nothing is trimmed, so surrounding blanks
// or full-width digits make it invalid.
bool isMainlandMobileNumber(const std::string& phone);

// The first 3 characters, "****" and the last 4 (for a valid number).
std::string maskPhoneNumber(const std::string& phone);

} // namespace cfcore
