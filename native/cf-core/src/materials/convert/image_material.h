#pragma once

#include <string>
#include <string_view>

namespace cfcore::convert {

// The text that optical character recognition (Simplified Chinese and
// English) finds in an image. Throws ConversionFailure when the image
// cannot be read or shows no text.
std::string imageToMarkdown(std::string_view bytes);

// Recognition puts spaces between Chinese characters; they go, spaces
// between other words stay.
std::string joinChineseSpacing(std::string_view text);

} // namespace cfcore::convert
