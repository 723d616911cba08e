// The find field's live match count over a transcript of 400,000
// characters, once per keystroke as a word is typed.

#include <benchmark/benchmark.h>

#include <QList>
#include <QString>

#include "features/postmeeting/logic/postmeeting_transcript_match.h"

namespace {

using namespace cf;

// Segments are added until their total length reaches characters; every third one (i divisible by
// 3) holds 里程碑的排期, so the full word matches in one segment of three, and each lasts 2.8 s of a 3 s
// slot.
QList<cf::TranscriptSegment> transcriptOf(qsizetype characters)
{
    QList<cf::TranscriptSegment> segments;
    qsizetype total = 0;
    for (int i = 0; total < characters; ++i) {
        QString text = QStringLiteral("第%1段，我们先过一下本周的进度，然后讨论下一个").arg(i);
        text += i % 3 == 0 ? QStringLiteral("里程碑的排期和风险，AI 助手会记下要点。")
                           : QStringLiteral("版本的测试安排和上线计划，请大家对齐。");
        total += text.size();
        segments.append({QStringLiteral("seg-%1").arg(i), QStringLiteral("m"), i % 4, text, i * 3000LL,
                         i * 3000LL + 2800, cf::SegmentSource::final_, 0});
    }
    return segments;
}

void BM_MatchCountPerKeystroke(benchmark::State& state)
{
    // Static, so the transcript is built once and shared by every argument of the benchmark.
    static const QList<cf::TranscriptSegment> segments = transcriptOf(400'000);
    // The find text after each keystroke of "里程碑的排期".
    const QString word = QStringLiteral("里程碑的排期");
    // Arguments 1 to 6 give the prefixes from 里 up to the whole word, one per keystroke.
    const QString find = word.left(state.range(0));
    qsizetype count = 0;
    for (auto _ : state) {
        count = transcriptMatchCount(segments, find);
        benchmark::DoNotOptimize(count);
    }
    state.counters["matches"] = static_cast<double>(count);
}
BENCHMARK(BM_MatchCountPerKeystroke)->DenseRange(1, 6)->Unit(benchmark::kMicrosecond);

void BM_MatchCountOfACommonCharacter(benchmark::State& state)
{
    static const QList<cf::TranscriptSegment> segments = transcriptOf(400'000);
    // Both finds occur in every segment, whichever ending it has: a single character for Arg 1,
    // two characters for Arg 2.
    const QString find = state.range(0) == 1 ? QStringLiteral("的") : QStringLiteral("，我");
    for (auto _ : state)
        benchmark::DoNotOptimize(transcriptMatchCount(segments, find));
}
BENCHMARK(BM_MatchCountOfACommonCharacter)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

} // namespace

// A plain Benchmark main; the match count needs no QApplication.
BENCHMARK_MAIN();
