// Material files turned into Markdown as the pre-meeting form asks: a long
// PDF, a Word document of about a megabyte and a screenshot of Chinese
// text, read from disk each time.
#include <cstdint>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include "materials/material_conversion.h"
#include "support/backup_fixtures.h"
#include "support/drawn_material_fixtures.h"
#include "support/material_fixtures.h"

namespace {

// Varied text so that the file is about as large packed as real prose.
std::string pseudoChineseText(std::uint32_t& seed, int characters)
{
    std::string text;
    for (int i = 0; i < characters; ++i) {
        // A linear congruential step that wraps modulo 2^32; seed is passed by reference, so
        // successive calls continue one sequence and the lines do not repeat.
        seed = seed * 1664525u + 1013904223u;
        // The high bits pick one of 3,000 ideographs from U+4E00, so every code point lies between
        // U+4E00 and U+59B7 and needs the three-byte UTF-8 form.
        const char32_t codePoint = 0x4E00 + (seed >> 8) % 3000;
        // Three-byte UTF-8 built by hand: U+4E00 gives 0xE4, 0xB8, 0x80.
        text += static_cast<char>(0xE0 | (codePoint >> 12));
        text += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (codePoint & 0x3F));
        // A full-width comma after every 17th ideograph: 30 ideographs get one, 120 get seven.
        if (i % 17 == 16)
            text += "，";
    }
    return text + "。";
}

double fileSize(const std::string& path)
{
    struct stat info {};
    ::stat(path.c_str(), &info);
    return static_cast<double>(info.st_size);
}

void convertRepeatedly(benchmark::State& state, const std::string& path)
{
    // Keeps the size from the last iteration only; it is reported once, not summed.
    std::size_t markdownBytes = 0;
    for (auto _ : state) {
        const cfcore::ConvertedMaterial material = cfcore::convertMaterialFile(path);
        markdownBytes = material.markdown.size();
        benchmark::DoNotOptimize(material.markdown.data());
    }
    // Set after the loop, so the stat call stays out of the timing.
    state.counters["file_bytes"] = fileSize(path);
    state.counters["markdown_bytes"] = static_cast<double>(markdownBytes);
}

void BM_Pdf50Pages(benchmark::State& state)
{
    // The folder lives until this function returns, after every iteration, so the file stays on
    // disk for each conversion.
    cfcore::test::TempFolder folder;
    std::uint32_t seed = 7;
    std::vector<std::string> pages;
    // 50 pages of 40 lines; each line is 30 ideographs, one comma and a full stop (96 bytes), then
    // a Latin marker such as " Q7".
    for (int page = 0; page < 50; ++page) {
        std::string text;
        for (int line = 0; line < 40; ++line)
            text += pseudoChineseText(seed, 30) + " Q" + std::to_string(line) + "\n";
        pages.push_back(text);
    }
    const std::string path = folder / "report.pdf";
    cfcore::test::writePdf(path, pages);
    convertRepeatedly(state, path);
}
BENCHMARK(BM_Pdf50Pages)->Unit(benchmark::kMillisecond);

void BM_Docx1Megabyte(benchmark::State& state)
{
    cfcore::test::TempFolder folder;
    std::uint32_t seed = 11;
    std::string body;
    // Each of the 660 sections holds a Heading2 title, six 120-ideograph paragraphs, one list item
    // at level 0 and a one-row, two-cell table, so headings, lists and tables all reach the
    // converter.
    for (int section = 0; section < 660; ++section) {
        body += cfcore::test::docxParagraph("第 " + std::to_string(section + 1) + " 节",
                                            R"(<w:pStyle w:val="Heading2"/>)");
        for (int paragraph = 0; paragraph < 6; ++paragraph)
            body += cfcore::test::docxParagraph(pseudoChineseText(seed, 120));
        body += cfcore::test::docxParagraph(pseudoChineseText(seed, 20),
                                            R"(<w:numPr><w:ilvl w:val="0"/><w:numId w:val="1"/></w:numPr>)");
        body += "<w:tbl><w:tr><w:tc>" + cfcore::test::docxParagraph(pseudoChineseText(seed, 8)) + "</w:tc><w:tc>" +
                cfcore::test::docxParagraph(pseudoChineseText(seed, 8)) + "</w:tc></w:tr></w:tbl>";
    }
    const std::string path = folder / "minutes.docx";
    cfcore::test::writeDocx(path, body);
    convertRepeatedly(state, path);
}
BENCHMARK(BM_Docx1Megabyte)->Unit(benchmark::kMillisecond);

void BM_ScreenshotOcr(benchmark::State& state)
{
    cfcore::test::TempFolder folder;
    std::string text;
    for (int line = 0; line < 12; ++line)
        text += "第" + std::to_string(line + 1) + "项：预算评审会议纪要与后续行动安排 Q" + std::to_string(line) + "\n";
    const std::string path = folder / "screenshot.png";
    cfcore::test::writeTextImage(path, text, 24);
    convertRepeatedly(state, path);
}
BENCHMARK(BM_ScreenshotOcr)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Fonts for the PDF that is drawn.
    QGuiApplication app(argc, argv);
    // Runs after QGuiApplication, which removes the Qt options it recognises from argv, so the
    // benchmark library parses only what is left.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
