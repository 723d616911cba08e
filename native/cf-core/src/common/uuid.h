#pragma once

#include <string>
#include <string_view>

namespace cfcore {

// A random UUID version 4 in lower case.
std::string newUuidV4();

// Whether `text` is a UUID of version 4 in its usual 36-character form,
// either case.
bool isUuidV4(std::string_view text);

} // namespace cfcore
