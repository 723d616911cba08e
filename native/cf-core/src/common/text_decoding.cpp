#include "common/text_decoding.h"

#include <cerrno>

#include <iconv.h>

#include "native/wire/wire_primitives.h"

namespace cfcore {

namespace {

bool isUtf8(std::string_view bytes)
{
    return cfwire::isValidUtf8(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

// Strict: no truncated sequence, no invalid input; false when the bytes are
// not in `encoding`.
bool convertToUtf8(std::string_view bytes, const char* encoding, std::string& out)
{
    iconv_t cd = iconv_open("UTF-8", encoding);
    if (cd == reinterpret_cast<iconv_t>(-1))
        throw TextDecodingError(std::string("系统不支持 ") + encoding + " 编码");
    // iconv only reads its input, whatever its signature says; a copy of a
    // file of tens of megabytes would double what decoding it takes.
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    std::string result;
    char buffer[16384];
    bool ok = true;
    while (inLeft > 0) {
        char* outPtr = buffer;
        std::size_t outLeft = sizeof buffer;
        const std::size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        result.append(buffer, static_cast<std::size_t>(outPtr - buffer));
        if (rc == static_cast<std::size_t>(-1) && errno != E2BIG) {
            ok = false;
            break;
        }
    }
    iconv_close(cd);
    // What a converter gives is checked as well: nothing else reaches the
    // database unchecked.
    if (ok && isUtf8(result)) {
        out = std::move(result);
        return true;
    }
    return false;
}

} // namespace

std::string decodeTextFile(std::string_view bytes)
{
    if (bytes.starts_with("\xEF\xBB\xBF"))
        bytes.remove_prefix(3);
    std::string text;
    if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) {
        if (!convertToUtf8(bytes, "UTF-16", text))
            throw TextDecodingError("UTF-16 文本已损坏");
        if (text.starts_with("\xEF\xBB\xBF"))
            text.erase(0, 3);
        return text;
    }
    // Text never holds NUL bytes; a binary file renamed to .txt does.
    if (bytes.find('\0') != std::string_view::npos)
        throw TextDecodingError("文件内容不是文本");
    if (isUtf8(bytes))
        return std::string(bytes);
    if (convertToUtf8(bytes, "GB18030", text))
        return text;
    throw TextDecodingError("文本编码无法识别（仅支持 UTF-8、UTF-16 和 GB18030）");
}

} // namespace cfcore
