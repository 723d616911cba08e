#pragma once

// UTF-8 text as code points, for the note generation and the title rules.

#include <optional>
#include <string>
#include <string_view>

namespace cfcore {

// Nothing when `text` is not well-formed UTF-8.
std::optional<std::u32string> decodeUtf8(std::string_view text);
std::string encodeUtf8(std::u32string_view text);

// Unicode white space, the ideographic space among it.
bool isBlank(char32_t c);
std::u32string_view trimBlank(std::u32string_view text);

} // namespace cfcore
