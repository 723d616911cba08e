#pragma once

#include <stdexcept>
#include <string>

namespace cfcore::convert {

// Thrown by the format readers with the reason alone; the converter's entry
// point adds the file's name and the code of its kind of file.
class ConversionFailure final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The caps that keep a crafted or huge file from exhausting memory.
inline constexpr std::size_t kMaxDocumentBytes = 50u << 20;
inline constexpr std::size_t kMaxImageBytes = 20u << 20;
inline constexpr std::size_t kMaxTextBytes = 20u << 20;
// Unpacked parts of one Office file together, and any one of them.
inline constexpr std::size_t kMaxUnpackedBytes = 256u << 20;
inline constexpr std::size_t kMaxUnpackedPartBytes = 100u << 20;
inline constexpr std::size_t kMaxImagePixels = 60u * 1000 * 1000;
inline constexpr std::size_t kMaxSheetCells = 2u * 1000 * 1000;

} // namespace cfcore::convert
