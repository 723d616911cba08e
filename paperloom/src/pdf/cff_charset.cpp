/*
 * Reads a CFF font program just far enough to learn whether it is CID-keyed and, if so, its
 * registry, ordering, supplement and the CID of every glyph. Reader is a big-endian cursor whose
 * failure flag stays down once a read or seek leaves the data, so callers check it once after a
 * series of reads. readCffCidInfo walks the header and the name, top DICT and string INDEXes in
 * turn, then scans the top DICT for the charset and CharStrings offsets. It reads each of those
 * through a fresh reader. Any malformed or unsupported font gives nullopt.
 */
#include "pdf/cff_charset.h"

#include <cstddef>

namespace paperloom::pdf {

namespace {

class Reader final {
public:
    explicit Reader(QByteArrayView data)
        : m_data(data)
    {
    }

    bool ok() const { return m_ok; }
    std::size_t position() const { return m_position; }
    void seek(std::size_t position)
    {
        if (position > static_cast<std::size_t>(m_data.size()))
            m_ok = false;
        m_position = position;
    }

    std::uint32_t read(int bytes)
    {
        std::uint32_t value = 0;
        for (int i = 0; i < bytes; ++i) {
            // Running off the end fails the reader and yields 0, and later reads at this position
            // fail the same way.
            if (m_position >= static_cast<std::size_t>(m_data.size())) {
                m_ok = false;
                return 0;
            }
            // The most significant byte comes first: bytes 1 then 2 read as two bytes give 258.
            value = (value << 8) | static_cast<std::uint8_t>(m_data[static_cast<qsizetype>(m_position++)]);
        }
        return value;
    }

private:
    QByteArrayView m_data;
    std::size_t m_position = 0;
    bool m_ok = true;
};

struct Index {
    std::vector<std::size_t> offsets; // absolute, count + 1 entries
    std::size_t count() const { return offsets.empty() ? 0 : offsets.size() - 1; }
};

Index readIndex(Reader &reader)
{
    Index index;
    const std::uint32_t count = reader.read(2);
    // A count of 0 is the whole index, just two bytes, and leaves offsets empty.
    if (count == 0 || !reader.ok())
        return index;
    const int offSize = static_cast<int>(reader.read(1));
    if (offSize < 1 || offSize > 4) {
        // An offset size outside 1 to 4 cannot be read, so the reader is pushed past the end to
        // fail.
        reader.seek(SIZE_MAX);
        return index;
    }
    std::vector<std::uint32_t> relative(count + 1);
    for (auto &offset : relative)
        offset = reader.read(offSize);
    // Offsets count from the byte before the data, so offset 1 is its first byte. If three 1-byte
    // offsets 1, 4, 6 end at position 20, the items span 20 to 23 and 23 to 25.
    const std::size_t dataStart = reader.position() - 1;
    index.offsets.reserve(relative.size());
    for (const std::uint32_t offset : relative)
        index.offsets.push_back(dataStart + offset);
    // The reader ends up after the last item, where the next index begins; an offset past the data
    // fails it here.
    reader.seek(index.offsets.back());
    return index;
}

struct TopDict {
    long charset = 0;
    long charStrings = 0;
    bool hasRos = false;
    long registrySid = 0;
    long orderingSid = 0;
    long supplement = 0;
};

// Operands of a DICT; reals are skipped, as none of the entries read is real.
bool readTopDict(QByteArrayView cff, std::size_t begin, std::size_t end, TopDict &dict)
{
    std::vector<long> operands;
    std::size_t i = begin;
    const auto byteAt = [&cff](std::size_t at) { return static_cast<std::uint8_t>(cff[static_cast<qsizetype>(at)]); };
    while (i < end) {
        const std::uint8_t b0 = byteAt(i++);
        if (b0 >= 32 && b0 <= 246) {
            // 139 stands for 0, 32 for -107 and 246 for 107.
            operands.push_back(long(b0) - 139);
        } else if (b0 >= 247 && b0 <= 250 && i < end) {
            // 247 followed by 0 gives 108; 250 followed by 255 gives 1131.
            operands.push_back((long(b0) - 247) * 256 + byteAt(i++) + 108);
        } else if (b0 >= 251 && b0 <= 254 && i < end) {
            operands.push_back(-(long(b0) - 251) * 256 - byteAt(i++) - 108);
        } else if (b0 == 28 && i + 2 <= end) {
            // The int16_t cast keeps the sign, so two bytes of 255 give -1.
            operands.push_back(static_cast<std::int16_t>((byteAt(i) << 8) | byteAt(i + 1)));
            i += 2;
        } else if (b0 == 29 && i + 4 <= end) {
            operands.push_back(static_cast<std::int32_t>((std::uint32_t(byteAt(i)) << 24) | (std::uint32_t(byteAt(i + 1)) << 16)
                                                         | (std::uint32_t(byteAt(i + 2)) << 8) | byteAt(i + 3)));
            i += 4;
        } else if (b0 == 30) {
            // A real is skipped up to the first byte holding an end nibble, and a 0 keeps its
            // operand slot.
            while (i < end) {
                const std::uint8_t nibbles = byteAt(i++);
                if ((nibbles & 0x0F) == 0x0F || (nibbles >> 4) == 0x0F)
                    break;
            }
            operands.push_back(0);
        } else if (b0 <= 21) {
            int op = b0;
            if (b0 == 12) {
                if (i >= end)
                    return false;
                op = 1200 + byteAt(i++);
            }
            if (op == 15 && !operands.empty())
                dict.charset = operands.back();
            if (op == 17 && !operands.empty())
                dict.charStrings = operands.back();
            if (op == 1230 && operands.size() >= 3) {
                dict.hasRos = true;
                dict.registrySid = operands[0];
                dict.orderingSid = operands[1];
                dict.supplement = operands[2];
            }
            // Operands are dropped after every operator, whether or not it was used.
            operands.clear();
        } else {
            return false;
        }
    }
    return true;
}

std::string stringOf(QByteArrayView cff, const Index &strings, long sid)
{
    // String ids below 391 are the format's built-in strings, which this font's string INDEX does
    // not hold, so they come back empty; id 391 is the index's first item.
    constexpr long kStandardStrings = 391;
    const long at = sid - kStandardStrings;
    if (at < 0 || static_cast<std::size_t>(at) >= strings.count())
        return {};
    const std::size_t begin = strings.offsets[static_cast<std::size_t>(at)];
    const std::size_t end = strings.offsets[static_cast<std::size_t>(at) + 1];
    if (end > static_cast<std::size_t>(cff.size()) || begin > end)
        return {};
    return std::string(cff.data() + begin, end - begin);
}

bool readCharset(Reader &reader, std::size_t glyphCount, std::vector<std::uint16_t> &cids)
{
    // Glyph 0 keeps CID 0; the charset only describes glyphs from 1 on.
    cids.assign(glyphCount, 0);
    const std::uint32_t format = reader.read(1);
    std::size_t glyph = 1;
    if (format == 0) {
        for (; glyph < glyphCount && reader.ok(); ++glyph)
            cids[glyph] = static_cast<std::uint16_t>(reader.read(2));
        return reader.ok();
    }
    if (format != 1 && format != 2)
        return false;
    while (glyph < glyphCount && reader.ok()) {
        const std::uint32_t first = reader.read(2);
        // A range is a first CID and a count of further glyphs: first 100 with count 2 gives three
        // glyphs CIDs 100 to 102, and a range past the glyph count is cut.
        const std::uint32_t left = reader.read(format == 1 ? 1 : 2);
        for (std::uint32_t k = 0; k <= left && glyph < glyphCount; ++k)
            cids[glyph++] = static_cast<std::uint16_t>(first + k);
    }
    return reader.ok();
}

} // namespace

std::optional<CffCidInfo> readCffCidInfo(QByteArrayView cff)
{
    Reader reader(cff);
    reader.read(2); // version
    const std::uint32_t headerSize = reader.read(1);
    reader.seek(headerSize);
    // Names are unused, but the INDEXes sit back to back, so each must be read to reach the next.
    readIndex(reader); // names
    const Index topDicts = readIndex(reader);
    const Index strings = readIndex(reader);
    // Only data holding exactly one font is accepted, and its DICT must lie within the data.
    if (!reader.ok() || topDicts.count() != 1 || topDicts.offsets.back() > static_cast<std::size_t>(cff.size()))
        return std::nullopt;
    TopDict dict;
    // Charset values 0 to 2 name predefined sets rather than an offset, so only a stored charset
    // can give CIDs; without 1230 the font is not CID-keyed.
    if (!readTopDict(cff, topDicts.offsets[0], topDicts.offsets[1], dict) || !dict.hasRos || dict.charset <= 2
        || dict.charStrings <= 0)
        return std::nullopt;
    Reader charStringsReader(cff);
    charStringsReader.seek(static_cast<std::size_t>(dict.charStrings));
    const Index charStrings = readIndex(charStringsReader);
    if (!charStringsReader.ok() || charStrings.count() == 0)
        return std::nullopt;
    CffCidInfo info;
    Reader charsetReader(cff);
    charsetReader.seek(static_cast<std::size_t>(dict.charset));
    if (!readCharset(charsetReader, charStrings.count(), info.cidOfGlyph))
        return std::nullopt;
    // An unknown or built-in string id gives an empty registry or ordering rather than a failure.
    info.registry = stringOf(cff, strings, dict.registrySid);
    info.ordering = stringOf(cff, strings, dict.orderingSid);
    info.supplement = static_cast<int>(dict.supplement);
    return info;
}

} // namespace paperloom::pdf
