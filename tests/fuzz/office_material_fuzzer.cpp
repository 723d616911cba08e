// Feeds arbitrary bytes to the readers of reference materials: Word,
// PowerPoint and Excel files (the package readers, their XML readers and
// the Markdown writer behind them) and text files. Whatever a user picks,
// conversion must give Markdown or refuse with a ConversionFailure (a
// TextDecodingError for text), never crash, read out of bounds or throw
// anything else.
//
// A mutated ZIP rarely unpacks, so most inputs carry the package's parts
// instead and are zipped here: after the two leading bytes, parts follow
// one another as a name, a NUL, the content and a NUL.

#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <zip.h>

#include "common/text_decoding.h"
#include "materials/convert/conversion_failure.h"
#include "materials/convert/office_materials.h"

namespace {

using Parts = std::vector<std::pair<std::string, std::string>>;

Parts splitParts(std::string_view payload)
{
    Parts parts;
    while (!payload.empty()) {
        const std::size_t nameEnd = payload.find('\0');
        if (nameEnd == std::string_view::npos)
            break;
        const std::string_view rest = payload.substr(nameEnd + 1);
        const std::size_t contentEnd = std::min(rest.find('\0'), rest.size());
        parts.emplace_back(std::string(payload.substr(0, nameEnd)), std::string(rest.substr(0, contentEnd)));
        payload = contentEnd < rest.size() ? rest.substr(contentEnd + 1) : std::string_view();
    }
    return parts;
}

// The parts as an uncompressed ZIP in memory; empty when libzip refuses a
// name.
std::string zipped(const Parts& parts)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_t* archive = buffer ? zip_open_from_source(buffer, ZIP_TRUNCATE, &error) : nullptr;
    zip_error_fini(&error);
    if (!archive) {
        if (buffer)
            zip_source_free(buffer);
        return {};
    }
    zip_source_keep(buffer);
    for (const auto& [name, content] : parts) {
        zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
        if (!source)
            continue;
        const zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(source);
            continue;
        }
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
    }
    std::string bytes;
    if (zip_close(archive) != 0) {
        zip_discard(archive);
    } else if (zip_source_open(buffer) == 0) {
        zip_source_seek(buffer, 0, SEEK_END);
        const zip_int64_t size = zip_source_tell(buffer);
        zip_source_seek(buffer, 0, SEEK_SET);
        if (size > 0) {
            bytes.resize(static_cast<std::size_t>(size));
            const zip_int64_t got = zip_source_read(buffer, bytes.data(), bytes.size());
            bytes.resize(static_cast<std::size_t>(std::max<zip_int64_t>(got, 0)));
        }
        zip_source_close(buffer);
    }
    zip_source_free(buffer);
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    // The first byte picks the reader, the second whether the rest is the
    // file itself or the parts of a package.
    const std::string_view payload(reinterpret_cast<const char*>(data + 2), size - 2);
    const bool asParts = (data[1] & 1u) != 0;
    const std::string file = asParts ? zipped(splitParts(payload)) : std::string(payload);
    try {
        switch (data[0] % 4) {
        case 0: (void)cfcore::convert::docxToMarkdown(file); break;
        case 1: (void)cfcore::convert::pptxToMarkdown(file); break;
        case 2: (void)cfcore::convert::xlsxToMarkdown(file); break;
        default:
            (void)cfcore::decodeTextFile(payload);
            break;
        }
    } catch (const cfcore::convert::ConversionFailure&) {
    } catch (const cfcore::TextDecodingError&) {
    }
    return 0;
}
