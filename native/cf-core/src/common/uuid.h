#pragma once

#include <string>

namespace cfcore {

// A random UUID version 4 in lower case.
std::string newUuidV4();

} // namespace cfcore
