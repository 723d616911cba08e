#include "common/text_decoding.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <new>
#include <type_traits>

#include <iconv.h>
#include <uchardet/uchardet.h>

#include "cfcore/generated/user_texts.h"
#include "native/wire/wire_primitives.h"

namespace cfcore {

namespace {

// The detector names one of these only once the character statistics of
// its language agree, never for a few bytes of another script: such a
// verdict is taken, as long as the bytes decode under it.
constexpr std::string_view kMultiByteEncodings[] = {"GB18030", "BIG5", "EUC-TW", "EUC-JP", "SHIFT_JIS", "EUC-KR", "UHC"};

// A single-byte verdict (Latin, Cyrillic, Greek, Thai...) stands only on
// this many bytes outside ASCII. On fewer, the detector answers so for a
// few Chinese characters (any byte fits a single-byte encoding, so the
// text would be stored garbled) and picks among the Latin ones at random;
// from 24 such bytes of Chinese on, it named GB18030 or Big5 in every
// sample measured.
constexpr std::size_t kSingleByteEvidence = 32;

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

// The encoding uchardet tells, by the name iconv knows it by; empty when
// it tells none.
std::string detectedEncoding(std::string_view bytes)
{
    using Detector = std::unique_ptr<std::remove_pointer_t<uchardet_t>, decltype(&uchardet_delete)>;
    const Detector detector(uchardet_new(), &uchardet_delete);
    if (!detector)
        throw std::bad_alloc();
    if (uchardet_handle_data(detector.get(), bytes.data(), bytes.size()) != 0)
        return {};
    uchardet_data_end(detector.get());
    const char* name = uchardet_get_charset(detector.get());
    std::string encoding = name ? name : "";
    std::transform(encoding.begin(), encoding.end(), encoding.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
    // GB18030 covers both, byte for byte.
    if (encoding == "GB2312" || encoding == "GBK")
        encoding = "GB18030";
    return encoding;
}

bool isMultiByteEncoding(std::string_view encoding)
{
    return std::find(std::begin(kMultiByteEncodings), std::end(kMultiByteEncodings), encoding)
        != std::end(kMultiByteEncodings);
}

std::size_t nonAsciiBytes(std::string_view bytes)
{
    return static_cast<std::size_t>(
        std::count_if(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }));
}

// Told the same way wherever it comes from: resaving the file is what helps.
[[noreturn]] void refuseUndeterminedEncoding()
{
    throw TextDecodingError(user_texts::textEncodingUnknown, true);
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
    // Also every ASCII file, however short: nothing to guess.
    if (isUtf8(bytes))
        return std::string(bytes);
    const std::string encoding = detectedEncoding(bytes);
    if (encoding.empty())
        refuseUndeterminedEncoding();
    if (!isMultiByteEncoding(encoding) && nonAsciiBytes(bytes) < kSingleByteEvidence)
        refuseUndeterminedEncoding();
    if (!convertToUtf8(bytes, encoding.c_str(), text))
        refuseUndeterminedEncoding();
    return text;
}

} // namespace cfcore
