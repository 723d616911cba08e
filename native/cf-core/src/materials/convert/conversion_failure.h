#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>

namespace cfcore::convert {

// Thrown by the format readers with the reason alone; the converter's entry
// point adds the file's name and the code of its kind of file.
class ConversionFailure final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The caps that keep a crafted or huge file from exhausting memory: with
// the file's bytes, the one part being read and the text made of it, one
// conversion stays under 200 MB whatever the input.
inline constexpr std::size_t kMaxDocumentBytes = 50u << 20;
inline constexpr std::size_t kMaxImageBytes = 20u << 20;
inline constexpr std::size_t kMaxTextBytes = 20u << 20;
// The Markdown a file becomes: what a meeting may keep of one material
// (the core holds the two equal), so that reading stops where the material
// would be refused anyway.
inline constexpr std::size_t kMaxMarkdownBytes = 2u << 20;
// Unpacked parts of one Office file together, and any one of them (a
// Word document of some two thousand pages unpacks to about 30 MB).
inline constexpr std::size_t kMaxUnpackedBytes = 128u << 20;
inline constexpr std::size_t kMaxUnpackedPartBytes = 40u << 20;
// Entries of one Office file: a presentation of a thousand slides with
// their notes and pictures has some five thousand.
inline constexpr std::size_t kMaxPackageEntries = 50'000;
inline constexpr std::size_t kMaxImagePixels = 60u * 1000 * 1000;
// Filled cells of one sheet, counted while it is read.
inline constexpr std::size_t kMaxSheetCells = 500u * 1000;

} // namespace cfcore::convert
