#pragma once

#include <map>
#include <optional>
#include <string>

namespace cfcore {

// Reads a JSON object whose values are all strings, such as the local
// version manifest; nothing for anything else.
std::optional<std::map<std::string, std::string>> parseFlatJsonObject(const std::string& text);

} // namespace cfcore
