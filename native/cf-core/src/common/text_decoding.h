#pragma once

// Text files the user hands the core (reference materials, the transcript
// beside an imported file) come in whatever encoding their editor chose;
// the core stores only UTF-8.

#include <stdexcept>
#include <string>
#include <string_view>

namespace cfcore {

// Why bytes are not text the core can read, in words for the user.
class TextDecodingError final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The text of a file as valid UTF-8: UTF-8 as it is (without a byte order
// mark), UTF-16 with a byte order mark, or else GB18030 (which covers GBK
// and GB2312). Throws TextDecodingError for binary data or text in none of
// these; never answers anything that is not valid UTF-8.
std::string decodeTextFile(std::string_view bytes);

} // namespace cfcore
