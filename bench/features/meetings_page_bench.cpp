// The meetings page with a long list, on the offscreen platform.
//
// FirstPaint/N: N meetings, newest first, a few a day: from building the
// page until its list has painted its first frame, the core's list call,
// the grouping by day and the layout included.
//
// SilentReload/N: with the N meetings shown, a background refresh whose
// answer renames one meeting: the time until the change is painted, and
// the model resets and loading views it caused (resets, spinner_shown),
// both 0 when the reload does not flicker.
#include <chrono>
#include <cstdint>
#include <memory>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDateTime>
#include <QEvent>
#include <QStackedWidget>
#include <QWidget>

#include "common/widget_bench.h"
#include "core/meetings/meetings_list_controller.h"
#include "features/library/logic/meeting_list_model.h"
#include "features/library/ui/meeting_list_view.h"
#include "features/library/ui/meetings_page.h"
#include "platform/state/provider_container.h"
#include "support/run_task.h"

namespace {

using Clock = std::chrono::steady_clock;

// Meetings eight hours apart going back from now, about three a day, each 45 minutes long; every
// seventh is archived, every third has a generated title and odd ones have a note. For example i =
// 3 started 24 hours ago, is ended, has a generated title and a note.
QList<cf::Meeting> meetingsNewestFirst(int count)
{
    const std::int64_t now = QDateTime::currentMSecsSinceEpoch();
    QList<cf::Meeting> meetings;
    meetings.reserve(count);
    for (int i = 0; i < count; ++i) {
        cf::Meeting meeting{};
        meeting.id = QStringLiteral("meeting-%1").arg(i);
        meeting.title = QStringLiteral("产品周例会 %1").arg(i);
        meeting.startedAtMs = now - std::int64_t(i) * 8 * 3'600'000;
        meeting.endedAtMs = meeting.startedAtMs + 45 * 60'000;
        meeting.status = i % 7 == 0 ? cf::MeetingStatus::archived : cf::MeetingStatus::ended;
        meeting.titleGenerated = i % 3 == 0 ? 1 : 0;
        meeting.hasNote = i % 2;
        meetings.push_back(meeting);
    }
    return meetings;
}

// Answers with whatever the shared list holds when the coroutine runs, so a title changed between
// reloads shows up in the next answer.
QCoro::Task<cf::Result<QList<cf::Meeting>>> answer(std::shared_ptr<QList<cf::Meeting>> meetings)
{
    co_return cf::Result<QList<cf::Meeting>>(cf::Success<QList<cf::Meeting>>(*meetings));
}

// Counts the paint events of the object it watches and lets every event through by returning
// false, so counting never changes what gets painted.
class PaintCounter final : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

struct PageUnderTest {
    explicit PageUnderTest(std::shared_ptr<QList<cf::Meeting>> meetings)
    {
        // Every meetings list controller the page asks for lists from the shared list through
        // answer, in place of the real core.
        container.overrideWith(cf::meetingsListProvider, [meetings](cf::Ref) {
            return std::make_shared<cf::MeetingsListController>(
                cf::MeetingsListController::ListMeetings([meetings] { return answer(meetings); }));
        });
        window.resize(1000, 760);
    }

    // The counter goes on the list's viewport, so only the list's own paints count, not the
    // window's.
    void build()
    {
        page = new cf::MeetingsPage(container, nullptr, &window);
        page->resize(window.size());
        page->listView()->viewport()->installEventFilter(&painted);
        window.show();
    }

    // True once a paint beyond paintsBefore has been counted, false after ten seconds without one.
    bool waitForPaint(int paintsBefore)
    {
        return cf::test::waitUntil([&] { return painted.paints > paintsBefore; }, std::chrono::seconds(10));
    }

    cf::ProviderContainer container;
    QWidget window;
    cf::MeetingsPage* page = nullptr;
    PaintCounter painted;
};

// Only building the page up to its list's first paint is timed; making the fixture and tearing it
// down, with the events that teardown leaves, run with the timer paused.
void FirstPaint(benchmark::State& state)
{
    const auto meetings = std::make_shared<QList<cf::Meeting>>(meetingsNewestFirst(int(state.range(0))));
    for (auto _ : state) {
        state.PauseTiming();
        auto under = std::make_unique<PageUnderTest>(meetings);
        state.ResumeTiming();
        under->build();
        // Returning here drops the fixture through the unique_ptr.
        if (!under->waitForPaint(0)) {
            state.SkipWithError("the list never painted");
            return;
        }
        state.PauseTiming();
        under.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(FirstPaint)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();

// One page for every iteration; each iteration renames the first meeting so that the silent reload
// has a real change to paint.
void SilentReload(benchmark::State& state)
{
    const auto meetings = std::make_shared<QList<cf::Meeting>>(meetingsNewestFirst(int(state.range(0))));
    PageUnderTest under(meetings);
    under.build();
    if (!under.waitForPaint(0)) {
        state.SkipWithError("the list never painted");
        return;
    }
    auto* model = under.page->model();
    int resets = 0;
    // Connected after the first paint, so only resets caused by reloads are counted.
    QObject::connect(model, &QAbstractItemModel::modelReset, [&resets] { ++resets; });
    auto* body = under.page->findChild<QStackedWidget*>();
    int spinnerShown = 0;
    // Any switch of the page's stacked body to a widget other than the one holding the list counts
    // as the loading view being shown.
    QObject::connect(body, &QStackedWidget::currentChanged, [&](int) {
        if (body->currentWidget() != under.page->listView()->parentWidget())
            ++spinnerShown;
    });
    // The controller the page itself shows, taken from the same container, so loadSilent drives
    // what is on screen.
    const std::shared_ptr<cf::MeetingsListController> list = under.container.controller(cf::meetingsListProvider);
    int round = 0;
    for (auto _ : state) {
        (*meetings)[0].title = QStringLiteral("改名 %1").arg(++round);
        // The paint count is taken before the reload, so the wait below only ends on a paint that
        // came after it.
        const int before = under.painted.paints;
        cf::test::runTask(list->loadSilent());
        if (!under.waitForPaint(before)) {
            state.SkipWithError("the change never painted");
            return;
        }
    }
    // Both counters are totals over all iterations, not per iteration.
    state.counters["resets"] = resets;
    state.counters["spinner_shown"] = spinnerShown;
}
BENCHMARK(SilentReload)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return cf::bench::runWidgetBenchmarks(argc, argv);
}
