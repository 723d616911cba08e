// Both writers on a long Chinese meeting note: about 200 KB of Markdown
// using about 3,000 distinct characters. Run one benchmark per process
// (--benchmark_filter) to read its peak memory from peak_rss_mb.
#include <cstdint>
#include <set>

#include <sys/resource.h>

#include <benchmark/benchmark.h>

#include <QString>

#include "docx_generator.h"
#include "markdown_conversion.h"
#include "pdf_generator.h"

namespace {

// Builds the same note on every run from a linear congruential generator seeded with 2024, so
// timings compare across runs.
QString longChineseNote()
{
    constexpr int kDistinct = 3000;
    constexpr qsizetype kTargetBytes = 200 * 1024;
    std::uint32_t state = 2024;
    // Each character is one of kDistinct ideographs spaced 6 code points apart from U+4E00. An
    // index from 0 to 2999 gives U+4E00 up to U+4E00 + 17,994 = U+944A.
    const auto nextCharacter = [&state] {
        state = state * 1103515245u + 12345u;
        return QChar(static_cast<char16_t>(0x4E00 + ((state >> 8) % kDistinct) * 6));
    };
    const auto sentence = [&](int length) {
        QString text;
        for (int i = 0; i < length; ++i) {
            text += nextCharacter();
            // Inserts a comma after every 13th character; for example, a 30-character sentence
            // gets commas after the 13th and 26th.
            if (i % 13 == 12)
                text += u'，';
        }
        return text + u'。';
    };
    QString note = QStringLiteral("# Confera 会议纪要\n\n");
    // Keeps going while the section is unfinished or the note is under the target size. It
    // therefore stops only at a multiple of 8, after a whole section including its "###" line.
    for (int i = 0; i % 8 != 0 || note.toUtf8().size() < kTargetBytes; ++i) {
        switch (i % 8) {
        // i / 8 + 1 numbers the topics from 1: i = 0 gives topic 1 and i = 8 gives topic 2.
        case 0: note += QStringLiteral("## 议题 %1：").arg(i / 8 + 1) + sentence(10) + u'\n'; break;
        case 1: note += QStringLiteral("**结论**：") + sentence(90) + u'\n'; break;
        case 2: note += QStringLiteral("- ") + sentence(25) + u'\n'; break;
        case 3: note += QStringLiteral("- **负责人**：张三，") + sentence(15) + u'\n'; break;
        case 4: note += QStringLiteral("1. ") + sentence(30) + QStringLiteral("（API v2）") + u'\n'; break;
        case 5: note += QStringLiteral("2. ") + sentence(20) + u'\n'; break;
        case 6: note += sentence(160) + u'\n'; break;
        default: note += QStringLiteral("### ") + sentence(8) + QStringLiteral("\n\n"); break;
        }
    }
    return note;
}

// The note is built once and shared by every benchmark, so generating it is never timed.
const QString &note()
{
    static const QString text = longChineseNote();
    return text;
}

// The parsed document is built once, so the first-export benchmark times only the PDF writer and
// not markdownToDocx.
const paperloom::DocxDocument &noteDocument()
{
    static const paperloom::DocxDocument document = paperloom::markdownToDocx(note());
    return document;
}

// Called after the timed loop, so counting characters and reading usage cost nothing in the
// results. ru_maxrss is the process's peak so far, in kilobytes on Linux, hence the division by
// 1024.
void addCounters(benchmark::State &state, qsizetype outputBytes)
{
    std::set<char16_t> distinct;
    for (const QChar c : note())
        distinct.insert(c.unicode());
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["note_kb"] = static_cast<double>(note().toUtf8().size()) / 1024.0;
    state.counters["distinct_chars"] = static_cast<double>(distinct.size());
    state.counters["output_kb"] = static_cast<double>(outputBytes) / 1024.0;
    state.counters["peak_rss_mb"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_MarkdownToDocx(benchmark::State &state)
{
    // Times the Markdown parse alone, so it reports no output size.
    for (auto _ : state)
        benchmark::DoNotOptimize(paperloom::markdownToDocx(note()));
    addCounters(state, 0);
}
BENCHMARK(BM_MarkdownToDocx)->Unit(benchmark::kMillisecond);

void BM_DocxWriter(benchmark::State &state)
{
    const paperloom::DocxGenerator generator(QStringLiteral("Times New Roman"), 24);
    qsizetype size = 0;
    for (auto _ : state) {
        // Each iteration parses the note again, so this time includes markdownToDocx. Subtracting
        // BM_MarkdownToDocx leaves the writer's share.
        const QByteArray bytes = generator.generate(paperloom::markdownToDocx(note()));
        size = bytes.size();
        benchmark::DoNotOptimize(bytes.constData());
    }
    addCounters(state, size);
}
BENCHMARK(BM_DocxWriter)->Unit(benchmark::kMillisecond);

void BM_PdfWriter(benchmark::State &state)
{
    // The generator is built once outside the loop, unlike in BM_PdfWriterFirstExport, so later
    // iterations reuse whatever it set up.
    const paperloom::PdfGenerator generator;
    qsizetype size = 0;
    for (auto _ : state) {
        const QByteArray bytes = generator.generate(paperloom::markdownToDocx(note()));
        size = bytes.size();
        benchmark::DoNotOptimize(bytes.constData());
    }
    addCounters(state, size);
}
BENCHMARK(BM_PdfWriter)->Unit(benchmark::kMillisecond);

// The first export of a run also finds the font through fontconfig.
void BM_PdfWriterFirstExport(benchmark::State &state)
{
    // A new generator inside the single iteration means the timed run includes the generator's
    // construction and its first export.
    for (auto _ : state) {
        const paperloom::PdfGenerator generator;
        benchmark::DoNotOptimize(generator.generate(noteDocument()).size());
    }
    addCounters(state, 0);
}
BENCHMARK(BM_PdfWriterFirstExport)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
