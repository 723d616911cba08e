/*
 * Parses CID-keyed CFF tables into CffCidTable and writes one new CFF program from glyphs taken
 * from several such tables. Reader gives big-endian reads whose failure is sticky. readIndex,
 * readDict, readCharset, readFdSelect and readFontDicts build on Reader, and readCffCidTable calls
 * them in the order the top DICT's offsets require. joinCffSubsets checks each part with canJoin
 * and matches each part's font DICTs to the first part's by fontDictKey. It then copies the first
 * part's header and leading INDEXes and appends a new charset, FDSelect, CharStrings, FDArray and
 * private DICTs. All offsets are computed from sizes before anything is written, which works
 * because every offset operand it writes is five bytes long.
 */
#include "pdf/cff_table.h"

#include <map>
#include <utility>

namespace paperloom::pdf {

namespace {

// Top DICT and font DICT operators. Two-byte operators (escape byte 12, then a second byte) are
// numbered 1200 plus the second byte, as readDict produces them, so 1230 is 12 30.
constexpr int kOpCharset = 15;
constexpr int kOpEncoding = 16;
constexpr int kOpCharStrings = 17;
constexpr int kOpPrivate = 18;
constexpr int kOpSubrs = 19;
constexpr int kOpRos = 1230;
constexpr int kOpFdArray = 1236;
constexpr int kOpFdSelect = 1237;
constexpr int kOpFontName = 1238;

// Big-endian cursor whose failure is sticky: once a read or seek goes out of range, ok() stays
// false. Callers can therefore read a whole structure and check only once at the end.
class Reader final {
public:
    explicit Reader(QByteArrayView data, std::size_t position = 0)
        : m_data(data)
    {
        seek(position);
    }

    bool ok() const { return m_ok; }
    std::size_t position() const { return m_position; }
    void seek(std::size_t position)
    {
        // Seeking exactly to the end is allowed. Callers seek to SIZE_MAX on purpose to mark data
        // as damaged.
        if (position > static_cast<std::size_t>(m_data.size()))
            m_ok = false;
        m_position = position;
    }

    // Reads `bytes` bytes (1 to 4) as one unsigned value, most significant byte first. Bytes 0x01
    // 0x02 with bytes 2 give 258. When the data runs out it returns 0 and fails the reader.
    std::uint32_t read(int bytes)
    {
        std::uint32_t value = 0;
        for (int i = 0; i < bytes; ++i) {
            if (m_position >= static_cast<std::size_t>(m_data.size())) {
                m_ok = false;
                return 0;
            }
            value = (value << 8) | static_cast<std::uint8_t>(m_data[static_cast<qsizetype>(m_position++)]);
        }
        return value;
    }

private:
    QByteArrayView m_data;
    std::size_t m_position = 0;
    bool m_ok = true;
};

// Reads an INDEX at the reader's position and leaves the reader just past its data. An empty INDEX
// is only its two-byte count: begin..end then spans those two bytes and offsets stays empty, so
// count() is 0.
CffIndex readIndex(Reader &reader)
{
    CffIndex index;
    index.begin = reader.position();
    const std::uint32_t count = reader.read(2);
    index.end = reader.position();
    // A failed read of the count also returns here, with the reader already failed.
    if (count == 0 || !reader.ok())
        return index;
    const int offSize = static_cast<int>(reader.read(1));
    // An offSize outside 1..4 is damage. Seeking to SIZE_MAX fails the reader so the caller sees
    // it.
    if (offSize < 1 || offSize > 4) {
        reader.seek(SIZE_MAX);
        return index;
    }
    // Stored offsets count from the byte before the data, so dataStart is one less than where the
    // data begins. With count 2 and offSize 1, the three offsets follow position p and the data
    // starts at p + 3. dataStart is then p + 2, and a stored offset of 1 becomes p + 3.
    const std::size_t dataStart = reader.position() + (count + 1) * static_cast<std::size_t>(offSize) - 1;
    index.offsets.reserve(count + 1);
    for (std::uint32_t i = 0; i <= count && reader.ok(); ++i)
        index.offsets.push_back(dataStart + reader.read(offSize));
    if (!reader.ok())
        return index;
    // Offsets must not decrease, so every item has a length of zero or more. The seek to the last
    // offset then fails if it lies past the data, which puts every item inside the data.
    for (std::size_t i = 1; i < index.offsets.size(); ++i) {
        if (index.offsets[i] < index.offsets[i - 1]) {
            reader.seek(SIZE_MAX);
            return index;
        }
    }
    reader.seek(index.offsets.back());
    // end covers the whole INDEX, from the count to the last data byte, so spanOf can copy it
    // unchanged.
    index.end = index.offsets.back();
    return index;
}

// Operands of a DICT; reals are read as 0, as none of the entries used is real.
std::optional<std::vector<CffDictEntry>> readDict(QByteArrayView cff, std::size_t begin, std::size_t end)
{
    // The range is checked first because byteAt indexes cff without bounds checks.
    if (begin > end || end > static_cast<std::size_t>(cff.size()))
        return std::nullopt;
    std::vector<CffDictEntry> entries;
    std::vector<long> operands;
    std::size_t entryBegin = begin;
    std::size_t i = begin;
    const auto byteAt = [&cff](std::size_t at) { return static_cast<std::uint8_t>(cff[static_cast<qsizetype>(at)]); };
    // Operands pile up until an operator byte arrives. Each entry then gets its operands and the
    // exact bytes from entryBegin through the operator, which the writers copy back unchanged.
    // Operands after the last operator are dropped.
    while (i < end) {
        const std::uint8_t b0 = byteAt(i++);
        // One-byte integer: byte 139 is 0, 32 is -107 and 246 is 107.
        if (b0 >= 32 && b0 <= 246) {
            operands.push_back(long(b0) - 139);
        } else if (b0 >= 247 && b0 <= 250 && i < end) {
            // Two-byte positive integer: 247 then 0 gives 108, and 250 then 255 gives 3 * 256 +
            // 255 + 108 = 1131. If the second byte is missing, the byte falls through to the final
            // else, which rejects the DICT.
            operands.push_back((long(b0) - 247) * 256 + byteAt(i++) + 108);
        } else if (b0 >= 251 && b0 <= 254 && i < end) {
            // Two-byte negative integer: 251 then 0 gives -108, and 254 then 255 gives -1131.
            operands.push_back(-(long(b0) - 251) * 256 - byteAt(i++) - 108);
        } else if (b0 == 28 && i + 2 <= end) {
            // Byte 28 starts a signed 16-bit integer and byte 29 a signed 32-bit one. The length
            // checks keep these reads inside the DICT; when the bytes are short, the DICT is
            // rejected below.
            operands.push_back(static_cast<std::int16_t>((byteAt(i) << 8) | byteAt(i + 1)));
            i += 2;
        } else if (b0 == 29 && i + 4 <= end) {
            operands.push_back(static_cast<std::int32_t>((std::uint32_t(byteAt(i)) << 24) | (std::uint32_t(byteAt(i + 1)) << 16)
                                                         | (std::uint32_t(byteAt(i + 2)) << 8) | byteAt(i + 3)));
            i += 4;
        } else if (b0 == 30) {
            // A real is skipped nibble by nibble until a nibble of 0xF ends it, and is stored as
            // 0.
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
                    return std::nullopt;
                op = 1200 + byteAt(i++);
            }
            // operands is moved into the entry and then cleared, which leaves it empty for the
            // next entry.
            entries.push_back({op, std::move(operands), cff.sliced(static_cast<qsizetype>(entryBegin), static_cast<qsizetype>(i - entryBegin))});
            operands.clear();
            entryBegin = i;
        } else {
            // Bytes 22..27, 31 and 255 end up here, and the whole DICT is rejected.
            return std::nullopt;
        }
    }
    return entries;
}

// Returns the first entry with op, and only if it has at least operandCount operands. A first
// match with too few operands yields nullptr rather than a later match.
const CffDictEntry *findEntry(const std::vector<CffDictEntry> &dict, int op, std::size_t operandCount)
{
    for (const CffDictEntry &entry : dict) {
        if (entry.op == op)
            return entry.operands.size() >= operandCount ? &entry : nullptr;
    }
    return nullptr;
}

// Fills cids with one CID per glyph. Reading starts at glyph 1, so glyph 0 keeps CID 0. Format 0
// is one two-byte CID per glyph.
bool readCharset(Reader &reader, std::size_t glyphCount, std::vector<std::uint16_t> &cids)
{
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
    // Formats 1 and 2 are ranges made of a first CID and a count of further CIDs (one byte in
    // format 1, two in format 2). First 100 with left 2 gives three glyphs CIDs 100, 101 and 102.
    // A range that runs past glyphCount is cut off.
    while (glyph < glyphCount && reader.ok()) {
        const std::uint32_t first = reader.read(2);
        const std::uint32_t left = reader.read(format == 1 ? 1 : 2);
        for (std::uint32_t k = 0; k <= left && glyph < glyphCount; ++k)
            cids[glyph++] = static_cast<std::uint16_t>(first + k);
    }
    return reader.ok();
}

// Gives each glyph the index of its font DICT. Any index not below fontDictCount is rejected, so
// later lookups into fontDicts stay in range.
bool readFdSelect(Reader &reader, std::size_t glyphCount, std::size_t fontDictCount, std::vector<std::uint8_t> &fds)
{
    fds.assign(glyphCount, 0);
    const std::uint32_t format = reader.read(1);
    if (format == 0) {
        for (std::size_t glyph = 0; glyph < glyphCount && reader.ok(); ++glyph) {
            fds[glyph] = static_cast<std::uint8_t>(reader.read(1));
            if (fds[glyph] >= fontDictCount)
                return false;
        }
        return reader.ok();
    }
    // Format 3 is a list of ranges, each a first glyph and a font DICT, ended by a sentinel glyph.
    // Example: two ranges 0→dict 0 and 5→dict 1, with sentinel 8, put glyphs 0-4 in dict 0 and 5-7
    // in dict 1. The first range must start at 0, each later start may not go back, and the
    // sentinel must equal glyphCount, so every glyph gets exactly one value.
    if (format != 3)
        return false;
    const std::uint32_t ranges = reader.read(2);
    std::uint32_t first = reader.read(2);
    if (first != 0)
        return false;
    for (std::uint32_t r = 0; r < ranges && reader.ok(); ++r) {
        const std::uint32_t fd = reader.read(1);
        const std::uint32_t next = reader.read(2);
        if (fd >= fontDictCount || next < first || next > glyphCount)
            return false;
        for (std::uint32_t glyph = first; glyph < next; ++glyph)
            fds[glyph] = static_cast<std::uint8_t>(fd);
        first = next;
    }
    return reader.ok() && first == glyphCount;
}

// Parses each font DICT of the FDArray, plus the private DICT that its Private entry (size, then
// offset) points to. It fails on an unreadable DICT, a missing Private entry, or a private range
// that reaches past the table.
bool readFontDicts(QByteArrayView cff, const CffIndex &fdArray, std::vector<CffFontDict> &fontDicts)
{
    for (std::size_t i = 0; i < fdArray.count(); ++i) {
        std::optional<std::vector<CffDictEntry>> entries = readDict(cff, fdArray.offsets[i], fdArray.offsets[i + 1]);
        if (!entries)
            return false;
        CffFontDict fontDict;
        fontDict.entries = std::move(*entries);
        const CffDictEntry *privateEntry = findEntry(fontDict.entries, kOpPrivate, 2);
        if (!privateEntry)
            return false;
        const long size = privateEntry->operands[0];
        const long offset = privateEntry->operands[1];
        if (size < 0 || offset < 0 || offset + size > cff.size())
            return false;
        const std::optional<std::vector<CffDictEntry>> privateDict
            = readDict(cff, static_cast<std::size_t>(offset), static_cast<std::size_t>(offset + size));
        if (!privateDict)
            return false;
        fontDict.privateDict = cff.sliced(offset, size);
        // Only the presence of a Subrs entry is kept. canJoin refuses parts with one, since the
        // joined program copies only the private DICT's own bytes.
        fontDict.privateHasSubrs = findEntry(*privateDict, kOpSubrs, 0) != nullptr;
        fontDicts.push_back(std::move(fontDict));
    }
    return true;
}

// Appends the low `bytes` bytes of value, most significant first. Value 258 with bytes 2 appends
// 0x01 0x02.
void appendUint(QByteArray &out, std::uint32_t value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Always five bytes, so a DICT's size does not depend on the offsets in it.
void appendFixedOperand(QByteArray &out, std::uint32_t value)
{
    // Byte 29 starts a 32-bit integer operand, the same form readDict decodes.
    out += static_cast<char>(29);
    appendUint(out, value, 4);
}

// The reverse of readDict's numbering: 1230 is written as 12 and then 30.
void appendOperator(QByteArray &out, int op)
{
    if (op >= 1200) {
        out += static_cast<char>(12);
        op -= 1200;
    }
    out += static_cast<char>(op);
}

// Builds an INDEX using the smallest offSize that holds the largest offset, dataSize + 1, because
// offsets start at 1. For example, 300 data bytes need offset 301 and so offSize 2. An empty list
// gives only the two-byte count.
QByteArray indexOf(const std::vector<QByteArrayView> &items)
{
    QByteArray out;
    appendUint(out, static_cast<std::uint32_t>(items.size()), 2);
    if (items.empty())
        return out;
    std::size_t dataSize = 0;
    for (const QByteArrayView item : items)
        dataSize += static_cast<std::size_t>(item.size());
    const int offSize = dataSize + 1 < 0x100 ? 1 : dataSize + 1 < 0x10000 ? 2 : dataSize + 1 < 0x1000000 ? 3 : 4;
    // The 3 covers the two-byte count and the offSize byte.
    out.reserve(static_cast<qsizetype>(3 + (items.size() + 1) * static_cast<std::size_t>(offSize) + dataSize));
    out += static_cast<char>(offSize);
    std::uint32_t offset = 1;
    appendUint(out, offset, offSize);
    for (const QByteArrayView item : items) {
        offset += static_cast<std::uint32_t>(item.size());
        appendUint(out, offset, offSize);
    }
    for (const QByteArrayView item : items)
        out += item;
    return out;
}

// The whole INDEX as it was read, count through data, using begin and end from readIndex.
QByteArrayView spanOf(QByteArrayView cff, const CffIndex &index)
{
    return cff.sliced(static_cast<qsizetype>(index.begin), static_cast<qsizetype>(index.end - index.begin));
}

// What tells two font DICTs of subsets of one font apart: everything but
// where the private DICT lies and which string number the name has.
QByteArray fontDictKey(const CffCidTable &table, const CffFontDict &fontDict)
{
    QByteArray key;
    for (const CffDictEntry &entry : fontDict.entries) {
        if (entry.op == kOpPrivate)
            continue;
        if (entry.op == kOpFontName && !entry.operands.empty())
            key += QByteArray::fromStdString(table.stringOf(entry.operands.front()));
        else
            key += entry.bytes;
        // A zero byte after each entry keeps one entry's bytes from running into the next entry's
        // within the key.
        key += '\0';
    }
    // The private DICT's own bytes are part of the key, so font DICTs that differ only in private
    // values stay apart.
    key += fontDict.privateDict;
    return key;
}

// Refuses parts the joiner cannot copy. These are parts with global subroutines, parts without an
// FDArray, parts whose FDSelect does not give one value per glyph, and parts whose private DICTs
// have local subroutines.
bool canJoin(const CffCidTable &part)
{
    if (part.globalSubrs.count() != 0 || part.fontDicts.empty() || part.fontDictOfGlyph.size() != part.charStrings.count())
        return false;
    // The joined top DICT keeps every other entry as it is, so none may
    // point into the table.
    if (findEntry(part.topDict, kOpEncoding, 0) || findEntry(part.topDict, kOpPrivate, 0))
        return false;
    for (const CffFontDict &fontDict : part.fontDicts) {
        if (fontDict.privateHasSubrs)
            return false;
    }
    return true;
}

// Format 2 (ranges of CIDs) or format 0 (a CID per glyph), whichever is smaller.
QByteArray charsetOf(const std::vector<std::uint16_t> &cids)
{
    QByteArray ranges(1, '\2');
    // cids holds the glyphs after glyph 0, because the charset never lists glyph 0.
    for (std::size_t i = 0; i < cids.size();) {
        std::size_t end = i + 1;
        while (end < cids.size() && cids[end] == cids[end - 1] + 1)
            ++end;
        appendUint(ranges, cids[i], 2);
        appendUint(ranges, static_cast<std::uint32_t>(end - i - 1), 2);
        i = end;
    }
    // Format 2 costs 4 bytes per range and format 0 costs 2 bytes per glyph. CIDs 5, 6, 7, 20 make
    // ranges (5,2) and (20,0): 9 bytes, against 9 for the list, and a tie goes to format 2.
    if (static_cast<std::size_t>(ranges.size()) <= 1 + 2 * cids.size())
        return ranges;
    QByteArray list(1, '\0');
    for (const std::uint16_t cid : cids)
        appendUint(list, cid, 2);
    return list;
}

// Writes format 3 and starts a range wherever the font DICT changes. fds 0,0,1,1,0 give ranges at
// glyphs 0, 2 and 4 with dicts 0, 1 and 0, followed by sentinel 5.
QByteArray fdSelectOf(const std::vector<std::uint8_t> &fds)
{
    QByteArray ranges;
    std::uint32_t count = 0;
    for (std::size_t i = 0; i < fds.size(); ++i) {
        if (i > 0 && fds[i] == fds[i - 1])
            continue;
        appendUint(ranges, static_cast<std::uint32_t>(i), 2);
        ranges += static_cast<char>(fds[i]);
        ++count;
    }
    QByteArray out(1, '\3');
    appendUint(out, count, 2);
    out += ranges;
    appendUint(out, static_cast<std::uint32_t>(fds.size()), 2);
    return out;
}

// Absolute positions of the structures the joined top DICT points at. They are all filled before
// the top DICT is written.
struct Offsets {
    std::uint32_t charset = 0;
    std::uint32_t fdSelect = 0;
    std::uint32_t charStrings = 0;
    std::uint32_t fdArray = 0;
};

// Copies each entry's bytes unchanged except the four offset entries, which get five-byte operands
// from offsets. The size is therefore the same for any offsets, which lets joinCffSubsets measure
// it with zeroed Offsets.
QByteArray topDictOf(const std::vector<CffDictEntry> &entries, const Offsets &offsets)
{
    QByteArray out;
    for (const CffDictEntry &entry : entries) {
        switch (entry.op) {
        case kOpCharset: appendFixedOperand(out, offsets.charset); break;
        case kOpCharStrings: appendFixedOperand(out, offsets.charStrings); break;
        case kOpFdArray: appendFixedOperand(out, offsets.fdArray); break;
        case kOpFdSelect: appendFixedOperand(out, offsets.fdSelect); break;
        // continue skips appendOperator, because entry.bytes already ends with its operator.
        default: out += entry.bytes; continue;
        }
        appendOperator(out, entry.op);
    }
    return out;
}

// Copies a font DICT and rewrites its Private entry as fixed-width size and offset operands, with
// the offset pointing at privateOffset.
QByteArray fontDictOf(const CffFontDict &fontDict, std::uint32_t privateOffset)
{
    QByteArray out;
    for (const CffDictEntry &entry : fontDict.entries) {
        if (entry.op != kOpPrivate) {
            out += entry.bytes;
            continue;
        }
        appendFixedOperand(out, static_cast<std::uint32_t>(fontDict.privateDict.size()));
        appendFixedOperand(out, privateOffset);
        appendOperator(out, kOpPrivate);
    }
    return out;
}

// Places the private DICTs one after another from firstPrivate, in fontDicts order. This is the
// order in which joinCffSubsets appends them.
QByteArray fdArrayOf(const std::vector<CffFontDict> &fontDicts, std::uint32_t firstPrivate)
{
    std::vector<QByteArray> dicts;
    std::uint32_t privateOffset = firstPrivate;
    for (const CffFontDict &fontDict : fontDicts) {
        dicts.push_back(fontDictOf(fontDict, privateOffset));
        privateOffset += static_cast<std::uint32_t>(fontDict.privateDict.size());
    }
    return indexOf(std::vector<QByteArrayView>(dicts.begin(), dicts.end()));
}

} // namespace

QByteArrayView CffCidTable::charString(std::size_t glyph) const
{
    // glyph must be below charStrings.count(). The offsets are absolute within data.
    const std::size_t begin = charStrings.offsets[glyph];
    return data.sliced(static_cast<qsizetype>(begin), static_cast<qsizetype>(charStrings.offsets[glyph + 1] - begin));
}

std::string CffCidTable::stringOf(long sid) const
{
    // SIDs below 391 name the standard strings, which are not stored in the table. Those SIDs, and
    // SIDs past the string INDEX, give an empty string; SID 391 is the first item of the string
    // INDEX.
    constexpr long kStandardStrings = 391;
    const long at = sid - kStandardStrings;
    if (at < 0 || static_cast<std::size_t>(at) >= strings.count())
        return {};
    const std::size_t begin = strings.offsets[static_cast<std::size_t>(at)];
    const std::size_t end = strings.offsets[static_cast<std::size_t>(at) + 1];
    if (end > static_cast<std::size_t>(data.size()) || begin > end)
        return {};
    return std::string(data.data() + begin, end - begin);
}

// Reads the header size, then the four INDEXes that follow it in order, then the structures the
// top DICT points at by absolute offset. It requires exactly one top DICT with ROS, charset and
// CharStrings. FDArray and FDSelect are read only when both are present; otherwise fontDicts and
// fontDictOfGlyph stay empty.
std::optional<CffCidTable> readCffCidTable(QByteArrayView cff)
{
    CffCidTable table;
    table.data = cff;
    Reader reader(cff);
    reader.read(2); // version
    table.headerSize = reader.read(1);
    reader.seek(table.headerSize);
    table.names = readIndex(reader);
    table.topDicts = readIndex(reader);
    table.strings = readIndex(reader);
    table.globalSubrs = readIndex(reader);
    if (!reader.ok() || table.topDicts.count() != 1 || table.strings.end > static_cast<std::size_t>(cff.size()))
        return std::nullopt;
    std::optional<std::vector<CffDictEntry>> topDict = readDict(cff, table.topDicts.offsets[0], table.topDicts.offsets[1]);
    if (!topDict)
        return std::nullopt;
    table.topDict = std::move(*topDict);
    const CffDictEntry *ros = findEntry(table.topDict, kOpRos, 3);
    const CffDictEntry *charset = findEntry(table.topDict, kOpCharset, 1);
    const CffDictEntry *charStrings = findEntry(table.topDict, kOpCharStrings, 1);
    // Charset offsets 0 to 2 select predefined charsets rather than data in the table, so they are
    // refused.
    if (!ros || !charset || charset->operands.back() <= 2 || !charStrings || charStrings->operands.back() <= 0)
        return std::nullopt;
    Reader charStringsReader(cff, static_cast<std::size_t>(charStrings->operands.back()));
    table.charStrings = readIndex(charStringsReader);
    if (!charStringsReader.ok() || table.charStrings.count() == 0)
        return std::nullopt;
    Reader charsetReader(cff, static_cast<std::size_t>(charset->operands.back()));
    if (!readCharset(charsetReader, table.charStrings.count(), table.cidOfGlyph))
        return std::nullopt;
    const CffDictEntry *fdArray = findEntry(table.topDict, kOpFdArray, 1);
    const CffDictEntry *fdSelect = findEntry(table.topDict, kOpFdSelect, 1);
    if (fdArray && fdSelect && fdArray->operands.back() > 0 && fdSelect->operands.back() > 0) {
        Reader fdArrayReader(cff, static_cast<std::size_t>(fdArray->operands.back()));
        const CffIndex fontDicts = readIndex(fdArrayReader);
        // More than 256 font DICTs could not be numbered by the uint8_t values in fontDictOfGlyph.
        if (!fdArrayReader.ok() || fontDicts.count() == 0 || fontDicts.count() > 256 || !readFontDicts(cff, fontDicts, table.fontDicts))
            return std::nullopt;
        Reader fdSelectReader(cff, static_cast<std::size_t>(fdSelect->operands.back()));
        if (!readFdSelect(fdSelectReader, table.charStrings.count(), table.fontDicts.size(), table.fontDictOfGlyph))
            return std::nullopt;
    }
    // The ROS operands are the registry SID, the ordering SID and the supplement. Unknown SIDs
    // give empty strings.
    table.registry = table.stringOf(ros->operands[0]);
    table.ordering = table.stringOf(ros->operands[1]);
    table.supplement = static_cast<int>(ros->operands[2]);
    return table;
}

// Glyph 0 of the result is the first part's glyph 0, and the entries of glyphs supply glyphs 1
// onward. Each is copied as a charstring with its part's CID, and its font DICT is renumbered to
// the first part's.
std::optional<QByteArray> joinCffSubsets(const std::vector<CffCidTable> &parts, const std::vector<CffPartGlyph> &glyphs)
{
    if (parts.empty())
        return std::nullopt;
    const CffCidTable &base = parts.front();
    // Maps the key of each of the first part's font DICTs to its index. A part with a font DICT
    // that has no match here cannot be joined.
    std::map<QByteArray, std::uint8_t> baseFontDicts;
    for (std::size_t fd = 0; fd < base.fontDicts.size(); ++fd)
        baseFontDicts.emplace(fontDictKey(base, base.fontDicts[fd]), static_cast<std::uint8_t>(fd));
    // Font DICT numbers of each part in terms of the first part's.
    std::vector<std::vector<std::uint8_t>> fontDictMaps;
    for (const CffCidTable &part : parts) {
        if (!canJoin(part) || part.cidOfGlyph.size() != part.charStrings.count())
            return std::nullopt;
        std::vector<std::uint8_t> map;
        for (const CffFontDict &fontDict : part.fontDicts) {
            const auto found = baseFontDicts.find(fontDictKey(part, fontDict));
            if (found == baseFontDicts.end())
                return std::nullopt;
            map.push_back(found->second);
        }
        fontDictMaps.push_back(std::move(map));
    }

    std::vector<QByteArrayView> charStrings{base.charString(0)};
    std::vector<std::uint16_t> cids;
    std::vector<std::uint8_t> fds{base.fontDictOfGlyph[0]};
    charStrings.reserve(glyphs.size() + 1);
    cids.reserve(glyphs.size());
    fds.reserve(glyphs.size() + 1);
    for (const CffPartGlyph &glyph : glyphs) {
        // Glyph 0 is refused, since the result's glyph 0 always comes from the first part.
        if (glyph.part >= parts.size() || glyph.glyph == 0 || glyph.glyph >= parts[glyph.part].charStrings.count())
            return std::nullopt;
        const CffCidTable &part = parts[glyph.part];
        charStrings.push_back(part.charString(glyph.glyph));
        cids.push_back(part.cidOfGlyph[glyph.glyph]);
        fds.push_back(fontDictMaps[glyph.part][part.fontDictOfGlyph[glyph.glyph]]);
    }

    const QByteArray charset = charsetOf(cids);
    const QByteArray fdSelect = fdSelectOf(fds);
    const QByteArray charStringIndex = indexOf(charStrings);
    const QByteArrayView header = base.data.first(static_cast<qsizetype>(base.headerSize));
    const QByteArrayView names = spanOf(base.data, base.names);
    const QByteArrayView strings = spanOf(base.data, base.strings);
    const QByteArrayView globalSubrs = spanOf(base.data, base.globalSubrs);
    // The size is measured with zero offsets; the fixed-width operands make it equal to the size
    // with the real offsets.
    const qsizetype topDictIndexSize = indexOf({topDictOf(base.topDict, {})}).size();
    Offsets offsets;
    // Each offset is the previous one plus the size of the structure before it, in the order the
    // output is appended below.
    offsets.charset = static_cast<std::uint32_t>(header.size() + names.size() + topDictIndexSize + strings.size() + globalSubrs.size());
    offsets.fdSelect = offsets.charset + static_cast<std::uint32_t>(charset.size());
    offsets.charStrings = offsets.fdSelect + static_cast<std::uint32_t>(fdSelect.size());
    offsets.fdArray = offsets.charStrings + static_cast<std::uint32_t>(charStringIndex.size());
    // The FDArray's size does not depend on firstPrivate, so building it at 0 gives the size.
    const std::uint32_t firstPrivate = offsets.fdArray + static_cast<std::uint32_t>(fdArrayOf(base.fontDicts, 0).size());

    QByteArray out;
    out.reserve(static_cast<qsizetype>(firstPrivate) + 64 * static_cast<qsizetype>(base.fontDicts.size()));
    out += header;
    out += names;
    out += indexOf({topDictOf(base.topDict, offsets)});
    out += strings;
    out += globalSubrs;
    out += charset;
    out += fdSelect;
    out += charStringIndex;
    out += fdArrayOf(base.fontDicts, firstPrivate);
    for (const CffFontDict &fontDict : base.fontDicts)
        out += fontDict.privateDict;
    return out;
}

} // namespace paperloom::pdf
