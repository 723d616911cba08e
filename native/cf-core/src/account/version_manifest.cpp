/*
 * Parses text with nlohmann::json and keeps it only when it is an object whose values are all
 * strings, returned as a sorted key-to-text map.
 */
#include "account/version_manifest.h"

#include <nlohmann/json.hpp>

namespace cfcore {

std::optional<std::map<std::string, std::string>> parseTextObject(const std::string& text)
{
    // With exceptions turned off, bad JSON gives a discarded value instead of throwing.
    const nlohmann::json document = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (document.is_discarded() || !document.is_object())
        return std::nullopt;
    std::map<std::string, std::string> object;
    for (const auto& [key, value] : document.items()) {
        if (!value.is_string())
            return std::nullopt;
        object[key] = value.get_ref<const std::string&>();
    }
    return object;
}

} // namespace cfcore
