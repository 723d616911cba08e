/*
 * Builds a DOCX package entirely in memory. generate renders each part to UTF-8 XML and adds the
 * numbering part only when some paragraph has a list style. zipEntries then writes the parts into
 * a libzip archive backed by a growable buffer. addFile gives every entry deflate at the fastest
 * level, a fixed DOS time stamp and Unix attributes, and readAll copies the finished buffer out.
 * Any libzip failure becomes a ZipWriteError, and the archive is discarded first.
 */
#include "docx_generator.h"

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <zip.h>

#include "models/docx_document.h"
#include "xml_parts/content_types_xml.h"
#include "xml_parts/document_xml.h"
#include "xml_parts/numbering_xml.h"
#include "xml_parts/rels_xml.h"
#include "xml_parts/styles_xml.h"

namespace paperloom {

namespace {

// 1980-01-01 00:00:00, the first moment a zip entry can carry, in DOS form.
constexpr zip_uint16_t kEntryDosTime = 0;
// Years since 1980 sit in bits 9 and up, the month in bits 5 to 8 and the day in bits 0 to 4, so
// 0, 1, 1 gives 33.
constexpr zip_uint16_t kEntryDosDate = (0 << 9) | (1 << 5) | 1;
// Regular file, rw-r--r--, in the upper half of the external attributes.
constexpr zip_uint32_t kEntryAttributes = 0100644u << 16;

// The fastest level: it writes a long note about twice as fast as the
// default level, for a package about a twentieth larger.
constexpr zip_uint32_t kCompressionLevel = 1;

// data owns the part's bytes, and libzip reads them in place, so the entry must outlive zip_close.
struct ArchiveEntry {
    const char *name;
    QByteArray data;
};

struct SourceCloser {
    void operator()(zip_source_t *source) const { zip_source_free(source); }
};
using SourcePtr = std::unique_ptr<zip_source_t, SourceCloser>;

bool addFile(zip_t *archive, const ArchiveEntry &entry)
{
    zip_source_t *source = zip_source_buffer(archive, entry.data.constData(), static_cast<zip_uint64_t>(entry.data.size()), 0);
    if (!source)
        return false;
    const zip_int64_t index = zip_file_add(archive, entry.name, source, ZIP_FL_ENC_UTF_8);
    // zip_file_add takes over the source only on success; on failure it is still ours to free.
    if (index < 0) {
        zip_source_free(source);
        return false;
    }
    const auto entryIndex = static_cast<zip_uint64_t>(index);
    // && stops at the first setting that fails, and the caller then discards the whole archive.
    return zip_set_file_compression(archive, entryIndex, ZIP_CM_DEFLATE, kCompressionLevel) == 0
        && zip_file_set_dostime(archive, entryIndex, kEntryDosTime, kEntryDosDate, 0) == 0
        && zip_file_set_external_attributes(archive, entryIndex, 0, ZIP_OPSYS_UNIX, kEntryAttributes) == 0;
}

QByteArray readAll(zip_source_t *source)
{
    zip_stat_t stat;
    zip_stat_init(&stat);
    // The size must be known before the array is allocated, so a buffer that cannot report it is
    // an error.
    if (zip_source_stat(source, &stat) != 0 || (stat.valid & ZIP_STAT_SIZE) == 0)
        throw ZipWriteError("cannot size the archive buffer");
    QByteArray bytes(static_cast<qsizetype>(stat.size), Qt::Uninitialized);
    if (zip_source_open(source) != 0)
        throw ZipWriteError("cannot read the archive buffer");
    // A single read must return every byte; a short read throws rather than handing back a
    // truncated package.
    const zip_int64_t read = zip_source_read(source, bytes.data(), stat.size);
    zip_source_close(source);
    if (read != static_cast<zip_int64_t>(stat.size))
        throw ZipWriteError("cannot read the archive buffer");
    return bytes;
}

QByteArray zipEntries(const std::vector<ArchiveEntry> &entries)
{
    zip_error_t error;
    zip_error_init(&error);
    SourcePtr buffer(zip_source_buffer_create(nullptr, 0, 0, &error));
    zip_error_fini(&error);
    if (!buffer)
        throw ZipWriteError("cannot create the archive buffer");
    // The archive frees its source on close; keep ours to read the result.
    zip_source_keep(buffer.get());
    zip_error_init(&error);
    // ZIP_TRUNCATE starts an empty archive instead of trying to read one out of the empty buffer.
    zip_t *archive = zip_open_from_source(buffer.get(), ZIP_TRUNCATE, &error);
    zip_error_fini(&error);
    if (!archive) {
        zip_source_free(buffer.get());
        throw ZipWriteError("cannot open the archive");
    }
    for (const ArchiveEntry &entry : entries) {
        if (!addFile(archive, entry)) {
            zip_discard(archive);
            throw ZipWriteError(std::string("cannot add ") + entry.name);
        }
    }
    // Entries are compressed and written only here, which is when the borrowed entry bytes are
    // read.
    if (zip_close(archive) != 0) {
        zip_discard(archive);
        throw ZipWriteError("cannot write the archive");
    }
    // The buffer holds the complete archive only after a successful close.
    return readAll(buffer.get());
}

} // namespace

DocxGenerator::DocxGenerator(QString fontFamily, int fontSize)
    : m_fontFamily(std::move(fontFamily))
    , m_fontSize(fontSize)
{
}

bool DocxGenerator::documentHasLists(const DocxDocument &document)
{
    for (const DocxParagraph *paragraph : document.paragraphViews()) {
        if (isList(paragraph->style()))
            return true;
    }
    return false;
}

QByteArray DocxGenerator::generate(const DocxDocument &document) const
{
    // One answer drives the content types, the document relationships and the numbering part, so
    // all three agree.
    const bool hasLists = documentHasLists(document);
    std::vector<ArchiveEntry> entries;
    // Entries enter the archive in this order, with the content types first.
    entries.push_back({"[Content_Types].xml", ContentTypesXml::generate(hasLists).toUtf8()});
    entries.push_back({"_rels/.rels", RelsXml::generateMainRels().toUtf8()});
    entries.push_back({"word/_rels/document.xml.rels", RelsXml::generateDocumentRels(hasLists).toUtf8()});
    entries.push_back({"word/document.xml", DocumentXml::generate(document).toUtf8()});
    entries.push_back({"word/styles.xml", StylesXml::generate(m_fontFamily, m_fontSize).toUtf8()});
    if (hasLists)
        entries.push_back({"word/numbering.xml", NumberingXml::generate().toUtf8()});
    return zipEntries(entries);
}

} // namespace paperloom
