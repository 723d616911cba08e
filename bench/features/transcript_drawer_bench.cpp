// The post-meeting transcript drawer with the transcript of a five-hour
// meeting (6,000 segments, about 400,000 characters, with network gaps),
// shown on the offscreen platform over a scripted core.
//
// FirstRender: from building the editable drawer over the loaded
// transcript until its first frame is painted.
// Scroll: one frame of scrolling by a page, painted (max_frame_ms over a
// sweep of the whole list).
// MatchCountPerKeystroke/N: the N-th keystroke of a word typed into the
// find field until the count label holds the new count and the field and
// the label are painted; the list's rows are not touched (row_changes
// stays 0).

#include <chrono>
#include <memory>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>

#include "common/widget_bench.h"
#include "core/port_override.h"
#include "core/ready_tasks.h"
#include "features/postmeeting/logic/postmeeting_transcript_controller.h"
#include "features/postmeeting/logic/transcript_drawer_items.h"
#include "features/postmeeting/ui/transcript_drawer.h"
#include "features/postmeeting/ui/transcript_drawer_list.h"
#include "native/generated/mock_area_ports.h"
#include "native/generated/mock_settings_port.h"
#include "native/generated/mock_transcript_port.h"
#include "platform/async/spawn.h"
#include "platform/state/provider_container.h"

namespace {

using namespace cf;
using Clock = std::chrono::steady_clock;
using testing::_;

// 6,000 segments at 3,000 ms each span 18,000,000 ms, which is five hours.
constexpr int kSegments = 6'000;
const QString kMeeting = QStringLiteral("m-bench");

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

QList<TranscriptSegment> transcript()
{
    QList<TranscriptSegment> segments;
    segments.reserve(kSegments);
    for (int i = 0; i < kSegments; ++i) {
        // Every third segment, 2,000 of the 6,000, carries "里程碑的排期", the word the find benchmark
        // types.
        QString text = QStringLiteral("第%1段，我们先过一下本周的进度，然后讨论下一个").arg(i);
        text += i % 3 == 0 ? QStringLiteral("里程碑的排期和风险，AI 助手会记下要点。")
                           : QStringLiteral("版本的测试安排和上线计划，请大家对齐。");
        // Each segment ends 2,800 ms after it starts, leaving 200 ms before the next one.
        segments.append({QStringLiteral("seg-%1").arg(i), kMeeting, i % 4, text, i * 3000LL, i * 3000LL + 2800,
                         SegmentSource::final_, 0});
    }
    return segments;
}

// A container whose transcript holder has the meeting loaded.
struct LoadedMeeting {
    LoadedMeeting()
        : port(std::make_shared<MockAreaPorts>())
    {
        test::usePort(container, port);
        const QList<TranscriptSegment> segments = transcript();
        QList<NetworkGap> gaps;
        // One gap starts every 500 segments, which makes 12 gaps. Each begins 1 s into its segment
        // and lasts 60 s.
        for (int i = 0; i < kSegments; i += 500)
            gaps.append({kMeeting, i * 3000LL + 1000, i * 3000LL + 61000});
        // The mocks answer with tasks that are already complete, so loading does not wait on the
        // event loop. The lambda holds its own copy of the segments.
        ON_CALL(port->transcript(), getFinalSegments(_)).WillByDefault([segments](const QString&) { return test::ready(segments); });
        ON_CALL(port->transcript(), getNetworkGaps(_)).WillByDefault([gaps](const QString&) { return test::ready(gaps); });
        ON_CALL(port->transcript(), getKeySegments(_)).WillByDefault([](const QString&) { return test::ready(QList<KeySegment>{}); });
        ON_CALL(port->transcript(), getSpeakers(_)).WillByDefault([](const QString&) { return test::ready(QList<Speaker>{}); });
        ON_CALL(port->settings(), configGet(_)).WillByDefault([](const QString&) { return test::ready(std::optional<QString>()); });
        // One pass of the event loop lets the spawned load settle before any drawer reads the
        // container.
        spawn(container.controller(postMeetingTranscriptControllerProvider)->load(kMeeting));
        QCoreApplication::processEvents();
    }

    ProviderContainer container;
    std::shared_ptr<MockAreaPorts> port;
};

struct ShownDrawer {
    // `window` is declared before `drawer`, so it already exists when the drawer is parented to it
    // in the initializer.
    explicit ShownDrawer(ProviderContainer& container)
        : drawer(new TranscriptDrawerView(cf::composeTranscriptDrawerSource(container), kMeeting, true, &window))
    {
        window.resize(900, 800);
        drawer->setGeometry(0, 0, 900, 800);
        window.show();
        // The constructor ends with a painted frame, so constructing this object is the whole span
        // `FirstRender` times.
        paint();
    }

    // Handles pending events first, then repaints synchronously so the frame is drawn before the
    // call returns.
    void paint()
    {
        QCoreApplication::processEvents();
        window.repaint();
    }

    QWidget window;
    TranscriptDrawerView* drawer;
};

void FirstRender(benchmark::State& state)
{
    LoadedMeeting meeting;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        ShownDrawer shown(meeting.container);
        state.SetIterationTime(millisecondsSince(start) / 1000.0);
    }
    state.counters["rows"] = kSegments;
}
BENCHMARK(FirstRender)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

void Scroll(benchmark::State& state)
{
    LoadedMeeting meeting;
    ShownDrawer shown(meeting.container);
    QScrollBar* bar = shown.drawer->listView()->verticalScrollBar();
    double maxFrame = 0;
    for (auto _ : state) {
        // The jump back to the top and its paint happen before the sweep's clock starts.
        bar->setValue(0);
        shown.paint();
        const Clock::time_point sweep = Clock::now();
        int frames = 0;
        while (bar->value() < bar->maximum()) {
            const Clock::time_point frame = Clock::now();
            bar->setValue(bar->value() + bar->pageStep());
            shown.paint();
            maxFrame = std::max(maxFrame, millisecondsSince(frame));
            ++frames;
        }
        // Gives the mean time per page step. `std::max` avoids dividing by zero when the list fits
        // without scrolling.
        state.SetIterationTime(millisecondsSince(sweep) / 1000.0 / std::max(frames, 1));
    }
    // The largest single frame over all sweeps.
    state.counters["max_frame_ms"] = maxFrame;
}
BENCHMARK(Scroll)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void MatchCountPerKeystroke(benchmark::State& state)
{
    LoadedMeeting meeting;
    ShownDrawer shown(meeting.container);
    shown.drawer->focusFindField();
    shown.paint();
    auto* find = shown.drawer->findChild<QLineEdit*>(QStringLiteral("transcript-find-field"));
    auto* count = shown.drawer->findChild<QLabel*>(QStringLiteral("transcript-match-count"));
    QSignalSpy changes(shown.drawer->model(), &QAbstractItemModel::dataChanged);
    const QString word = QStringLiteral("里程碑的排期");
    // Argument N types the N-th character after a prefix of N-1 characters. For example, N = 3
    // sets "里程" and then inserts "碑".
    const QString prefix = word.left(state.range(0) - 1);
    const QChar key = word.at(state.range(0) - 1);
    for (auto _ : state) {
        // The prefix is restored and painted without being timed, so each iteration measures the
        // same single keystroke.
        find->setText(prefix);
        shown.paint();
        const Clock::time_point start = Clock::now();
        find->insert(QString(key));
        // What a keystroke repaints: the field and the count.
        QCoreApplication::processEvents();
        find->repaint();
        count->repaint();
        state.SetIterationTime(millisecondsSince(start) / 1000.0);
    }
    // Reads the count as the label's first space-separated token.
    state.counters["matches"] = count->text().section(QLatin1Char(' '), 0, 0).toDouble();
    // Counts `dataChanged` over the whole run, including the keystrokes used for setup.
    state.counters["row_changes"] = changes.count();
}
BENCHMARK(MatchCountPerKeystroke)->DenseRange(1, 6)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    return cf::bench::runWidgetBenchmarks(argc, argv);
}
