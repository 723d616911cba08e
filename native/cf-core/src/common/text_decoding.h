#pragma once

// Text files the user hands the core (reference materials, the transcript
// beside an imported file) come in whatever encoding their editor chose;
// the core stores only UTF-8.

#include <stdexcept>
#include <string>
#include <string_view>

namespace cfcore {

// Why bytes are not text the core can read, in words for the user.
class TextDecodingError final : public std::runtime_error {
public:
    explicit TextDecodingError(const std::string& reason, bool declaredText = false)
        : std::runtime_error(reason)
        , m_declaredText(declaredText)
    {
    }

    // The reason is one of the texts both sides declare, so the client may
    // show it as it stands: a bare reason, without the file's name.
    bool isDeclaredText() const { return m_declaredText; }

private:
    bool m_declaredText;
};

// The text of a file as valid UTF-8: UTF-8 as it is (without a byte order
// mark), UTF-16 with a byte order mark, or else the encoding uchardet
// tells (GB2312 and GBK read as GB18030, which covers them). Throws
// TextDecodingError for binary data and for text whose encoding cannot be
// told with confidence: no answer, an answer the bytes do not fit, or a
// single-byte answer on too few bytes outside ASCII (what the detector
// says of a few Chinese characters). Never answers anything that is not
// valid UTF-8.
std::string decodeTextFile(std::string_view bytes);

} // namespace cfcore
