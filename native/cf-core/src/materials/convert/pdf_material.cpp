/*
 * Pulls the text of a PDF, page by page, into Markdown using Poppler's C++ interface. Each page's
 * UTF-8 text first has the Kangxi radical code points replaced through kKangxiIdeographs, and is
 * then tidied into lines and paragraphs. Every page with visible text gets a level-2 heading with
 * its 1-based number, followed by its text, in a MarkdownWriter. A document that yields no text at
 * all fails, since it is likely an image-only scan.
 */
#include "materials/convert/pdf_material.h"

#include <climits>
#include <iterator>
#include <memory>
#include <mutex>

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-page.h>

#include "materials/convert/conversion_failure.h"
#include "materials/convert/markdown_writer.h"

namespace cfcore::convert {

namespace {

void ignorePopplerMessage(const std::string&, void*) {}

// The ideographs that the Kangxi radicals U+2F00..U+2FD5 stand for. Fonts
// share one glyph between a radical and its ideograph, and PDF writers often
// map that glyph back to the radical: "一" comes out as "⼀".
constexpr char16_t kKangxiIdeographs[] = {
    0x4E00, 0x4E28, 0x4E36, 0x4E3F, 0x4E59, 0x4E85, 0x4E8C, 0x4EA0, 0x4EBA, 0x513F,
    0x5165, 0x516B, 0x5182, 0x5196, 0x51AB, 0x51E0, 0x51F5, 0x5200, 0x529B, 0x52F9,
    0x5315, 0x531A, 0x5338, 0x5341, 0x535C, 0x5369, 0x5382, 0x53B6, 0x53C8, 0x53E3,
    0x56D7, 0x571F, 0x58EB, 0x5902, 0x590A, 0x5915, 0x5927, 0x5973, 0x5B50, 0x5B80,
    0x5BF8, 0x5C0F, 0x5C22, 0x5C38, 0x5C6E, 0x5C71, 0x5DDB, 0x5DE5, 0x5DF1, 0x5DFE,
    0x5E72, 0x5E7A, 0x5E7F, 0x5EF4, 0x5EFE, 0x5F0B, 0x5F13, 0x5F50, 0x5F61, 0x5F73,
    0x5FC3, 0x6208, 0x6236, 0x624B, 0x652F, 0x6534, 0x6587, 0x6597, 0x65A4, 0x65B9,
    0x65E0, 0x65E5, 0x66F0, 0x6708, 0x6728, 0x6B20, 0x6B62, 0x6B79, 0x6BB3, 0x6BCB,
    0x6BD4, 0x6BDB, 0x6C0F, 0x6C14, 0x6C34, 0x706B, 0x722A, 0x7236, 0x723B, 0x723F,
    0x7247, 0x7259, 0x725B, 0x72AC, 0x7384, 0x7389, 0x74DC, 0x74E6, 0x7518, 0x751F,
    0x7528, 0x7530, 0x758B, 0x7592, 0x7676, 0x767D, 0x76AE, 0x76BF, 0x76EE, 0x77DB,
    0x77E2, 0x77F3, 0x793A, 0x79B8, 0x79BE, 0x7A74, 0x7ACB, 0x7AF9, 0x7C73, 0x7CF8,
    0x7F36, 0x7F51, 0x7F8A, 0x7FBD, 0x8001, 0x800C, 0x8012, 0x8033, 0x807F, 0x8089,
    0x81E3, 0x81EA, 0x81F3, 0x81FC, 0x820C, 0x821B, 0x821F, 0x826E, 0x8272, 0x8278,
    0x864D, 0x866B, 0x8840, 0x884C, 0x8863, 0x897E, 0x898B, 0x89D2, 0x8A00, 0x8C37,
    0x8C46, 0x8C55, 0x8C78, 0x8C9D, 0x8D64, 0x8D70, 0x8DB3, 0x8EAB, 0x8ECA, 0x8F9B,
    0x8FB0, 0x8FB5, 0x9091, 0x9149, 0x91C6, 0x91CC, 0x91D1, 0x9577, 0x9580, 0x961C,
    0x96B6, 0x96B9, 0x96E8, 0x9751, 0x975E, 0x9762, 0x9769, 0x97CB, 0x97ED, 0x97F3,
    0x9801, 0x98A8, 0x98DB, 0x98DF, 0x9996, 0x9999, 0x99AC, 0x9AA8, 0x9AD8, 0x9ADF,
    0x9B25, 0x9B2F, 0x9B32, 0x9B3C, 0x9B5A, 0x9CE5, 0x9E75, 0x9E7F, 0x9EA5, 0x9EBB,
    0x9EC3, 0x9ECD, 0x9ED1, 0x9EF9, 0x9EFD, 0x9F0E, 0x9F13, 0x9F20, 0x9F3B, 0x9F4A,
    0x9F52, 0x9F8D, 0x9F9C, 0x9FA0,
};

std::string withUnifiedIdeographs(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); ++at) {
        const auto lead = static_cast<unsigned char>(text[at]);
        // Radicals from U+2F00 upward are written in UTF-8 as three bytes beginning with 0xE2. At
        // least two bytes must follow before the sequence is decoded.
        if (lead == 0xE2 && at + 2 < text.size()) {
            const auto second = static_cast<unsigned char>(text[at + 1]);
            const auto third = static_cast<unsigned char>(text[at + 2]);
            // For the bytes E2 BC 80: (0x2 << 12) | (0x3C << 6) | 0 = 0x2F00, which is table index
            // 0. Both follow bytes must be continuation bytes, and the code point must fall within
            // the table's length.
            const char32_t codePoint = ((lead & 0x0Fu) << 12) | ((second & 0x3Fu) << 6) | (third & 0x3Fu);
            if ((second & 0xC0) == 0x80 && (third & 0xC0) == 0x80 && codePoint >= 0x2F00 &&
                codePoint < 0x2F00 + std::size(kKangxiIdeographs)) {
                const char16_t ideograph = kKangxiIdeographs[codePoint - 0x2F00];
                // The replacement is written back as a three-byte UTF-8 sequence, and `at` skips
                // the two bytes already used.
                result += static_cast<char>(0xE0 | (ideograph >> 12));
                result += static_cast<char>(0x80 | ((ideograph >> 6) & 0x3F));
                result += static_cast<char>(0x80 | (ideograph & 0x3F));
                at += 2;
                continue;
            }
        }
        // Every other byte is copied unchanged, so text that is not a radical, or not valid UTF-8,
        // passes through as is.
        result += text[at];
    }
    return result;
}

// Lines without trailing white space, runs of empty lines as one.
std::string tidyPageText(std::string_view text)
{
    std::string tidy;
    tidy.reserve(text.size());
    bool pendingBreak = false;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        // Trailing CR, space, tab and form feed are removed, and form feeds also at the start. For
        // "a  \n\n\nb\f" the result is "a\n\nb".
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\f' || line.back() == '\t'))
            line.remove_suffix(1);
        while (!line.empty() && line.front() == '\f')
            line.remove_prefix(1);
        if (line.empty()) {
            // Empty lines before the first text set nothing, so leading blank lines vanish. Any
            // run of empty lines after text becomes a single blank line.
            pendingBreak = !tidy.empty();
        } else {
            if (!tidy.empty())
                tidy += pendingBreak ? "\n\n" : "\n";
            tidy += line;
            pendingBreak = false;
        }
        start = end + 1;
    }
    return tidy;
}

} // namespace

std::string pdfToMarkdown(std::string_view bytes)
{
    static std::once_flag quiet;
    // Poppler's debug and error output is silenced once per process, and call_once makes the first
    // call thread-safe.
    std::call_once(quiet, [] { poppler::set_debug_error_function(ignorePopplerMessage, nullptr); });
    // The PDF marker must appear within the first 1024 bytes. The size is limited to INT_MAX
    // because load_from_raw_data takes the length as an int.
    if (bytes.substr(0, 1024).find("%PDF-") == std::string_view::npos || bytes.size() > static_cast<std::size_t>(INT_MAX))
        throw ConversionFailure("文件不是有效的 PDF");
    std::unique_ptr<poppler::document> document(
        poppler::document::load_from_raw_data(bytes.data(), static_cast<int>(bytes.size())));
    if (!document)
        throw ConversionFailure("文件已损坏或不是有效的 PDF");
    if (document->is_locked())
        throw ConversionFailure("PDF 受密码保护，无法读取");
    MarkdownWriter writer;
    const int pages = document->pages();
    for (int index = 0; index < pages; ++index) {
        // A page that cannot be created is skipped. Headings use index + 1, so the page numbers
        // stay true even when pages before were skipped.
        std::unique_ptr<poppler::page> page(document->create_page(index));
        if (!page)
            continue;
        const poppler::byte_array utf8 = page->text().to_utf8();
        const std::string text = tidyPageText(withUnifiedIdeographs(std::string_view(utf8.data(), utf8.size())));
        // A page holding only white space gets no heading. If every page is like that the writer
        // stays empty and the failure below is thrown.
        if (trimmed(text).empty())
            continue;
        writer.addHeading(2, "第 " + std::to_string(index + 1) + " 页");
        writer.addBlock(text);
    }
    if (writer.empty())
        throw ConversionFailure("PDF 中没有可提取的文字（可能是扫描件）");
    return writer.take();
}

} // namespace cfcore::convert
