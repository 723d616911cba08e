// A long answer streamed into its bubble, shown on the offscreen platform.
//
// Stream/N: a 20,000-character Markdown answer arrives in chunks of 1 to 5
// code points with no delay; after every chunk the event loop runs once
// (the passes are the frames: renders, layout and painting happen there).
// Reported: the longest pass and the 99th percentile (max_frame_ms,
// p99_frame_ms), passes over 16 ms, the renders of the growing tail, and
// the mean cost per chunk in the first and in the last tenth of the answer
// (item_us_first, item_us_last): flat when a chunk's work does not grow
// with the answer. The frames after the last chunk that show the rest of a
// burst count as frames too. N = 0 streams prose with paragraphs; N = 1 one long
// paragraph with no blank line, which never settles.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>

#include "features/qa/logic/rag_qa_controller.h"
#include "features/qa/ui/qa_answer_body.h"
#include "features/qa/ui/qa_message_bubble.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/app_scroll_area.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kAnswerLength = 20'000;

QString answerText(bool paragraphs)
{
    static const QString words =
        QStringLiteral("根据会议记录，本季度目标已经确认，上线时间定在下月中旬，测试安排由质量组负责，"
                       "客户反馈的问题需要在下周之前给出答复，预算部分由财务同事补充说明。");
    QString text;
    int i = 0;
    while (text.size() < kAnswerLength) {
        if (paragraphs && i % 12 == 0)
            text += QStringLiteral("## 第%1部分\n\n").arg(i / 12 + 1);
        const std::uint32_t state = static_cast<std::uint32_t>(i) * 2654435761u;
        const int length = 40 + static_cast<int>((state >> 16) % 120);
        const int start = static_cast<int>((state >> 8) % words.size());
        QString sentence;
        for (int k = 0; k < length; ++k)
            sentence += words.at((start + k) % words.size());
        if (paragraphs && i % 4 == 1)
            text += QStringLiteral("- **要点**：") + sentence + QStringLiteral(" [%1]\n\n").arg(i % 5 + 1);
        else
            text += sentence + (paragraphs ? QStringLiteral(" [%1]\n\n").arg(i % 5 + 1) : QStringLiteral(" "));
        ++i;
    }
    return text.left(kAnswerLength);
}

QStringList chunksOf(const QString& text)
{
    QStringList chunks;
    qsizetype i = 0;
    int size = 1;
    while (i < text.size()) {
        qsizetype end = i;
        for (int k = 0; k < size && end < text.size(); ++k)
            end += text.at(end).isHighSurrogate() && end + 1 < text.size() ? 2 : 1;
        chunks.append(text.mid(i, end - i));
        i = end;
        size = size % 5 + 1;
    }
    return chunks;
}

double percentile(std::vector<double> values, double share)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<std::size_t>(share * static_cast<double>(values.size())))];
}

void Stream(benchmark::State& state)
{
    const QString answer = answerText(state.range(0) == 0);
    const QStringList chunks = chunksOf(answer);
    for (auto _ : state) {
        QWidget window;
        window.resize(900, 700);
        auto* layout = new QVBoxLayout(&window);
        QScrollArea* scroll = cf::makeVerticalScrollArea(&window);
        auto* content = new QWidget(scroll);
        auto* list = new QVBoxLayout(content);
        auto* bubble = new cf::QaMessageBubble(content);
        bubble->setMaximumBubbleWidth(760);
        list->addWidget(bubble);
        list->addStretch();
        scroll->setWidget(content);
        layout->addWidget(scroll);
        window.show();
        QApplication::processEvents();

        cf::RagQaMessage message;
        message.role = cf::RagQaRole::assistant;
        message.streaming = true;
        std::vector<double> passes;
        passes.reserve(static_cast<std::size_t>(chunks.size()));
        QString buffer;
        for (const QString& chunk : chunks) {
            const auto start = Clock::now();
            buffer += chunk;
            message.content = buffer;
            bubble->setMessage(message, 1, cf::RagThinkingStage::none);
            QApplication::processEvents();
            passes.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        }
        const auto finishStart = Clock::now();
        message.streaming = false;
        bubble->setMessage(message, 1, cf::RagThinkingStage::none);
        QApplication::processEvents();
        passes.push_back(std::chrono::duration<double, std::milli>(Clock::now() - finishStart).count());
        const std::size_t streamed = passes.size();
        // What a burst left to show is shown over the next frames.
        while (bubble->answerBody()->renderPending()) {
            const auto start = Clock::now();
            QApplication::processEvents();
            passes.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        }

        // Per chunk: the passes while the answer streamed, first and last tenth.
        const std::size_t tenth = streamed / 10;
        double first = 0;
        double last = 0;
        for (std::size_t i = 0; i < tenth; ++i) {
            first += passes[i];
            last += passes[streamed - 1 - tenth + i];
        }
        state.counters["max_frame_ms"] = *std::max_element(passes.begin(), passes.end());
        state.counters["p99_frame_ms"] = percentile(passes, 0.99);
        state.counters["frames_over_16ms"] =
            static_cast<double>(std::count_if(passes.begin(), passes.end(), [](double ms) { return ms > 16.0; }));
        state.counters["items"] = static_cast<double>(chunks.size());
        state.counters["renders"] = bubble->answerBody()->renderCount();
        state.counters["item_us_first"] = 1000.0 * first / static_cast<double>(tenth);
        state.counters["item_us_last"] = 1000.0 * last / static_cast<double>(tenth);
    }
}
BENCHMARK(Stream)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    cf::AppTheme::apply(app, cf::AppTheme::buildTheme());
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
