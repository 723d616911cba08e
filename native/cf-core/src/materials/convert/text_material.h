#pragma once

#include <string>
#include <string_view>

namespace cfcore::convert {

bool isValidUtf8(std::string_view bytes);

// The text of a .md or .txt file as UTF-8: UTF-8 as it is (without a byte
// order mark), UTF-16 with a byte order mark, or else GB18030. Throws
// ConversionFailure for binary data or text in none of these.
std::string decodeTextMaterial(std::string_view bytes);

} // namespace cfcore::convert
