// The post-meeting note editor and its preview with a 50 KB note, on the
// offscreen platform over a scripted core, in a window wide enough for the
// preview beside the editor.
//
// Keystroke: one character typed at the end of the note until the editor
// is painted; the preview waits for its debounce (previews stays 0).
// KeystrokeAfterDebounce: the same keystroke with the debounce elapsed at
// once, so the preview renders the note's changed text and is painted with
// the editor: the render work a keystroke costs after the debounce.
// KeystrokeInTheMiddleAfterDebounce: the same, typed into a list item in the
// middle of the note.
// WholeNoteIntoThePreview: the preview given the whole note at once, as when
// the editor opens.
// MarkdownReadOnly: Qt's Markdown reader alone over the same note.

#include <chrono>
#include <memory>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include "app/router/app_routes.h"
#include "common/widget_bench.h"
#include "core/port_override.h"
#include "core/providers/core_providers.h"
#include "core/ready_tasks.h"
#include "core/routing/route_paths.h"
#include "features/postmeeting/logic/postmeeting_page_controller.h"
#include "features/postmeeting/ui/postmeeting_page.h"
#include "native/generated/mock_area_ports.h"
#include "native/generated/mock_chat_port.h"
#include "native/generated/mock_meetings_port.h"
#include "native/generated/mock_notes_port.h"
#include "native/generated/mock_settings_port.h"
#include "native/generated/mock_transcript_port.h"
#include "platform/async/stream.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"
#include "ui/widgets/app_markdown_body.h"

namespace {

using namespace cf;
using Clock = std::chrono::steady_clock;
using testing::_;

// The meeting the router starts at and the page opens in every fixture.
const QString kMeeting = QStringLiteral("m-bench");
// The note's size in UTF-8 bytes; longNote adds whole sections until it reaches it, so the note
// ends somewhat above 50 KB.
constexpr qsizetype kNoteBytes = 50 * 1024;

// Elapsed milliseconds; callers divide by 1000 because SetIterationTime takes seconds.
double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Headings, lists, emphasis and a table, as a long generated note holds.
QString longNote()
{
    QString note = QStringLiteral("# 会议纪要：季度规划评审\n\n");
    // The whole note is encoded to UTF-8 again for each check, and the loop stops at the first
    // section that brings it to 50 KB or more.
    for (int section = 1; note.toUtf8().size() < kNoteBytes; ++section) {
        note += QStringLiteral("## 第%1部分 进度与风险\n\n").arg(section);
        // Six list items per section; item 3, for example, names speaker 4 and 15 percent.
        for (int item = 1; item <= 6; ++item)
            note += QStringLiteral("- **发言人 %1**：第%2项，接口改造按计划推进，`灰度` 比例提升到百分之%3。\n")
                        .arg(item % 4 + 1)
                        .arg(item)
                        .arg(item * 5);
        note += QStringLiteral("\n| 事项 | 负责人 | 截止 |\n|---|---|---|\n| 性能回归 | 王强 | 周五 |\n| 发布说明 | 李娜 | 周三 |\n\n");
        note += QStringLiteral("1. 决定：第%1部分下周复盘。\n2. 待办：补充测试数据。\n\n").arg(section);
    }
    return note;
}

// A post-meeting page over mock ports that answer each call below with a ready value, routed to
// kMeeting, shown in a window wide enough for the preview beside the editor, and left in edit mode
// with the cursor at the note's end.
struct NoteEditor {
    NoteEditor()
        : port(std::make_shared<MockAreaPorts>())
        , router(appRoutes(), postMeetingRoute(kMeeting), [](const RouteState&) { return std::optional<QString>(); })
    {
        // The mock ports go into the container before the page is built, so every provider it
        // reads sees them.
        test::usePort(container, port);
        // Meeting states come from a stream this fixture owns and never feeds.
        container.overrideWith(meetingStateStreamProvider, [this](Ref) { return meetingStates.stream(); });
        const QString note = longNote();
        // The note is captured by value, so each export call answers with the same text.
        ON_CALL(port->notes(), noteExport(_, _)).WillByDefault([note](const QString&, const QString&) {
            return test::ready(note);
        });
        ON_CALL(port->notes(), hasNote(_)).WillByDefault([](const QString&) { return test::ready(true); });
        ON_CALL(port->notes(), isNoteGenerating(_)).WillByDefault([](const QString&) { return test::ready(false); });
        // Everything else the page loads answers empty, so the note is the only content with any
        // weight.
        ON_CALL(port->meetings(), listMeetings()).WillByDefault([] { return test::ready(QList<Meeting>{}); });
        ON_CALL(port->transcript(), getNetworkGaps(_)).WillByDefault([](const QString&) { return test::ready(QList<NetworkGap>{}); });
        ON_CALL(port->transcript(), getFinalSegments(_)).WillByDefault([](const QString&) {
            return test::ready(QList<TranscriptSegment>{});
        });
        ON_CALL(port->transcript(), getKeySegments(_)).WillByDefault([](const QString&) { return test::ready(QList<KeySegment>{}); });
        ON_CALL(port->transcript(), getSpeakers(_)).WillByDefault([](const QString&) { return test::ready(QList<Speaker>{}); });
        ON_CALL(port->chat(), chatHistoryLoad(_, _)).WillByDefault([](const QString&, std::int64_t) {
            return test::ready(QList<ChatMessage>{});
        });
        ON_CALL(port->settings(), configGet(_)).WillByDefault([](const QString&) { return test::ready(std::optional<QString>()); });
        router.start();

        window.resize(1920, 1000);
        page = new PostMeetingPage(container, &router, kMeeting, nullptr, &window);
        page->resize(window.size());
        window.show();
        // Spins the event loop, with no time limit, until the controller exists, the note has
        // loaded and nothing is busy.
        while (!page->controller() || !page->controller()->note().loaded || page->controller()->state().busy)
            QCoreApplication::processEvents();
        // The side panel opens on a wide window; the editor gets the width.
        if (page->controller()->state().sidePanelOpen)
            page->controller()->closeSidePanel();
        // Switches to editing; the events processed after it let the page build the editor before
        // the lookups by object name.
        page->findChild<QPushButton*>(QStringLiteral("postmeeting-edit"))->click();
        QCoreApplication::processEvents();
        editor = page->findChild<QPlainTextEdit*>(QStringLiteral("postmeeting-content"));
        preview = page->findChild<QScrollArea*>(QStringLiteral("postmeeting-preview"));
        previewBody = page->findChild<AppMarkdownBody*>(QStringLiteral("postmeeting-preview-markdown"));
        // The debounce is found by its shape, a single-shot timer of 150 to 250 ms; if several
        // match the last one listed wins, and if none does it stays null and the benchmarks skip.
        for (QTimer* timer : page->findChildren<QTimer*>()) {
            if (timer->isSingleShot() && timer->interval() >= 150 && timer->interval() <= 250)
                debounce = timer;
        }
        editor->setFocus();
        editor->moveCursor(QTextCursor::End);
        paint();
    }

    // Flushes pending events, then repaints the whole window at once rather than waiting for the
    // loop.
    void paint()
    {
        QCoreApplication::processEvents();
        window.repaint();
    }

    ProviderContainer container;
    std::shared_ptr<MockAreaPorts> port;
    StreamController<MeetingState> meetingStates;
    Router router;
    QWidget window;
    PostMeetingPage* page = nullptr;
    QPlainTextEdit* editor = nullptr;
    QScrollArea* preview = nullptr;
    AppMarkdownBody* previewBody = nullptr;
    QTimer* debounce = nullptr;
};

// Times the insert, the events it posts and an immediate editor repaint; stopping the debounce
// with the timer paused means the preview never renders, so previews stays 0.
void Keystroke(benchmark::State& state)
{
    NoteEditor shown;
    if (!shown.editor || !shown.debounce) {
        state.SkipWithError("the note editor did not open");
        return;
    }
    int previews = 0;
    QObject::connect(shown.debounce, &QTimer::timeout, [&previews] { ++previews; });
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        shown.editor->insertPlainText(QStringLiteral("字"));
        QCoreApplication::processEvents();
        shown.editor->viewport()->repaint();
        state.SetIterationTime(millisecondsSince(start) / 1000.0);
        state.PauseTiming();
        shown.debounce->stop();
        state.ResumeTiming();
    }
    // After the fixed 50 keystrokes of a three-byte character, the note is 150 bytes longer than
    // it started.
    state.counters["note_kb"] = static_cast<double>(shown.editor->toPlainText().toUtf8().size()) / 1024.0;
    state.counters["previews"] = previews;
}
BENCHMARK(Keystroke)->UseManualTime()->Iterations(50)->Unit(benchmark::kMillisecond);

void keystrokesAfterDebounce(benchmark::State& state, bool inTheMiddle)
{
    NoteEditor shown;
    if (!shown.editor || !shown.debounce) {
        state.SkipWithError("the note editor did not open");
        return;
    }
    if (inTheMiddle) {
        // Searches from the document's midpoint; clearing the selection leaves the cursor just
        // after the found word, inside one of the list items.
        QTextCursor cursor = shown.editor->document()->find(QStringLiteral("接口改造"),
                                                            shown.editor->document()->characterCount() / 2);
        cursor.clearSelection();
        shown.editor->setTextCursor(cursor);
    }
    // With a zero interval the preview's timer fires on the next pass of the event loop after each
    // keystroke.
    shown.debounce->setInterval(0);
    int previews = 0;
    QObject::connect(shown.debounce, &QTimer::timeout, [&previews] { ++previews; });
    for (auto _ : state) {
        const int before = previews;
        const Clock::time_point start = Clock::now();
        shown.editor->insertPlainText(QStringLiteral("字"));
        // The timed span runs until this keystroke's debounce has fired, so it holds the preview's
        // render; both viewports are then repainted at once.
        while (previews == before)
            QCoreApplication::processEvents();
        shown.editor->viewport()->repaint();
        shown.preview->viewport()->repaint();
        state.SetIterationTime(millisecondsSince(start) / 1000.0);
    }
    // The preview's own text, so note_kb shows what the preview last rendered.
    state.counters["note_kb"] = static_cast<double>(shown.previewBody->data().toUtf8().size()) / 1024.0;
    state.counters["previews"] = previews;
}

void KeystrokeAfterDebounce(benchmark::State& state)
{
    keystrokesAfterDebounce(state, false);
}
BENCHMARK(KeystrokeAfterDebounce)->UseManualTime()->Iterations(50)->Unit(benchmark::kMillisecond);

void KeystrokeInTheMiddleAfterDebounce(benchmark::State& state)
{
    keystrokesAfterDebounce(state, true);
}
BENCHMARK(KeystrokeInTheMiddleAfterDebounce)->UseManualTime()->Iterations(50)->Unit(benchmark::kMillisecond);

// A fresh body each iteration is set into the scroll area and shown before the clock starts;
// QScrollArea deletes the body it replaces, and only setData, its events and a viewport repaint
// are timed.
void WholeNoteIntoThePreview(benchmark::State& state)
{
    const QString note = longNote();
    QScrollArea scroll;
    scroll.setWidgetResizable(true);
    scroll.resize(900, 1000);
    for (auto _ : state) {
        auto* body = new AppMarkdownBody();
        scroll.setWidget(body);
        scroll.show();
        QCoreApplication::processEvents();
        const Clock::time_point start = Clock::now();
        body->setData(note);
        QCoreApplication::processEvents();
        scroll.viewport()->repaint();
        state.SetIterationTime(millisecondsSince(start) / 1000.0);
    }
}
BENCHMARK(WholeNoteIntoThePreview)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

// What Qt's own Markdown reader takes for the note, without styling, layout
// or painting: the floor of a full render.
void MarkdownReadOnly(benchmark::State& state)
{
    const QString note = longNote();
    for (auto _ : state) {
        QTextDocument document;
        // A new document each iteration; reading blockCount keeps the parse from being optimised
        // away.
        document.setMarkdown(note, QTextDocument::MarkdownDialectGitHub);
        benchmark::DoNotOptimize(document.blockCount());
    }
}
BENCHMARK(MarkdownReadOnly)->Iterations(20)->Unit(benchmark::kMillisecond);

} // namespace

// No setUp, so no theme is applied to these widgets.
int main(int argc, char** argv)
{
    return cf::bench::runWidgetBenchmarks(argc, argv);
}
