/*
 * Opens an Office Open XML package from an in-memory ZIP with libzip and serves its parts by name.
 * Before opening, the constructor reads the declared entry count from the ZIP end records and
 * refuses oversized packages. After opening it builds a lower-case name index, which lets indexOf
 * match names that differ only in case. part() streams each entry under two limits, one per part
 * and one for everything unpacked from the package; the second is kept in m_unpacked, which every
 * call shares. relationshipsOf and resolvePartName turn a part's .rels file into absolute part
 * names.
 */
#include "materials/convert/office_package.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include <zip.h>

#include "materials/convert/conversion_failure.h"
#include "materials/convert/xml_reader.h"

namespace cfcore::convert {

namespace {

zip_t* archiveOf(void* archive)
{
    return static_cast<zip_t*>(archive);
}

// Reads `width` bytes at `at`, with the least significant byte first. The bytes 0x34 0x12 with
// width 2 give 0x1234. The caller makes sure the range lies inside `bytes`.
std::uint64_t littleEndian(std::string_view bytes, std::size_t at, std::size_t width)
{
    std::uint64_t value = 0;
    for (std::size_t k = width; k-- > 0;)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + k]);
    return value;
}

// The number of entries the archive's end record declares, read before the
// archive is opened: opening reads every entry's record first, which for
// half a million of them took seconds and some 130 MB. Nothing when the
// record is not found; the opening then says what is wrong.
std::optional<std::uint64_t> declaredEntryCount(std::string_view bytes)
{
    constexpr std::size_t kEndRecordSize = 22;
    constexpr std::size_t kLocatorSize = 20;
    constexpr std::size_t kZip64EndRecordSize = 56;
    if (bytes.size() < kEndRecordSize)
        return std::nullopt;
    // The end record is followed by a comment of at most 65535 bytes.
    const std::size_t earliest = bytes.size() > kEndRecordSize + 0xFFFF ? bytes.size() - kEndRecordSize - 0xFFFF : 0;
    // Scans backward, so the signature closest to the end wins. Each candidate offset leaves at
    // least 22 bytes for the record.
    for (std::size_t at = bytes.size() - kEndRecordSize + 1; at-- > earliest;) {
        if (bytes.substr(at, 4) != std::string_view("PK\x05\x06", 4))
            continue;
        // Offset 10 of the end record holds the total entry count. The value 0xFFFF means the real
        // count is in the ZIP64 end record, and then the ZIP64 locator must sit in the 20 bytes
        // just before.
        const std::uint64_t count = littleEndian(bytes, at + 10, 2);
        if (count != 0xFFFF || at < kLocatorSize)
            return count;
        const std::size_t locator = at - kLocatorSize;
        if (bytes.substr(locator, 4) != std::string_view("PK\x06\x07", 4))
            return count;
        // The locator holds the offset of the ZIP64 end record at byte 8. That offset is checked
        // against the buffer before the 8-byte count at offset 32 of that record is read.
        const std::uint64_t record = littleEndian(bytes, locator + 8, 8);
        if (bytes.size() < kZip64EndRecordSize || record > bytes.size() - kZip64EndRecordSize
            || bytes.substr(record, 4) != std::string_view("PK\x06\x06", 4))
            return std::nullopt;
        return littleEndian(bytes, record + 32, 8);
    }
    return std::nullopt;
}

ConversionFailure tooManyEntries()
{
    // The limit shown is kMaxPackageEntries itself, so the message and the check always agree.
    return ConversionFailure("文件包含的部件过多（超过 " + std::to_string(kMaxPackageEntries) + " 个），无法读取");
}

} // namespace

std::string asciiLowerCase(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

OfficePackage::OfficePackage(std::string_view bytes, std::string kindName)
    : m_kindName(std::move(kindName))
{
    // Office files that carry a password are not ZIPs but OLE containers.
    if (bytes.substr(0, 4) == "\xD0\xCF\x11\xE0")
        throw ConversionFailure("文件受密码保护或为旧版格式，无法读取");
    // This check keeps a package that declares too many entries from being opened at all. The
    // second check after opening covers archives whose end record was not found here.
    if (const std::optional<std::uint64_t> declared = declaredEntryCount(bytes);
        declared && *declared > kMaxPackageEntries)
        throw tooManyEntries();
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (source)
        m_archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    // If opening fails the source has not been handed over, so it is freed here. On success the
    // archive holds it, and zip_discard in the destructor releases both.
    if (!m_archive) {
        if (source)
            zip_source_free(source);
        zip_error_fini(&error);
        throw ConversionFailure("文件已损坏或不是有效的 " + m_kindName);
    }
    zip_error_fini(&error);
    zip_t* archive = archiveOf(m_archive);
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    // A constructor that throws gets no destructor call, so the archive is discarded and the
    // pointer cleared by hand. A negative count is rejected the same way as an excess.
    if (count < 0 || static_cast<std::uint64_t>(count) > kMaxPackageEntries) {
        zip_discard(archive);
        m_archive = nullptr;
        throw tooManyEntries();
    }
    m_lowerCaseIndex.reserve(static_cast<std::size_t>(count));
    for (zip_int64_t i = 0; i < count; ++i) {
        // try_emplace keeps the first index when two names differ only in case: of "Word/a.xml"
        // and "word/A.xml", the earlier entry is the one found.
        if (const char* name = zip_get_name(archive, static_cast<zip_uint64_t>(i), 0))
            m_lowerCaseIndex.try_emplace(asciiLowerCase(name), static_cast<std::uint64_t>(i));
    }
}

OfficePackage::~OfficePackage()
{
    zip_discard(archiveOf(m_archive));
}

std::optional<std::string> OfficePackage::part(const std::string& name)
{
    zip_t* archive = archiveOf(m_archive);
    const std::optional<std::uint64_t> index = indexOf(name);
    if (!index)
        return std::nullopt;
    zip_file_t* file = zip_fopen_index(archive, *index, 0);
    if (!file) {
        const int code = zip_error_code_zip(zip_get_error(archive));
        // These codes mean the entry is encrypted. Any other open failure is reported as damage.
        if (code == ZIP_ER_NOPASSWD || code == ZIP_ER_WRONGPASSWD || code == ZIP_ER_ENCRNOTSUPP)
            throw ConversionFailure("文件已加密，无法读取");
        throw ConversionFailure("文件已损坏，无法读取其中的 " + name);
    }
    std::string content;
    // Sized once from what the archive says the part holds, so that growing
    // does not hold twice the part while it is copied; the size is only
    // believed up to the cap.
    zip_stat_t stat;
    zip_stat_init(&stat);
    // The size is only used to reserve room. The actual limits are checked against the bytes
    // really read, below.
    if (zip_stat_index(archive, *index, 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE))
        content.reserve(static_cast<std::size_t>(std::min<zip_uint64_t>(stat.size, kMaxUnpackedPartBytes)));
    char buffer[65536];
    for (;;) {
        const zip_int64_t n = zip_fread(file, buffer, sizeof buffer);
        if (n < 0) {
            zip_fclose(file);
            throw ConversionFailure("文件已损坏，无法读取其中的 " + name);
        }
        if (n == 0)
            break;
        const auto size = static_cast<std::size_t>(n);
        // m_unpacked grows before the check and is never reset. A part rejected partway still
        // counts, and every later part() call on this package measures against the same total.
        m_unpacked += size;
        if (content.size() + size > kMaxUnpackedPartBytes || m_unpacked > kMaxUnpackedBytes) {
            zip_fclose(file);
            throw ConversionFailure("文件解压后过大，已拒绝读取");
        }
        content.append(buffer, size);
    }
    zip_fclose(file);
    return content;
}

std::optional<std::uint64_t> OfficePackage::indexOf(const std::string& name) const
{
    // An exact match is tried in the archive first. The lower-case map is the fallback, so
    // "[content_types].xml" still finds "[Content_Types].xml".
    const zip_int64_t exact = zip_name_locate(archiveOf(m_archive), name.c_str(), 0);
    if (exact >= 0)
        return static_cast<std::uint64_t>(exact);
    if (const auto found = m_lowerCaseIndex.find(asciiLowerCase(name)); found != m_lowerCaseIndex.end())
        return found->second;
    return std::nullopt;
}

std::string OfficePackage::requiredPart(const std::string& name)
{
    std::optional<std::string> content = part(name);
    if (!content)
        throw ConversionFailure("文件不是有效的 " + m_kindName + "（缺少 " + name + "）");
    return std::move(*content);
}

std::vector<std::string> OfficePackage::partNames() const
{
    zip_t* archive = archiveOf(m_archive);
    std::vector<std::string> names;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        if (const char* name = zip_get_name(archive, static_cast<zip_uint64_t>(i), 0))
            names.emplace_back(name);
    }
    return names;
}

std::map<std::string, std::string> OfficePackage::relationshipsOf(const std::string& partName)
{
    const std::size_t slash = partName.rfind('/');
    // For "word/document.xml" the relationships part is "word/_rels/document.xml.rels". A name
    // with no slash, such as "a.xml", gives "_rels/a.xml.rels".
    const std::string folder = slash == std::string::npos ? std::string() : partName.substr(0, slash + 1);
    const std::string fileName = slash == std::string::npos ? partName : partName.substr(slash + 1);
    const std::string relsName = folder + "_rels/" + fileName + ".rels";
    std::map<std::string, std::string> targets;
    const std::optional<std::string> rels = part(relsName);
    if (!rels)
        return targets;
    XmlReader reader(*rels, relsName);
    for (XmlReader::Event event; (event = reader.next()) != XmlReader::Event::done;) {
        if (event != XmlReader::Event::start || reader.name() != "Relationship")
            continue;
        // Targets marked External point outside the package and are left out, so every value in
        // the map is a part name.
        if (reader.attribute("TargetMode") == std::optional<std::string>("External"))
            continue;
        const std::optional<std::string> id = reader.attribute("Id");
        const std::optional<std::string> target = reader.attribute("Target");
        // An element without an Id or a Target is skipped. A repeated Id keeps the target that
        // comes last.
        if (id && target)
            targets[*id] = resolvePartName(partName, *target);
    }
    return targets;
}

std::string resolvePartName(const std::string& sourcePart, std::string_view target)
{
    std::vector<std::string> segments;
    // Splits on '/' and applies each segment to the stack. ".." pops one segment and does nothing
    // at the root, while empty and "." segments are skipped. The condition `start <= path.size()`
    // makes sure the final segment is handled too.
    auto push = [&segments](std::string_view path) {
        std::size_t start = 0;
        while (start <= path.size()) {
            std::size_t end = path.find('/', start);
            if (end == std::string_view::npos)
                end = path.size();
            const std::string_view segment = path.substr(start, end - start);
            if (segment == "..") {
                if (!segments.empty())
                    segments.pop_back();
            } else if (!segment.empty() && segment != ".") {
                segments.emplace_back(segment);
            }
            start = end + 1;
        }
    };
    // With "ppt/slides/slide1.xml" and "../media/image1.png", the stack becomes [ppt, slides],
    // then [ppt], then "ppt/media/image1.png". A target such as "/word/a.xml" skips the source's
    // folder, and because the empty first segment is dropped it resolves to "word/a.xml".
    if (target.empty() || target.front() != '/') {
        const std::size_t slash = sourcePart.rfind('/');
        if (slash != std::string::npos)
            push(std::string_view(sourcePart).substr(0, slash));
    }
    push(target);
    std::string name;
    for (const std::string& segment : segments) {
        if (!name.empty())
            name += '/';
        name += segment;
    }
    return name;
}

} // namespace cfcore::convert
