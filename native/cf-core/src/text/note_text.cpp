/*
 * Converts between UTF-8 bytes and Unicode code points, and trims Unicode white space from
 * code-point text. Decoding is strict: any malformed, truncated, overlong, surrogate or
 * out-of-range sequence makes the whole text decode to nothing, never to a partial result or a
 * replacement character. trimBlank works on a view and copies nothing, so the text it trims must
 * outlive the view it returns.
 */
#include "text/note_text.h"

namespace cfcore {

// The lead byte fixes both the sequence length and its payload bits, and each continuation byte
// shifts in six more bits. For example, 中 is E4 B8 AD: E4 gives length 3 and c = 4; B8 makes c =
// 0x138; AD makes c = 0x4E2D.
std::optional<std::u32string> decodeUtf8(std::string_view text)
{
    std::u32string out;
    // One code point never takes fewer than one byte, so the byte count bounds the output size.
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        int length = 0;
        char32_t c = 0;
        if (lead < 0x80) {
            length = 1;
            c = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            c = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            c = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            c = lead & 0x07;
        } else {
            // A stray continuation byte (10xxxxxx) or a lead byte from F8 to FF lands here.
            return std::nullopt;
        }
        // A sequence cut off by the end of the text.
        if (i + static_cast<std::size_t>(length) > text.size())
            return std::nullopt;
        for (int k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            if ((next & 0xC0) != 0x80)
                return std::nullopt;
            c = (c << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and values past the last code point.
        static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        // kSmallest is indexed by sequence length and holds the least value that length may
        // encode. C0 80 decodes to 0 with length 2, which is below 0x80, so it is refused as
        // overlong.
        if (c < kSmallest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            return std::nullopt;
        out.push_back(c);
        i += static_cast<std::size_t>(length);
    }
    return out;
}

std::string encodeUtf8(std::u32string_view text)
{
    std::string out;
    // Three bytes per code point covers text such as Chinese without regrowing the string.
    // Four-byte characters just grow it.
    out.reserve(text.size() * 3);
    for (const char32_t c : text) {
        // The branches pick the shortest form by value. For example, U+4E2D is at least 0x800 and
        // below 0x10000, so it takes the three-byte branch and gives E4 B8 AD.
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

bool isBlank(char32_t c)
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680
        || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F
        || c == 0x3000 || c == 0xFEFF;
}

// The returned view points into the caller's text. An all-blank text trims to an empty view.
std::u32string_view trimBlank(std::u32string_view text)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

} // namespace cfcore
