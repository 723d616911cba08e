#pragma once

#include <cstddef>
#include <string_view>

struct Pix;

namespace cfcore::convert {

// Recognition reads text as well from this many pixels as from more: an A4
// page at 300 dpi is about 8.7 million. A larger image is scaled down to it.
inline constexpr std::size_t kRecognitionPixels = 8u * 1000 * 1000;
// The most a decoded image may hold at once before it is scaled down. PNG
// and JPEG are decoded smaller on the way, so this only binds the others.
inline constexpr std::size_t kMaxDecodedImageBytes = 64u << 20;

// The image as recognition takes it: 8-bit grey (transparency over white),
// of at most kRecognitionPixels. Throws ConversionFailure when it cannot be
// read or would take too much memory to decode. The caller owns the Pix.
Pix* recognitionImage(std::string_view bytes);

} // namespace cfcore::convert
