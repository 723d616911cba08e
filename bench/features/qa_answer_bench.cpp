// A long answer streamed into the chat's message list, shown on the
// offscreen platform.
//
// Stream/N: a 20,000-character Markdown answer arrives in chunks of 1 to 5
// code points with no delay: one chunk per pass of the running event loop
// (the passes are the frames: renders, layout and painting happen there).
// The answer is the last row of QaMessageListModel under QaMessageListView
// and takes the grown text with every chunk, fed as the chat's view feeds
// it but without its pacing (ViewStream has that): the list's own cost of
// a change. N = 0 streams prose with paragraphs; N = 1 one long paragraph
// with no blank line, which never settles.
// Reported: the longest pass and the 99th percentile (max_frame_ms,
// p99_frame_ms), passes over 16 ms, the renders of the growing row (the
// row changes the list announced), and the mean cost per chunk in the first
// and in the last tenth of the answer (item_us_first, item_us_last): flat
// when a chunk's work does not grow with the answer. The frames after the
// last chunk until the whole answer is shown count as frames too.
//
// ViewStream: the prose answer through a scripted core's stream, the
// conversation's controller and the question-answering view, as a user
// gets it; "renders" counts the answer row's changes the list announced.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include <benchmark/benchmark.h>
#ifdef CF_BENCH_WITH_PORT_MOCKS
#include <gmock/gmock.h>

#include "common/widget_bench.h"
#include "core/port_override.h"
#include "core/ready_tasks.h"
#include "native/generated/mock_area_ports.h"
#include "native/generated/mock_chat_port.h"
#include "native/generated/mock_settings_port.h"
#endif

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include "features/qa/logic/qa_message_list_model.h"
#include "features/qa/logic/rag_qa_controller.h"
#include "features/qa/ui/qa_message_delegate.h"
#include "features/qa/ui/qa_message_list_view.h"
#include "features/qa/ui/rag_qa_view.h"
#include "platform/async/spawn.h"
#include "platform/async/stream.h"
#include "platform/state/provider_container.h"
#include "support/text_chunks.h"
#include "ui/list/row_pointer.h"
#include "ui/theme/app_theme.h"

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

using cf::test::chunksOf;

double percentile(std::vector<double> values, double share)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<std::size_t>(share * static_cast<double>(values.size())))];
}

// The frames of one answer; the first `streamed` passes ran while it streamed.
void report(benchmark::State& state, const std::vector<double>& passes, std::size_t streamed, qsizetype items,
            int renders)
{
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
    state.counters["items"] = static_cast<double>(items);
    state.counters["renders"] = renders;
    state.counters["item_us_first"] = 1000.0 * first / static_cast<double>(tenth);
    state.counters["item_us_last"] = 1000.0 * last / static_cast<double>(tenth);
    // The median leaves the passes that rendered out: the work of one item.
    const auto tenthOf = [&passes](std::size_t begin, std::size_t count) {
        return std::vector<double>(passes.begin() + static_cast<std::ptrdiff_t>(begin),
                                   passes.begin() + static_cast<std::ptrdiff_t>(begin + count));
    };
    state.counters["item_us_median_first"] = 1000.0 * percentile(tenthOf(0, tenth), 0.5);
    state.counters["item_us_median_last"] = 1000.0 * percentile(tenthOf(streamed - tenth, tenth), 0.5);
    // And the passes that rendered, early and late in the answer.
    const auto renderMean = [&passes](std::size_t begin, std::size_t end) {
        double sum = 0;
        int count = 0;
        for (std::size_t i = begin; i < end; ++i) {
            if (passes[i] > 1.0) {
                sum += passes[i];
                ++count;
            }
        }
        return count > 0 ? sum / count : 0.0;
    };
    state.counters["render_ms_first_half"] = renderMean(0, streamed / 2);
    state.counters["render_ms_second_half"] = renderMean(streamed / 2, streamed);
}

// Runs `step` once per pass of a running event loop (deferred deletes and
// timers behave as in the application) until it returns false; a pass is
// the time from one step to the next, so it holds everything the loop did.
std::vector<double> pumped(std::size_t expected, const std::function<bool()>& step)
{
    std::vector<double> passes;
    passes.reserve(expected);
    QEventLoop loop;
    QTimer pump;
    pump.setInterval(0);
    std::optional<Clock::time_point> last;
    QObject::connect(&pump, &QTimer::timeout, &loop, [&] {
        const auto now = Clock::now();
        if (last)
            passes.push_back(std::chrono::duration<double, std::milli>(now - *last).count());
        last = now;
        if (!step())
            loop.quit();
    });
    pump.start();
    loop.exec();
    return passes;
}

void Stream(benchmark::State& state)
{
    const QString answer = answerText(state.range(0) == 0);
    const QStringList chunks = chunksOf(answer);
    for (auto _ : state) {
        QWidget window;
        window.resize(900, 700);
        auto* layout = new QVBoxLayout(&window);
        cf::QaMessageListModel model;
        auto* view = new cf::QaMessageListView(&model, &window);
        view->setMaximumBubbleWidth(760);
        layout->addWidget(view);
        cf::RagQaMessage message;
        message.role = cf::RagQaRole::assistant;
        message.streaming = true;
        QList<cf::RagQaMessage> messages{cf::RagQaMessage::question(QStringLiteral("上线时间定了吗？")), message};
        model.resetMessages(messages, cf::RagThinkingStage::none);
        window.show();
        QApplication::processEvents();

        int rowChanges = 0;
        QObject::connect(&model, &QAbstractItemModel::dataChanged, &window, [&rowChanges] { ++rowChanges; });
        QString buffer;
        qsizetype next = 0;
        const std::vector<double> passes = pumped(static_cast<std::size_t>(chunks.size()) + 64, [&] {
            if (next < chunks.size()) {
                buffer += chunks.at(next++);
            } else if (message.streaming) {
                message.streaming = false;
            } else {
                const QModelIndex row = cf::listRowIndex(model, 1);
                return view->messageDelegate()->shownAnswer(row) != answer;
            }
            message.content = buffer;
            messages.last() = message;
            model.setMessages(messages, cf::RagThinkingStage::none);
            return true;
        });
        const std::size_t streamed = static_cast<std::size_t>(chunks.size());
        report(state, passes, streamed, chunks.size(), rowChanges);
    }
}
BENCHMARK(Stream)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

#ifdef CF_BENCH_WITH_PORT_MOCKS
// The same answer on the user's road: the core's stream items reach the
// conversation's controller, which publishes a state per item to the view.
void ViewStream(benchmark::State& state)
{
    const QStringList chunks = chunksOf(answerText(true));
    for (auto _ : state) {
        cf::ProviderContainer container;
        auto port = std::make_shared<cf::MockAreaPorts>();
        cf::test::usePort(container, port);
        auto answer = std::make_shared<cf::StreamController<QString>>();
        ON_CALL(port->chat(), chatHistoryLoad(testing::_, testing::_)).WillByDefault([](const QString&, std::int64_t) {
            return cf::test::ready(QList<cf::ChatMessage>());
        });
        ON_CALL(port->settings(), configGet(testing::_)).WillByDefault([](const QString&) {
            return cf::test::ready(std::optional<QString>());
        });
        ON_CALL(port->chat(), ragAsk(testing::_, testing::_, testing::_, testing::_))
            .WillByDefault([answer](const QString&, const QString&, const QString&, bool) { return answer->stream(); });
        QWidget window;
        window.resize(900, 700);
        auto* layout = new QVBoxLayout(&window);
        auto* view =
            new cf::RagQaView(cf::composeRagQaConversationsSource(container), cf::composeProxyConfigSource(container),
                              nullptr, QStringLiteral("topic-1"), QStringLiteral("recent"), &window);
        layout->addWidget(view);
        window.show();
        const auto controller = view->controller();
        while (controller->sessionId() != QStringLiteral("topic-1") || controller->state().loading)
            QApplication::processEvents();
        cf::spawn(controller->send(QStringLiteral("上线时间定了吗？")));
        while (!controller->state().sending)
            QApplication::processEvents();

        // The answer's row changes the list announced, as its renders.
        int rowChanges = 0;
        QObject::connect(view->messageModel(), &QAbstractItemModel::dataChanged, view, [&rowChanges] { ++rowChanges; });
        qsizetype next = 0;
        bool done = false;
        const std::vector<double> passes = pumped(static_cast<std::size_t>(chunks.size()) + 64, [&] {
            if (next < chunks.size()) {
                answer->add(chunks.at(next++));
            } else if (!done) {
                answer->add(QStringLiteral("[DONE]"));
                answer->close();
                done = true;
            } else {
                const cf::RagQaState& shown = controller->state();
                return shown.sending || view->renderedAnswer() != shown.messages.last().content;
            }
            return true;
        });
        const std::size_t streamed = static_cast<std::size_t>(chunks.size());
        report(state, passes, streamed, chunks.size(), rowChanges);
    }
}
BENCHMARK(ViewStream)->Iterations(1)->Unit(benchmark::kMillisecond);
#endif

} // namespace

int main(int argc, char** argv)
{
    return cf::bench::runWidgetBenchmarks(
        argc, argv, [](QApplication& app) { cf::AppTheme::apply(app, cf::AppTheme::buildTheme()); });
}
