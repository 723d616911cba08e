// A long list of transcript-like rows through the shared list base: the
// model, a delegate that wraps Chinese text with QTextLayout, and the
// batched view, shown on the offscreen platform.
//
// AppendAndLayOut: N rows appended one by one in one turn, until the first
// screen is laid out (first_screen_ms) and until every row is (the time).
// AppendToLaidOutList: one more row on a laid-out list of N rows, until it
// is laid out: the cost of each new line of a long live transcript, the
// same at 10 rows as at 100,000.
#include <chrono>
#include <cstdint>
#include <memory>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QPainter>
#include <QTextLayout>

#include "common/widget_bench.h"
#include "platform/list/list_model_base.h"
#include "ui/list/batched_list_view.h"
#include "ui/list/cached_size_delegate.h"

namespace {

using Clock = std::chrono::steady_clock;

// id is the row's key in the model, and text is what the delegate wraps.
struct Line {
    QString id;
    QString text;
};

// The text role is the first role the list base leaves to its models.
constexpr int kTextRole = cf::FirstRowRole;
constexpr int kPadding = 6;

// Rows are keyed by id. The text is answered for both the custom role and DisplayRole, and any
// other role gives an empty QVariant.
class LineModel final : public cf::ListModelBase<Line> {
protected:
    QString keyOf(const Line& line) const override { return line.id; }
    QVariant rowData(const Line& line, int role) const override
    {
        return role == kTextRole || role == Qt::DisplayRole ? QVariant(line.text) : QVariant();
    }
};

// Breaks the text into lines of the given width and stacks each line under the last from y = 0, so
// the bounding height is the sum of the line heights.
void layOut(QTextLayout& layout, int width)
{
    layout.beginLayout();
    qreal y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
}

class LineDelegate final : public cf::CachedSizeDelegate {
public:
    using CachedSizeDelegate::CachedSizeDelegate;

    // Lays the text out again when painting, at the same inner width as measure, so the wrapping
    // matches the cached row height.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QTextLayout layout(index.data(kTextRole).toString(), option.font);
        layOut(layout, option.rect.width() - 2 * kPadding);
        layout.draw(painter, option.rect.topLeft() + QPoint(kPadding, kPadding));
    }

protected:
    // Returns the given width and a height of the text rounded up plus padding above and below;
    // for example, text 37.2 px tall gives 38 + 12 = 50.
    QSize measure(const QStyleOptionViewItem& option, const QModelIndex& index, int width) const override
    {
        QTextLayout layout(index.data(kTextRole).toString(), option.font);
        layOut(layout, width - 2 * kPadding);
        return {width, qCeil(layout.boundingRect().height()) + 2 * kPadding};
    }
};

// Each index gives the same text every time. A multiplicative hash picks a length of 12 to 91
// characters and a start in the phrase, and reading wraps at the phrase's end. For example, i = 0
// gives state 0, length 12 and start 0, so the text is "0 " plus the first 12 characters.
Line makeLine(int i)
{
    static const QString words = QStringLiteral(
        "我们先确认一下本季度的目标，然后讨论上线时间和测试安排，"
        "客户反馈的问题需要在下周之前给出答复，预算部分由财务同事补充说明。");
    std::uint32_t state = static_cast<std::uint32_t>(i) * 2654435761u;
    const int length = 12 + static_cast<int>((state >> 16) % 80);
    const int start = static_cast<int>((state >> 8) % words.size());
    QString text = QStringLiteral("%1 ").arg(i);
    for (int k = 0; k < length; ++k)
        text += words.at((start + k) % words.size());
    return {QStringLiteral("seg-%1").arg(i), text};
}

struct ListUnderTest {
    ListUnderTest()
    {
        // The delegate is parented to the view, so it is deleted with it.
        view.setItemDelegate(new LineDelegate(&view));
        view.setFollowBottomEnabled(true);
        view.resize(480, 800);
        view.setModel(&model);
        view.show();
        // Showing the view and processing events lets it settle while still empty, before any
        // clock starts.
        QCoreApplication::processEvents();
    }

    // A row counts as laid out once the view gives it a valid visual rectangle.
    bool isRowLaidOut(int row) const { return view.visualRect(model.index(row)).isValid(); }

    // Runs the event loop until the row is laid out; false on a timeout.
    bool waitForRow(int row) const
    {
        // A two-minute cap turns a row that never gets laid out into a skipped benchmark instead
        // of a hang.
        const QDeadlineTimer deadline(std::chrono::minutes(2));
        while (!isRowLaidOut(row)) {
            if (deadline.hasExpired())
                return false;
            QCoreApplication::processEvents();
        }
        return true;
    }

    // The model is declared before the view, so the view is destroyed first and never outlives the
    // model it was given.
    LineModel model;
    cf::BatchedListView view;
};

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void AppendAndLayOut(benchmark::State& state)
{
    // All N rows are generated before the loop, so building the text is not timed.
    const int rows = static_cast<int>(state.range(0));
    QList<Line> lines;
    for (int i = 0; i < rows; ++i)
        lines.append(makeLine(i));
    double firstScreen = 0;
    for (auto _ : state) {
        // A fresh list in each iteration starts empty, and its construction happens before the
        // clock starts.
        ListUnderTest list;
        const auto start = Clock::now();
        // All rows are appended without returning to the event loop, so the layout work happens
        // inside the waits that follow.
        for (const Line& line : lines)
            list.model.append(line);
        if (!list.waitForRow(0)) {
            state.SkipWithError("the first row was never laid out");
            return;
        }
        // The first-screen times are summed over iterations; kAvgIterations divides the sum by the
        // iteration count when reporting.
        firstScreen += millisecondsSince(start);
        if (!list.waitForRow(rows - 1)) {
            state.SkipWithError("the last row was never laid out");
            return;
        }
        // SetIterationTime takes seconds, hence the division of the milliseconds by 1000.
        state.SetIterationTime(millisecondsSince(start) / 1000.0);
    }
    state.counters["first_screen_ms"] = benchmark::Counter(firstScreen, benchmark::Counter::kAvgIterations);
}

void AppendToLaidOutList(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    // The list is built and laid out once, and each iteration adds one row to it. Iteration k
    // therefore runs on N + k rows.
    ListUnderTest list;
    for (int i = 0; i < rows; ++i)
        list.model.append(makeLine(i));
    if (!list.waitForRow(rows - 1)) {
        state.SkipWithError("the list was never laid out");
        return;
    }
    int next = rows;
    for (auto _ : state) {
        const auto start = Clock::now();
        // Indexes continue past the existing rows, so every appended line has a new id.
        list.model.append(makeLine(next));
        if (!list.waitForRow(next)) {
            state.SkipWithError("the new row was never laid out");
            return;
        }
        state.SetIterationTime(millisecondsSince(start) / 1000.0);
        ++next;
    }
}

} // namespace

// With manual time, only the spans passed to SetIterationTime count, which leaves out building and
// destroying each list.
BENCHMARK(AppendAndLayOut)->Arg(20000)->Arg(100000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(AppendToLaidOutList)
    ->Arg(10)
    ->Arg(10000)
    ->Arg(20000)
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return cf::bench::runWidgetBenchmarks(argc, argv);
}
