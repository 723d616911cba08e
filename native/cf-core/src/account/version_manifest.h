#pragma once

#include <map>
#include <optional>
#include <string>

namespace cfcore {

// Reads a JSON object whose values are all texts, the shape of the local
// version manifest; nothing for anything else (other JSON, a value that is
// not a text, text after the object).
std::optional<std::map<std::string, std::string>> parseTextObject(const std::string& text);

} // namespace cfcore
