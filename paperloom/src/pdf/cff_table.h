#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <QByteArray>
#include <QByteArrayView>

namespace paperloom::pdf {

// One operator of a CFF DICT with its operands; bytes covers both.
struct CffDictEntry {
    int op = 0; // two-byte operators as 1200 + second byte
    std::vector<long> operands;
    QByteArrayView bytes;
};

// A CFF INDEX: where it lies in the table and its items.
struct CffIndex {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::vector<std::size_t> offsets; // absolute, count + 1 entries
    std::size_t count() const { return offsets.empty() ? 0 : offsets.size() - 1; }
};

struct CffFontDict {
    std::vector<CffDictEntry> entries;
    QByteArrayView privateDict;
    bool privateHasSubrs = false;
};

// What a PDF needs from a CID-keyed CFF font program, and what joining
// subsets of it needs: the CID and font DICT of each glyph, and where the
// structures lie.
struct CffCidTable {
    QByteArrayView data;
    std::size_t headerSize = 0;
    CffIndex names;
    CffIndex topDicts;
    CffIndex strings;
    CffIndex globalSubrs;
    CffIndex charStrings;
    std::vector<CffDictEntry> topDict;
    std::vector<CffFontDict> fontDicts;
    std::vector<std::uint16_t> cidOfGlyph;
    std::vector<std::uint8_t> fontDictOfGlyph;
    std::string registry;
    std::string ordering;
    int supplement = 0;

    QByteArrayView charString(std::size_t glyph) const;
    std::string stringOf(long sid) const;
};

// Reads a CID-keyed CFF table; nothing when the data is not such a table
// or is damaged.
std::optional<CffCidTable> readCffCidTable(QByteArrayView cff);

// One program from subsets of the same CID-keyed font that share their
// font DICTs (each subset holds a glyph of every font DICT any of them
// uses) and have no subroutines. glyphs[i] tells, for glyph i + 1 of the
// result, which part holds it and its glyph there. Nothing when the parts
// do not fit together so.
struct CffPartGlyph {
    std::size_t part;
    std::uint32_t glyph;
};
std::optional<QByteArray> joinCffSubsets(const std::vector<CffCidTable> &parts, const std::vector<CffPartGlyph> &glyphs);

} // namespace paperloom::pdf
