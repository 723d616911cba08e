#include "common/flat_json.h"

#include <cstdint>

namespace cfcore {

namespace {

class Reader final {
public:
    // m_text is a reference, so the string passed in must outlive the Reader; parseFlatJsonObject
    // keeps both as locals of one call.
    explicit Reader(const std::string& text) : m_text(text) {}

    // Only JSON's four whitespace characters count; anything else, such as a form feed, stops the
    // skip.
    void skipSpace()
    {
        while (m_at < m_text.size()
               && (m_text[m_at] == ' ' || m_text[m_at] == '\t' || m_text[m_at] == '\n' || m_text[m_at] == '\r'))
            ++m_at;
    }

    // The whitespace stays consumed even when the character does not match, so the next read
    // starts at the same non-space character.
    bool take(char c)
    {
        skipSpace();
        if (m_at < m_text.size() && m_text[m_at] == c) {
            ++m_at;
            return true;
        }
        return false;
    }

    bool atEnd()
    {
        skipSpace();
        return m_at == m_text.size();
    }

    // Gives nullopt on a missing opening quote, a raw control character, a bad escape, or text
    // that ends before the closing quote. Bytes from 0x20 up, non-ASCII ones included, are copied
    // unchanged.
    std::optional<std::string> string()
    {
        if (!take('"'))
            return std::nullopt;
        std::string out;
        while (m_at < m_text.size()) {
            const char c = m_text[m_at++];
            if (c == '"')
                return out;
            // JSON forbids raw control characters in a string, so a literal newline inside quotes
            // fails the parse.
            if (static_cast<unsigned char>(c) < 0x20)
                return std::nullopt;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (!escape(out))
                return std::nullopt;
        }
        // Reached only when the text ends inside the string.
        return std::nullopt;
    }

private:
    bool escape(std::string& out)
    {
        if (m_at >= m_text.size())
            return false;
        const char c = m_text[m_at++];
        switch (c) {
        case '"':
        case '\\':
        case '/':
            out += c;
            return true;
        case 'b':
            out += '\b';
            return true;
        case 'f':
            out += '\f';
            return true;
        case 'n':
            out += '\n';
            return true;
        case 'r':
            out += '\r';
            return true;
        case 't':
            out += '\t';
            return true;
        case 'u':
            return unicodeEscape(out);
        default:
            return false;
        }
    }

    // Reads exactly four hex digits of either case, so "00e9" gives 0xE9. With fewer than four
    // characters left it fails before reading; on a non-hex digit the cursor has already moved,
    // but the whole parse then fails.
    std::optional<std::uint32_t> hex4()
    {
        if (m_text.size() - m_at < 4)
            return std::nullopt;
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = m_text[m_at++];
            value <<= 4;
            if (c >= '0' && c <= '9')
                value |= static_cast<std::uint32_t>(c - '0');
            else if (c >= 'a' && c <= 'f')
                value |= static_cast<std::uint32_t>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                value |= static_cast<std::uint32_t>(c - 'A' + 10);
            else
                return std::nullopt;
        }
        return value;
    }

    bool unicodeEscape(std::string& out)
    {
        std::optional<std::uint32_t> unit = hex4();
        if (!unit)
            return false;
        std::uint32_t codePoint = *unit;
        if (codePoint >= 0xD800 && codePoint <= 0xDBFF) {
            if (m_text.compare(m_at, 2, "\\u") != 0)
                return false;
            m_at += 2;
            const std::optional<std::uint32_t> low = hex4();
            if (!low || *low < 0xDC00 || *low > 0xDFFF)
                return false;
            codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (*low - 0xDC00);
        } else if (codePoint >= 0xDC00 && codePoint <= 0xDFFF) {
            return false;
        }
        appendUtf8(out, codePoint);
        return true;
    }

    // Encodes in one to four bytes by range. For 0xE9: 0xC0 | (0xE9 >> 6) is 0xC3, and 0x80 |
    // (0xE9 & 0x3F) is 0xA9. Inputs reach at most 0x10FFFF, the largest value a surrogate pair
    // yields.
    static void appendUtf8(std::string& out, std::uint32_t c)
    {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }

    const std::string& m_text;
    std::size_t m_at = 0;
};

} // namespace

std::optional<std::map<std::string, std::string>> parseFlatJsonObject(const std::string& text)
{
    Reader reader(text);
    if (!reader.take('{'))
        return std::nullopt;
    std::map<std::string, std::string> object;
    // An empty object "{}" is accepted; otherwise at least one member must follow.
    if (!reader.take('}')) {
        do {
            std::optional<std::string> key = reader.string();
            if (!key || !reader.take(':'))
                return std::nullopt;
            reader.skipSpace();
            std::optional<std::string> value = reader.string();
            if (!value)
                return std::nullopt;
            // With a repeated key, the later value replaces the earlier one.
            object[*key] = *value;
        } while (reader.take(','));
        if (!reader.take('}'))
            return std::nullopt;
    }
    // Any non-whitespace after the closing brace, as in "{} x", rejects the whole text.
    if (!reader.atEnd())
        return std::nullopt;
    return object;
}

} // namespace cfcore
