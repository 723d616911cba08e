// The to-do page with a long list, on the offscreen platform.
//
// FirstPaint/N: N open items of N/10 meetings: from building the page until
// its list has painted its first frame, the core's two list calls, the
// grouping, the rows and the layout included.
//
// AddOneItem/N: with the N items shown, a background refresh whose answer
// holds one more item of the first meeting: the time until the change is
// painted, and what the model announced for it (resets and rows inserted
// per round; 0 and 1 when only the new row comes).
#include <chrono>
#include <cstdint>
#include <memory>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDateTime>
#include <QEvent>
#include <QWidget>

#include <gmock/gmock.h>

#include "common/widget_bench.h"
#include "core/services/meeting_service.h"
#include "features/todos/logic/todo_list_controller.h"
#include "features/todos/logic/todo_list_model.h"
#include "features/todos/ui/todo_list_view.h"
#include "features/todos/ui/todo_page.h"
#include "native/generated/mock_meetings_port.h"
#include "native/generated/mock_notes_port.h"
#include "platform/state/provider_container.h"
#include "support/run_task.h"

namespace {

// Items are grouped ten per meeting, and `listsOf` rounds the meeting count up, so 5,000 items
// give 500 meetings and 5,001 items would give 501.
constexpr int kItemsPerMeeting = 10;

// Shared between the mocks' default actions and `AddOneItem`, which prepends to `items` so that
// the next `listOpenActionItems` call returns the longer list.
struct CoreLists {
    QList<cf::Meeting> meetings;
    QList<cf::ActionItemRow> items;
};

// The fields cycle with `i`: the first owner on every third item, "待定" as the deadline on every
// fourth, and high priority on every fifth. Other deadlines come from `i`, so i = 5 gives month
// 1+5%12 = 6 and day 1+5%28 = 6, which is "2025-6-6".
cf::ActionItemRow todo(int meeting, int i, std::int64_t createdAtMs)
{
    cf::ActionItemRow item{};
    item.meetingId = QStringLiteral("meeting-%1").arg(meeting);
    item.text =
        QStringLiteral("整理第 %1 次评审的结论并同步给相关负责人，确认下一步的排期与资源 %2").arg(meeting).arg(i);
    item.owner = i % 3 == 0 ? QStringLiteral("张三") : QStringLiteral("李娜");
    item.deadline = i % 4 == 0 ? QStringLiteral("待定") : QStringLiteral("2025-%1-%2").arg(1 + i % 12).arg(1 + i % 28);
    item.priority = i % 5 == 0 ? QStringLiteral("高") : QStringLiteral("中");
    item.createdAtMs = createdAtMs;
    return item;
}

std::shared_ptr<CoreLists> listsOf(int items)
{
    auto lists = std::make_shared<CoreLists>();
    const std::int64_t now = QDateTime::currentMSecsSinceEpoch();
    // This is ceiling division. For 5,000 items it is (5000 + 9) / 10 = 500.
    const int meetings = (items + kItemsPerMeeting - 1) / kItemsPerMeeting;
    for (int m = 0; m < meetings; ++m) {
        cf::Meeting meeting{};
        meeting.id = QStringLiteral("meeting-%1").arg(m);
        meeting.title = QStringLiteral("产品周例会 %1").arg(m);
        // Each meeting starts one day before the one before it, so meeting 0 is the newest.
        meeting.startedAtMs = now - std::int64_t(m) * 24 * 3'600'000;
        meeting.status = cf::MeetingStatus::ended;
        lists->meetings.append(meeting);
    }
    for (int i = 0; i < items; ++i)
        lists->items.append(todo(i / kItemsPerMeeting, i % kItemsPerMeeting, now - i * 1000));
    return lists;
}

// Wraps a list in a coroutine that completes at once, which matches the ports' task return type.
// The rows are taken by value, so each call answers with the lists as they stand at that moment.
template <typename T>
QCoro::Task<QList<T>> answer(QList<T> rows)
{
    co_return rows;
}

class PaintCounter final : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        // Returning false lets the paint go through; the filter only counts.
        return false;
    }
};

struct PageUnderTest {
    // `meetings` and `notes` are built in their member initializers before this body runs, so
    // `ON_CALL` can use them here.
    explicit PageUnderTest(std::shared_ptr<CoreLists> lists)
    {
        // The core's two lists, read afresh at each call.
        ON_CALL(*meetings, listMeetings()).WillByDefault([lists] { return answer(lists->meetings); });
        ON_CALL(*notes, listOpenActionItems()).WillByDefault([lists] { return answer(lists->items); });
        // The page's controller is built over the mock ports. The factory captures `this`, so it
        // depends on this object outliving the container, which is one of its members.
        container.overrideWith(cf::todoListProvider, [this](cf::Ref) {
            return std::make_shared<cf::TodoListController>(std::make_shared<cf::MeetingService>(meetings, nullptr, notes));
        });
        window.resize(1000, 760);
    }

    void build()
    {
        // The page is parented to `window`, so it is destroyed with the window. `build` is meant
        // to run once after construction.
        page = new cf::TodoPage(container, nullptr, &window);
        page->resize(window.size());
        page->listView()->viewport()->installEventFilter(&painted);
        window.show();
    }

    // Returns true once the viewport has seen more paint events than `paintsBefore`. Returns false
    // after ten seconds.
    bool waitForPaint(int paintsBefore)
    {
        return cf::test::waitUntil([&] { return painted.paints > paintsBefore; }, std::chrono::seconds(10));
    }

    std::shared_ptr<testing::NiceMock<cf::MockMeetingsPort>> meetings =
        std::make_shared<testing::NiceMock<cf::MockMeetingsPort>>();
    std::shared_ptr<testing::NiceMock<cf::MockNotesPort>> notes = std::make_shared<testing::NiceMock<cf::MockNotesPort>>();
    cf::ProviderContainer container;
    QWidget window;
    cf::TodoPage* page = nullptr;
    PaintCounter painted;
};

void FirstPaint(benchmark::State& state)
{
    const std::shared_ptr<CoreLists> lists = listsOf(int(state.range(0)));
    for (auto _ : state) {
        // Creating the mocks and the container stays out of the measured time.
        state.PauseTiming();
        auto under = std::make_unique<PageUnderTest>(lists);
        state.ResumeTiming();
        under->build();
        if (!under->waitForPaint(0)) {
            state.SkipWithError("the list never painted");
            return;
        }
        // Teardown and the pending events it leaves, such as deferred deletes, are not timed. This
        // keeps one iteration's cleanup out of the next one's figure.
        state.PauseTiming();
        under.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(FirstPaint)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();

void AddOneItem(benchmark::State& state)
{
    const std::shared_ptr<CoreLists> lists = listsOf(int(state.range(0)));
    PageUnderTest under(lists);
    under.build();
    if (!under.waitForPaint(0)) {
        state.SkipWithError("the list never painted");
        return;
    }
    cf::TodoListModel* model = under.page->model();
    int resets = 0;
    int inserted = 0;
    // Both tallies count across every round and are reported once the loop ends.
    QObject::connect(model, &QAbstractItemModel::modelReset, [&resets] { ++resets; });
    QObject::connect(model, &QAbstractItemModel::rowsInserted,
                     [&inserted](const QModelIndex&, int first, int last) { inserted += last - first + 1; });
    const std::shared_ptr<cf::TodoListController> controller = under.container.controller(cf::todoListProvider);
    int round = 0;
    for (auto _ : state) {
        // Newer than every item: it leads the first meeting's undated ones.
        ++round;
        // `createdAtMs` is now plus the round number, so it is newer than every item, and each
        // round's item has distinct text and time.
        lists->items.prepend(todo(0, 1000 + round, QDateTime::currentMSecsSinceEpoch() + round));
        // The paint count is taken before the refresh, so the wait needs a paint that comes after
        // the change.
        const int before = under.painted.paints;
        cf::test::runTask(controller->loadSilent());
        if (!under.waitForPaint(before)) {
            state.SkipWithError("the change never painted");
            return;
        }
    }
    state.counters["resets"] = resets;
    // `kAvgIterations` divides by the number of rounds, so a value of 1 means each round inserted
    // exactly one row.
    state.counters["inserted_per_round"] = benchmark::Counter(inserted, benchmark::Counter::kAvgIterations);
}
BENCHMARK(AddOneItem)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return cf::bench::runWidgetBenchmarks(argc, argv);
}
