// The peak memory of one material conversion for inputs made to cost the
// most: a 7000 × 7000 image of text as PNG (grey and colour) and JPEG, a
// presentation of 20,000 text-heavy slides, a spreadsheet filled to its
// cell limit and a Word document of just under the text a material holds.
// Each conversion runs in a child process of its own, whose peak resident
// size is what it took; one conversion must stay under 200 MB. The
// fixtures are made in a child too, so that none of them is counted.

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include "common/core_error.h"
#include "materials/material_conversion.h"
#include "support/backup_fixtures.h"
#include "support/material_fixtures.h"

namespace {

// When fork or wait4 fails, every field keeps its default; a child ended by a signal leaves
// exitCode at -1 but still fills the other two.
struct ChildRun {
    int exitCode = -1;
    double peakMegabytes = 0;
    double seconds = 0;
};

template <typename Job>
ChildRun inChild(Job job)
{
    const auto started = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    // _exit ends the child with the job's result and skips atexit handlers, static destructors and
    // stdio flushing, so the child cannot tear down or flush the parent's state; only the low 8
    // bits of the result reach the parent.
    if (pid == 0)
        ::_exit(job());
    ChildRun run;
    int status = 0;
    rusage usage{};
    // wait4 reaps exactly this child and fills usage with that child's own resource figures.
    if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid)
        return run;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // ru_maxrss is read as kilobytes, as Linux reports it, so 204,800 gives 200 MB.
    run.peakMegabytes = static_cast<double>(usage.ru_maxrss) / 1024.0;
    // The time covers the fork, the job and the wait.
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return run;
}

// 0: converted, 1: refused with a reason, 2: anything else.
int convertOnce(const std::string& path)
{
    try {
        const cfcore::ConvertedMaterial material = cfcore::convertMaterialFile(path);
        // An empty Markdown result counts as a failure, not as a success.
        return material.markdown.empty() ? 2 : 0;
    } catch (const cfcore::CoreError&) {
        return 1;
    } catch (...) {
        return 2;
    }
}

void drawTextPage(const std::string& path, QImage::Format format)
{
    // The decoded pixels alone take 49,000,000 bytes in Grayscale8 and 196,000,000 in RGB32.
    QImage image(7000, 7000, format);
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font("Noto Sans CJK SC");
    font.setPixelSize(120);
    painter.setFont(font);
    painter.setPen(QColor(20, 40, 120));
    for (int line = 0; line < 20; ++line)
        painter.drawText(300, 400 + line * 320, QStringLiteral("第%1项：预算评审会议纪要 Budget 2026").arg(line + 1));
    painter.end();
    // QImage picks the file format from the suffix, so the same call writes either PNG or JPEG.
    image.save(QString::fromStdString(path));
}

struct Fixtures {
    // Declared first, so folder is built before the paths below that are initialised from it.
    cfcore::test::TempFolder folder;
    std::string greyPng = folder / "grey.png";
    std::string colourPng = folder / "colour.png";
    std::string jpeg = folder / "photo.jpg";
    std::string slides = folder / "slides.pptx";
    std::string sheet = folder / "sheet.xlsx";
    std::string document = folder / "document.docx";
};

const Fixtures& fixtures()
{
    // Built once, on first use, and never freed, so the folder and paths outlast every benchmark;
    // the paths are fixed in the parent before the fork, while the child writes the files, which
    // keeps Qt and the large buffers out of the parent's memory.
    static const Fixtures* made = [] {
        auto* f = new Fixtures;
        inChild([f] {
            int argc = 1;
            char name[] = "material_memory_bench";
            char* argv[] = {name, nullptr};
            // Drawing needs fonts, not a display.
            ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
            QGuiApplication app(argc, argv);
            drawTextPage(f->greyPng, QImage::Format_Grayscale8);
            drawTextPage(f->colourPng, QImage::Format_RGB32);
            drawTextPage(f->jpeg, QImage::Format_RGB32);
            std::vector<std::string> slideShapes;
            const std::vector<std::string> paragraphs(30, std::string(40, 'x')
                                                              + "季度预算评审与后续行动安排，请各部门按时提交材料。");
            // 20,000 entries, each one pptxShape built from the same 30 paragraphs of 40 Latin
            // letters followed by a Chinese sentence.
            for (int i = 0; i < 20'000; ++i)
                slideShapes.push_back(cfcore::test::pptxShape("body", paragraphs));
            cfcore::test::writePptx(f->slides, slideShapes);
            std::string rows;
            // 20,000 rows of 25 inline-string cells, 500,000 in all; each cell's text differs
            // because c stays below 100, e.g. row 3, column 7 gives 单元格307.
            for (int r = 1; r <= 20'000; ++r) {
                rows += "<row>";
                for (int c = 0; c < 25; ++c)
                    rows += "<c t=\"inlineStr\"><is><t>单元格" + std::to_string(r * 100 + c) + "</t></is></c>";
                rows += "</row>";
            }
            cfcore::test::writeXlsx(f->sheet, {{"数据", rows}}, {});
            // Just under the text a material may hold, in varied ideographs.
            std::string body;
            std::uint32_t seed = 11;
            // Stops once the body, markup included, reaches 19 MiB (19,922,944 bytes), so the last
            // paragraph added carries it just past that size.
            while (body.size() < (19u << 20)) {
                std::string paragraph;
                for (int i = 0; i < 300; ++i) {
                    seed = seed * 1664525u + 1013904223u;
                    const char32_t codePoint = 0x4E00 + (seed >> 8) % 3000;
                    paragraph += static_cast<char>(0xE0 | (codePoint >> 12));
                    paragraph += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
                    paragraph += static_cast<char>(0x80 | (codePoint & 0x3F));
                }
                body += cfcore::test::docxParagraph(paragraph);
            }
            cfcore::test::writeDocx(f->document, body);
            return 0;
        });
        return f;
    }();
    return *made;
}

void measure(benchmark::State& state, const std::string& path)
{
    ChildRun run;
    // With Iterations(1) the loop runs once, so run holds the single conversion's child.
    for (auto _ : state)
        run = inChild([&path] { return convertOnce(path); });
    // A child that returns at once, measured the same way, gives the baseline that peak_MB is read
    // against.
    const ChildRun idle = inChild([] { return 0; });
    state.counters["peak_MB"] = run.peakMegabytes;
    state.counters["idle_MB"] = idle.peakMegabytes;
    state.counters["seconds"] = run.seconds;
    state.counters["refused"] = run.exitCode == 1 ? 1 : 0;
    // A refusal with a reason is a valid result and only sets refused; exit 2 or -1 (failure,
    // crash, signal or failed fork) marks the run as an error.
    if (run.exitCode != 0 && run.exitCode != 1)
        state.SkipWithError("the conversion failed unexpectedly");
}

void BM_OcrGreyPng7000(benchmark::State& state)
{
    measure(state, fixtures().greyPng);
}
BENCHMARK(BM_OcrGreyPng7000)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_OcrColourPng7000(benchmark::State& state)
{
    measure(state, fixtures().colourPng);
}
BENCHMARK(BM_OcrColourPng7000)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_OcrJpeg7000(benchmark::State& state)
{
    measure(state, fixtures().jpeg);
}
BENCHMARK(BM_OcrJpeg7000)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_Pptx20000Slides(benchmark::State& state)
{
    measure(state, fixtures().slides);
}
BENCHMARK(BM_Pptx20000Slides)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_XlsxHalfAMillionCells(benchmark::State& state)
{
    measure(state, fixtures().sheet);
}
BENCHMARK(BM_XlsxHalfAMillionCells)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_DocxAtTheTextLimit(benchmark::State& state)
{
    measure(state, fixtures().document);
}
BENCHMARK(BM_DocxAtTheTextLimit)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
