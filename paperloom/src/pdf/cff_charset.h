#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <QByteArrayView>

namespace paperloom::pdf {

// What a PDF needs from a CID-keyed CFF font program: the CID of each
// glyph (content streams address glyphs by CID) and its character collection.
struct CffCidInfo {
    std::vector<std::uint16_t> cidOfGlyph;
    std::string registry;
    std::string ordering;
    int supplement = 0;
};

// Reads the charset and ROS of a CID-keyed CFF table; nothing when the data
// is not such a table or is damaged.
std::optional<CffCidInfo> readCffCidInfo(QByteArrayView cff);

} // namespace paperloom::pdf
