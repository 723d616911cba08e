/*
 * Turns one local file into Markdown and reports the outcome as a MaterialConversion, either text
 * with its file type or an error code with a message. The lowered extension picks a Format, which
 * sets both the reader and a byte cap. The file is opened once through its canonical path, read up
 * to that cap, and handed to the matching reader. Every ConversionFailure, decoding error or
 * allocation failure becomes a failed result rather than an exception, and a single static
 * Converter is exported through a C entry point.
 */
#include "materials/converter_module.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <new>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/file_ops.h"
#include "common/text_decoding.h"
#include "materials/convert/conversion_failure.h"
#include "materials/convert/image_material.h"
#include "materials/convert/office_materials.h"
#include "materials/convert/pdf_material.h"

namespace cfcore {

namespace {

using convert::ConversionFailure;

constexpr CoreErrorCode kConvertFailed = CoreErrorCode::materialConvertFailed;
constexpr CoreErrorCode kOcrFailed = CoreErrorCode::ocrFailed;

enum class Reader { text, docx, pptx, xlsx, pdf, image };

// maxBytes is the largest file this format will read; readCapped enforces it.
struct Format {
    FileType fileType;
    Reader reader;
    std::size_t maxBytes;
};

// Only the text after the last dot is used, with A to Z lowered: "Report.PDF" gives "pdf". A
// leading dot, as in ".bashrc", or no dot at all gives an empty extension, and so does "a.".
std::string lowerExtensionOf(const std::string& fileName)
{
    const std::size_t dot = fileName.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return {};
    std::string extension = fileName.substr(dot + 1);
    for (char& c : extension) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return extension;
}

// Extensions are matched exactly and already lowered. Anything unlisted, including the empty
// extension, gives nothing, and the caller then reports it through unsupportedTypeReason.
std::optional<Format> formatOf(const std::string& extension)
{
    using convert::kMaxDocumentBytes;
    using convert::kMaxImageBytes;
    using convert::kMaxTextBytes;
    if (extension == "md" || extension == "markdown")
        return Format{FileType::md, Reader::text, kMaxTextBytes};
    if (extension == "txt")
        return Format{FileType::txt, Reader::text, kMaxTextBytes};
    if (extension == "docx")
        return Format{FileType::docx, Reader::docx, kMaxDocumentBytes};
    if (extension == "pptx")
        return Format{FileType::pptx, Reader::pptx, kMaxDocumentBytes};
    if (extension == "xlsx")
        return Format{FileType::xlsx, Reader::xlsx, kMaxDocumentBytes};
    if (extension == "pdf")
        return Format{FileType::pdf, Reader::pdf, kMaxDocumentBytes};
    if (extension == "png" || extension == "jpg" || extension == "jpeg" || extension == "bmp" ||
        extension == "webp" || extension == "tif" || extension == "tiff" || extension == "gif")
        return Format{FileType::image, Reader::image, kMaxImageBytes};
    return std::nullopt;
}

// For the three legacy Office extensions the message asks for a resave with an "x" added, so "doc"
// suggests ".docx".
std::string unsupportedTypeReason(const std::string& extension)
{
    if (extension == "doc" || extension == "xls" || extension == "ppt")
        return "不支持旧版 Office 格式（." + extension + "），请另存为 ." + extension + "x 后重试";
    if (extension.empty())
        return "无法识别文件类型（没有扩展名）";
    return "不支持的文件类型（." + extension + "）";
}

struct OpenedFile {
    UniqueFd fd;
    std::size_t size = 0;
};

// One descriptor of the canonical path, checked to be a regular file.
OpenedFile openLocalFile(const std::string& path)
{
    // An embedded NUL would cut the path short once c_str() is passed to the system, so such a
    // path is refused along with empty and relative ones.
    if (path.find('\0') != std::string::npos || path.empty() || path.front() != '/')
        throw ConversionFailure("只能转换本机上的文件");
    char resolved[PATH_MAX];
    // realpath resolves every symbolic link, so the path that gets opened is canonical. O_NOFOLLOW
    // then refuses a final component that has become a link since then. errno is read right after
    // the failed call, before anything can overwrite it.
    if (!realpath(path.c_str(), resolved)) {
        if (errno == ENOENT || errno == ENOTDIR)
            throw ConversionFailure("文件不存在");
        if (errno == EACCES)
            throw ConversionFailure("没有读取该文件的权限");
        throw ConversionFailure("无法访问该文件");
    }
    // Non-blocking, so that a FIFO put there cannot hold the open.
    UniqueFd fd(::open(resolved, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK));
    if (!fd.valid())
        throw ConversionFailure(errno == EACCES ? "没有读取该文件的权限" : "无法打开该文件");
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0)
        throw ConversionFailure("无法读取该文件");
    if (S_ISDIR(info.st_mode))
        throw ConversionFailure("这是一个文件夹，不是文件");
    // Only regular files pass. Sockets, devices and FIFOs fail here, after the non-blocking open
    // has already returned.
    if (!S_ISREG(info.st_mode))
        throw ConversionFailure("不是普通文件");
    return {std::move(fd), static_cast<std::size_t>(info.st_size)};
}

// Starts with a buffer of the size fstat reported and reads until end of file. When the buffer is
// full it grows by up to 64 KiB, but never past maxBytes + 1. Reaching that one extra byte is how
// a file that grew past the cap is caught.
std::string readCapped(const OpenedFile& file, std::size_t maxBytes)
{
    // The limit is shown in whole MiB, rounded down: a cap of 20971520 bytes shows 20.
    const std::string tooLarge = "文件过大（超过 " + std::to_string(maxBytes >> 20) + " MB）";
    if (file.size > maxBytes)
        throw ConversionFailure(tooLarge);
    std::string bytes(file.size, '\0');
    std::size_t filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            // The file may have grown since it was looked at.
            if (bytes.size() > maxBytes)
                break;
            // For a 100-byte file the first 100 bytes fill the buffer. It then grows to
            // min(maxBytes + 1, 65636), the next read returns 0, and the resize after the loop
            // cuts it back to 100.
            bytes.resize(std::min(maxBytes + 1, bytes.size() + 65536));
        }
        const ssize_t n = ::read(file.fd.get(), bytes.data() + filled, bytes.size() - filled);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw ConversionFailure("读取文件失败");
        if (n == 0)
            break;
        filled += static_cast<std::size_t>(n);
    }
    if (filled > maxBytes)
        throw ConversionFailure(tooLarge);
    bytes.resize(filled);
    return bytes;
}

std::string convertBytes(Reader reader, std::string_view bytes)
{
    switch (reader) {
    case Reader::text:
        return decodeTextFile(bytes);
    case Reader::docx:
        return convert::docxToMarkdown(bytes);
    case Reader::pptx:
        return convert::pptxToMarkdown(bytes);
    case Reader::xlsx:
        return convert::xlsxToMarkdown(bytes);
    case Reader::pdf:
        return convert::pdfToMarkdown(bytes);
    case Reader::image:
        return convert::imageToMarkdown(bytes);
    }
    // Reached only if reader holds a value outside the enumerators.
    throw ConversionFailure("不支持的文件类型");
}

MaterialConversion convertLocalFile(const std::string& path)
{
    std::string shownName = path;
    // Trailing slashes are dropped so that "/a/b/" is named "b". A lone "/" is kept.
    while (shownName.size() > 1 && shownName.back() == '/')
        shownName.pop_back();
    const std::string fileName = baseNameOf(shownName);
    std::optional<Format> format;
    // Whatever keeps an image from being read is a failed recognition.
    auto fail = [&](const std::string& reason) {
        // format is captured by reference, so the error code depends on how far the try got. Once
        // the extension maps to an image, even a missing file is reported as a failed recognition.
        const bool image = format && format->reader == Reader::image;
        MaterialConversion failure;
        failure.errorCode = image ? kOcrFailed : kConvertFailed;
        failure.errorMessage = "无法转换「" + fileName + "」：" + reason;
        return failure;
    };
    try {
        const std::string extension = lowerExtensionOf(fileName);
        format = formatOf(extension);
        // A folder or a missing file is told as such whatever its name.
        const OpenedFile file = openLocalFile(path);
        if (!format)
            throw ConversionFailure(unsupportedTypeReason(extension));
        const std::string bytes = readCapped(file, format->maxBytes);
        MaterialConversion converted;
        converted.markdown = convertBytes(format->reader, bytes);
        converted.fileType = format->fileType;
        converted.converted = true;
        return converted;
    } catch (const ConversionFailure& e) {
        return fail(e.what());
    } catch (const TextDecodingError& e) {
        // When isDeclaredText() is false the message gets the usual file-name prefix. Otherwise
        // the decoder's message replaces the whole text.
        if (!e.isDeclaredText())
            return fail(e.what());
        // The client shows it as it stands, behind the file's name.
        MaterialConversion failure = fail(e.what());
        failure.errorMessage = e.what();
        return failure;
    } catch (const std::bad_alloc&) {
        return fail("内存不足");
    } catch (const std::exception& e) {
        return fail(std::string("读取失败（") + e.what() + "）");
    }
}

class Converter final : public MaterialConverterModule {
public:
    // The handlers in convertLocalFile build strings themselves and can run out of memory too.
    // This outer catch answers with a fixed message that has no file name.
    MaterialConversion convert(const std::string& path) const override
    {
        try {
            return convertLocalFile(path);
        } catch (const std::bad_alloc&) {
            MaterialConversion failure;
            failure.errorCode = kConvertFailed;
            failure.errorMessage = "内存不足";
            return failure;
        }
    }
};

} // namespace

} // namespace cfcore

// The exported C entry point. It writes the module version through `version`, which must point to
// writable storage, and returns the one function-local Converter. C++ initializes that object
// once, even if several threads call in at the same time.
extern "C" __attribute__((visibility("default"))) cfcore::MaterialConverterModule* cf_core_convert_module(
    std::uint32_t* version)
{
    static cfcore::Converter converter;
    *version = cfcore::kMaterialConverterModuleVersion;
    return &converter;
}
