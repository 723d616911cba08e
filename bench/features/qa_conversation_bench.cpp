// A long conversation opened in the chat, on the offscreen platform.
//
// List/N: N messages (questions and answers in turn) in QaMessageListView
// over QaMessageListModel. Answers are Markdown of about 400 characters
// with a list, emphasis and two cited passages; the window is 900 x 700.
//
// Reported: build_ms (rows stored), first_paint_ms (until the list's
// viewport painted once, from the start), end_shown_ms (until the last
// message is laid out and on screen at the bottom, where the chat opens),
// and the largest pass of the event loop on the way (max_pass_ms).
#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWidget>

#include "common/widget_bench.h"
#include "features/qa/logic/qa_message_list_model.h"
#include "features/qa/logic/rag_qa_controller.h"
#include "features/qa/ui/qa_message_list_view.h"
#include "ui/theme/app_theme.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

QList<cf::RagQaMessage> conversation(int count)
{
    QList<cf::RagQaMessage> messages;
    messages.reserve(count);
    for (int i = 0; i < count; ++i) {
        if (i % 2 == 0) {
            messages.append(cf::RagQaMessage::question(
                QStringLiteral("第%1个问题：上次会议对预算和上线时间是怎么定的？").arg(i / 2 + 1)));
            continue;
        }
        cf::RagQaMessage answer;
        answer.role = cf::RagQaRole::assistant;
        answer.content =
            QStringLiteral("根据会议记录，相关内容如下：\n\n"
                           "- **预算**：财务同事在下周五之前提交预算表，超出部分由项目组说明。 [1]\n"
                           "- **上线**：上线时间定在下月中旬，测试安排由质量组负责，第%1轮回归后发布。 [2]\n\n"
                           "客户反馈的问题需要在下周之前给出答复，`发布清单`由王芳维护。")
                .arg(i);
        QList<cf::RagCitation> citations;
        for (int n = 0; n < 2; ++n)
            citations.append({QStringLiteral("meeting-%1").arg(n), QStringLiteral("产品路线评审"),
                              QStringLiteral("预算下周五提交，上线定在下月中旬"), QStringLiteral("segment")});
        answer.citations = citations;
        messages.append(answer);
    }
    return messages;
}

// Counts the paints of a widget.
class PaintCounter final : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, event);
    }
};

struct Figures {
    double build = 0;
    double firstPaint = 0;
    double endShown = 0;
    double maxPass = 0;
};

// Runs passes of the event loop until `painted` and then `done` hold.
void pumpUntil(Clock::time_point start, Figures& figures, const std::function<bool()>& painted,
               const std::function<bool()>& done)
{
    std::optional<double> firstPaint;
    for (int pass = 0; pass < 100000; ++pass) {
        const auto before = Clock::now();
        QApplication::processEvents();
        figures.maxPass = std::max(figures.maxPass, msSince(before));
        if (!firstPaint && painted())
            firstPaint = msSince(start);
        if (firstPaint && done())
            break;
    }
    figures.firstPaint = firstPaint.value_or(-1);
    figures.endShown = msSince(start);
}

void report(benchmark::State& state, const Figures& figures)
{
    state.counters["build_ms"] = figures.build;
    state.counters["first_paint_ms"] = figures.firstPaint;
    state.counters["end_shown_ms"] = figures.endShown;
    state.counters["max_pass_ms"] = figures.maxPass;
}

void List(benchmark::State& state)
{
    const QList<cf::RagQaMessage> messages = conversation(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        Figures figures;
        const auto start = Clock::now();
        QWidget window;
        window.resize(900, 700);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        cf::QaMessageListModel model;
        auto* view = new cf::QaMessageListView(&model, &window);
        view->setMaximumBubbleWidth(765);
        layout->addWidget(view);
        model.resetMessages(messages, cf::RagThinkingStage::none);
        PaintCounter counter;
        view->viewport()->installEventFilter(&counter);
        figures.build = msSince(start);
        window.show();
        view->scrollToBottom();
        const int last = static_cast<int>(messages.size()) - 1;
        QScrollBar* bar = view->verticalScrollBar();
        pumpUntil(
            start, figures, [&] { return counter.paints > 0; },
            [&] {
                const QRect row = view->messageRect(last);
                return !row.isNull() && bar->value() == bar->maximum() && view->viewport()->rect().intersects(row)
                       && !view->messageGeometry(last).card.isNull();
            });
        report(state, figures);
    }
}

BENCHMARK(List)->Arg(200)->Arg(2000)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return cf::bench::runWidgetBenchmarks(
        argc, argv, [](QApplication& app) { cf::AppTheme::apply(app, cf::AppTheme::buildTheme()); });
}
