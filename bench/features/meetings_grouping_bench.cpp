// Grouping the meetings list by day, as the meetings and home pages do on
// every list they show: N meetings newest first, a few a day over months.

#include <cstdint>

#include <benchmark/benchmark.h>

#include <QDateTime>
#include <QList>

#include "core/meetings/meeting_day_group.h"

namespace {

QList<cf::Meeting> meetingsNewestFirst(int count)
{
    const std::int64_t now = QDateTime::currentMSecsSinceEpoch();
    QList<cf::Meeting> meetings;
    meetings.reserve(count);
    for (int i = 0; i < count; ++i) {
        cf::Meeting meeting{};
        meeting.id = QStringLiteral("meeting-%1").arg(i);
        meeting.title = QStringLiteral("周例会 %1").arg(i);
        // About three meetings a day.
        meeting.startedAtMs = now - std::int64_t(i) * 8 * 3'600'000;
        meeting.status = cf::MeetingStatus::ended;
        meetings.push_back(meeting);
    }
    return meetings;
}

void GroupMeetingsByDay(benchmark::State& state)
{
    const QList<cf::Meeting> meetings = meetingsNewestFirst(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        QList<cf::MeetingListItem> items = cf::groupMeetingsByDay(meetings);
        benchmark::DoNotOptimize(items);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(GroupMeetingsByDay)->Arg(200)->Arg(2000)->Unit(benchmark::kMicrosecond);

} // namespace
BENCHMARK_MAIN();
