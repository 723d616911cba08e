/*
 * Decodes the bytes of a text file to UTF-8, trying encodings in a fixed order. decodeTextMaterial
 * first drops a UTF-8 byte order mark. A UTF-16 byte order mark then sends the bytes through
 * iconv. Otherwise, bytes with a NUL are rejected, valid UTF-8 is kept as it is, and GB18030 is
 * tried last. isValidUtf8 is the strict validator used for the UTF-8 choice, and convertToUtf8
 * wraps iconv.
 */
#include "materials/convert/text_material.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include <iconv.h>

#include "materials/convert/conversion_failure.h"

namespace cfcore::convert {

namespace {

bool startsWith(std::string_view bytes, std::string_view prefix)
{
    return bytes.substr(0, prefix.size()) == prefix;
}

// Strict: no truncated sequence, no invalid input; answers nothing when the
// bytes are not in `encoding`.
bool convertToUtf8(std::string_view bytes, const char* encoding, std::string& out)
{
    iconv_t cd = iconv_open("UTF-8", encoding);
    // An encoding the system's iconv cannot open fails the whole conversion instead of falling
    // through to another guess.
    if (cd == reinterpret_cast<iconv_t>(-1))
        throw ConversionFailure(std::string("系统不支持 ") + encoding + " 编码");
    // iconv takes a non-const input pointer, so the bytes are copied into a buffer it may advance
    // through.
    std::vector<char> input(bytes.begin(), bytes.end());
    char* in = input.data();
    std::size_t inLeft = input.size();
    std::string result;
    char buffer[16384];
    bool ok = true;
    while (inLeft > 0) {
        char* outPtr = buffer;
        std::size_t outLeft = sizeof buffer;
        const std::size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        result.append(buffer, static_cast<std::size_t>(outPtr - buffer));
        // E2BIG only means the output buffer filled; it is emptied and the loop goes on. Any other
        // error, such as an invalid or truncated sequence, ends with no result.
        if (rc == static_cast<std::size_t>(-1) && errno != E2BIG) {
            ok = false;
            break;
        }
    }
    iconv_close(cd);
    // On failure out is left untouched, so the caller can try another encoding with the same
    // string.
    if (ok)
        out = std::move(result);
    return ok;
}

} // namespace

bool isValidUtf8(std::string_view bytes)
{
    std::size_t i = 0;
    const std::size_t n = bytes.size();
    while (i < n) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t length;
        std::uint32_t codePoint;
        // The lead byte fixes the sequence length and supplies the top bits; a lone continuation
        // byte or a byte from 0xF8 up is rejected.
        if ((c & 0xE0) == 0xC0) {
            length = 2;
            codePoint = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            length = 3;
            codePoint = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            length = 4;
            codePoint = c & 0x07;
        } else {
            return false;
        }
        if (i + length > n)
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            codePoint = (codePoint << 6) | (next & 0x3F);
        }
        // Rejects overlong forms, code points past U+10FFFF and surrogates: C0 80 gives 0, below
        // 0x80 for length 2; ED A0 80 gives 0xD800.
        static constexpr std::uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (codePoint < kSmallest[length] || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

std::string decodeTextMaterial(std::string_view bytes)
{
    if (startsWith(bytes, "\xEF\xBB\xBF"))
        bytes.remove_prefix(3);
    std::string text;
    // UTF-16 is handled before the NUL check because its text is full of zero bytes.
    if (startsWith(bytes, "\xFF\xFE") || startsWith(bytes, "\xFE\xFF")) {
        if (!convertToUtf8(bytes, "UTF-16", text))
            throw ConversionFailure("UTF-16 文本已损坏");
        // In case the converter passed the byte order mark through as U+FEFF, it is removed from
        // the output.
        if (startsWith(text, "\xEF\xBB\xBF"))
            text.erase(0, 3);
        return text;
    }
    // Text never holds NUL bytes; a binary file renamed to .txt does.
    if (bytes.find('\0') != std::string_view::npos)
        throw ConversionFailure("文件内容不是文本");
    if (isValidUtf8(bytes))
        return std::string(bytes);
    // GB18030 is only a fallback, tried when the bytes are not valid UTF-8.
    if (convertToUtf8(bytes, "GB18030", text))
        return text;
    throw ConversionFailure("文本编码无法识别（仅支持 UTF-8、UTF-16 和 GB18030）");
}

} // namespace cfcore::convert
