#include "materials/convert/office_package.h"

#include <algorithm>

#include <zip.h>

#include "materials/convert/conversion_failure.h"
#include "materials/convert/xml_reader.h"

namespace cfcore::convert {

namespace {

zip_t* archiveOf(void* archive)
{
    return static_cast<zip_t*>(archive);
}

} // namespace

OfficePackage::OfficePackage(std::string_view bytes, std::string kindName)
    : m_kindName(std::move(kindName))
{
    // Office files that carry a password are not ZIPs but OLE containers.
    if (bytes.substr(0, 4) == "\xD0\xCF\x11\xE0")
        throw ConversionFailure("文件受密码保护或为旧版格式，无法读取");
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (source)
        m_archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (!m_archive) {
        if (source)
            zip_source_free(source);
        zip_error_fini(&error);
        throw ConversionFailure("文件已损坏或不是有效的 " + m_kindName);
    }
    zip_error_fini(&error);
}

OfficePackage::~OfficePackage()
{
    zip_discard(archiveOf(m_archive));
}

std::optional<std::string> OfficePackage::part(const std::string& name)
{
    zip_t* archive = archiveOf(m_archive);
    zip_int64_t index = zip_name_locate(archive, name.c_str(), 0);
    if (index < 0)
        index = zip_name_locate(archive, name.c_str(), ZIP_FL_NOCASE);
    if (index < 0)
        return std::nullopt;
    zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(index), 0);
    if (!file) {
        const int code = zip_error_code_zip(zip_get_error(archive));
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
    if (zip_stat_index(archive, static_cast<zip_uint64_t>(index), 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE))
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
        if (reader.attribute("TargetMode") == std::optional<std::string>("External"))
            continue;
        const std::optional<std::string> id = reader.attribute("Id");
        const std::optional<std::string> target = reader.attribute("Target");
        if (id && target)
            targets[*id] = resolvePartName(partName, *target);
    }
    return targets;
}

std::string resolvePartName(const std::string& sourcePart, std::string_view target)
{
    std::vector<std::string> segments;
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
