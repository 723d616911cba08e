#include "materials/convert/image_material.h"

#include <memory>
#include <mutex>

#include <leptonica/allheaders.h>
#include <omp.h>
#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>

#include "materials/convert/conversion_failure.h"
#include "materials/convert/markdown_writer.h"
#include "materials/convert/recognition_image.h"

namespace cfcore::convert {

namespace {

constexpr char kLanguages[] = "chi_sim+eng";
// A recognition that runs longer is given up: the pre-meeting form waits
// for it before it lets the user save or start.
constexpr std::int32_t kRecognitionDeadlineMs = 120'000;

void ignoreLeptonicaMessage(const char*) {}

struct PixDeleter {
    void operator()(Pix* pix) const { pixDestroy(&pix); }
};

// Decodes one UTF-8 code point at `at` (the text is valid UTF-8).
char32_t codePointAt(std::string_view text, std::size_t at, std::size_t& length)
{
    const auto c = static_cast<unsigned char>(text[at]);
    length = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : 4;
    if (at + length > text.size()) {
        length = 1;
        return c;
    }
    char32_t codePoint = length == 1 ? c : c & (0xFF >> (length + 1));
    for (std::size_t k = 1; k < length; ++k)
        codePoint = (codePoint << 6) | (static_cast<unsigned char>(text[at + k]) & 0x3F);
    return codePoint;
}

bool isChinese(char32_t codePoint)
{
    return (codePoint >= 0x2E80 && codePoint <= 0x9FFF) || (codePoint >= 0xF900 && codePoint <= 0xFAFF) ||
           (codePoint >= 0xFF00 && codePoint <= 0xFFEF) || (codePoint >= 0x20000 && codePoint <= 0x3FFFF);
}

} // namespace

std::string joinChineseSpacing(std::string_view text)
{
    std::string joined;
    joined.reserve(text.size());
    bool previousChinese = false;
    std::size_t pendingSpaces = 0;
    for (std::size_t at = 0; at < text.size();) {
        if (text[at] == ' ') {
            ++pendingSpaces;
            ++at;
            continue;
        }
        std::size_t length = 1;
        const char32_t codePoint = codePointAt(text, at, length);
        const bool chinese = isChinese(codePoint);
        if (!(previousChinese && chinese))
            joined.append(pendingSpaces, ' ');
        pendingSpaces = 0;
        joined.append(text.substr(at, length));
        previousChinese = chinese;
        at += length;
    }
    return joined;
}

std::string imageToMarkdown(std::string_view bytes)
{
    static std::once_flag quiet;
    std::call_once(quiet, [] {
        setMsgSeverity(L_SEVERITY_NONE);
        leptSetStderrHandler(ignoreLeptonicaMessage);
    });
    // Decoded smaller and turned grey before the recogniser is loaded, so
    // that the two never hold their memory at once.
    std::unique_ptr<Pix, PixDeleter> pix(recognitionImage(bytes));

    // Tesseract's OpenMP threads spin while they wait for each other: on a
    // busy machine they took a small image from a third of a second to more
    // than a minute. Its loops ask for their own thread counts, which
    // override omp_set_num_threads, so parallel regions are made inactive
    // altogether: one thread is steady.
    omp_set_num_threads(1);
    omp_set_max_active_levels(0);
    tesseract::TessBaseAPI ocr;
    ocr.SetVariable("debug_file", "/dev/null");
    if (ocr.Init(nullptr, kLanguages, tesseract::OEM_LSTM_ONLY) != 0)
        throw ConversionFailure("文字识别不可用（缺少简体中文或英文识别模型）");
    ocr.SetVariable("debug_file", "/dev/null");
    ocr.SetPageSegMode(tesseract::PSM_AUTO);
    ocr.SetImage(pix.get());
    // Screenshots carry no resolution; without one Tesseract guesses and
    // says so on stderr.
    if (pixGetXRes(pix.get()) <= 0)
        ocr.SetSourceResolution(96);
    tesseract::ETEXT_DESC monitor;
    monitor.set_deadline_msecs(kRecognitionDeadlineMs);
    if (ocr.Recognize(&monitor) != 0)
        throw ConversionFailure(monitor.deadline_exceeded() ? "图片文字识别超时" : "图片文字识别失败");
    if (monitor.deadline_exceeded())
        throw ConversionFailure("图片文字识别超时");
    std::unique_ptr<char[]> text(ocr.GetUTF8Text());
    ocr.End();
    if (!text)
        throw ConversionFailure("图片文字识别失败");
    MarkdownWriter writer;
    std::string paragraph;
    std::string_view all(text.get());
    std::size_t start = 0;
    // Tesseract ends a line with "\n" and a block with an empty line.
    while (start <= all.size()) {
        std::size_t end = all.find('\n', start);
        if (end == std::string_view::npos)
            end = all.size();
        const std::string line = trimmed(joinChineseSpacing(all.substr(start, end - start)));
        if (line.empty()) {
            writer.addBlock(paragraph);
            paragraph.clear();
        } else {
            if (!paragraph.empty())
                paragraph += '\n';
            paragraph += line;
        }
        start = end + 1;
    }
    writer.addBlock(paragraph);
    if (writer.empty())
        throw ConversionFailure("图片中没有识别到文字");
    return writer.take();
}

} // namespace cfcore::convert
