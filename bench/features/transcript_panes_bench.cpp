// The live transcript panes under load, shown on the offscreen platform.
//
// PerFinal/N: with N finals already shown, one more final after two draft
// updates (the 5 finals and 10 draft updates a second of a live meeting):
// the time until the final pane's model holds the row and the list is laid
// out (the time), until the model alone holds it (model_ms), and until the
// frame that shows it is painted (frame_ms).
// Flat in N when the work per final does not grow with the transcript.
//
// Memory: the heap held by 10,000 finals in the controller and both panes.
//
// CoreBurst: the stand-in core runs a live meeting ten minutes ahead at
// once, with the cloud features on (without them it transcribes nothing),
// and every update streams into the panes through the providers as on the
// meeting page; frames are the event-loop passes until the last final is
// shown (max_frame_ms, p99_frame_ms, frames_over_16ms). A run in which no
// final arrives measured nothing and fails.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include <malloc.h>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QVBoxLayout>
#include <QWidget>

#include "common/widget_bench.h"
#include "core/providers/core_providers.h"
#include "core/services/meeting_service.h"
#include "core/session/meeting_controller.h"
#include "core/transcript/transcript_controller.h"
#include "features/meeting/ui/draft_pane.h"
#include "features/meeting/ui/final_pane.h"
#include "features/meeting/ui/final_pane_view.h"
#include "features/transcript/logic/final_list_model.h"
#include "native/bridge/confera_api.h"
#include "platform/state/provider_container.h"
#include "support/core_test_hooks.h"
#include "support/run_task.h"
#include "support/stand_in_core.h"

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

QString sentence(int i)
{
    static const QString words = QStringLiteral(
        "我们先确认一下本季度的目标，然后讨论上线时间和测试安排，"
        "客户反馈的问题需要在下周之前给出答复，预算部分由财务同事补充说明。");
    const std::uint32_t state = static_cast<std::uint32_t>(i) * 2654435761u;
    const int length = 12 + static_cast<int>((state >> 16) % 60);
    const int start = static_cast<int>((state >> 8) % words.size());
    QString text;
    for (int k = 0; k < length; ++k)
        text += words.at((start + k) % words.size());
    return text;
}

cf::TranscriptUpdate update(cf::TranscriptKind kind, int i, const QString& text)
{
    const std::int64_t start = static_cast<std::int64_t>(i) * 3'000;
    return {kind, QStringLiteral("seg-%1").arg(i), i % 4, text, start, start + 2'500};
}

// The meeting page's two panes, final above draft.
struct PanesUnderTest {
    explicit PanesUnderTest(cf::ProviderContainer& container)
    {
        window.resize(900, 700);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        // The bench scrolls and appends; it stars nothing.
        finals = new cf::FinalPane(
            cf::composeLiveMeetingFeeds(container), [](QString) -> QCoro::Task<bool> { co_return false; }, &window);
        drafts = new cf::DraftPane(cf::composeLiveMeetingFeeds(container), &window);
        drafts->setFixedHeight(96);
        layout->addWidget(finals, 1);
        layout->addWidget(drafts);
        window.show();
        settle();
    }

    // A layout of many rows not measured yet runs in batches over several
    // passes of the event loop.
    bool waitUntilLaidOut(int row) const
    {
        cf::FinalPaneView* view = finals->listView();
        view->layOutNow();
        QElapsedTimer timer;
        timer.start();
        while (!view->visualRect(finals->model()->index(row)).isValid()) {
            if (timer.elapsed() > 120'000)
                return false;
            QCoreApplication::processEvents();
        }
        return true;
    }

    static void settle()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }

    QWidget window;
    cf::FinalPane* finals = nullptr;
    cf::DraftPane* drafts = nullptr;
};

void showFinals(cf::TranscriptController& transcript, int count)
{
    for (int i = 0; i < count; ++i)
        transcript.applyFinal(update(cf::TranscriptKind::final_, i, sentence(i)));
}

void PerFinal(benchmark::State& state)
{
    const int shown = static_cast<int>(state.range(0));
    cf::ProviderContainer container;
    const auto transcript = container.controller(cf::transcriptControllerProvider);
    PanesUnderTest panes(container);
    showFinals(*transcript, shown);
    if (!panes.waitUntilLaidOut(shown - 1)) {
        state.SkipWithError("the finals were never laid out");
        return;
    }
    cf::test::spinFor(std::chrono::milliseconds(300));

    int next = shown;
    double frames = 0;
    double model = 0;
    for (auto _ : state) {
        const QString text = sentence(next);
        transcript->applyDraft(update(cf::TranscriptKind::draft, next, text.left(text.size() / 2)));
        transcript->applyDraft(update(cf::TranscriptKind::draft, next, text));
        const auto start = Clock::now();
        transcript->applyFinal(update(cf::TranscriptKind::final_, next, text));
        panes.finals->model()->flush();
        model += millisecondsSince(start);
        panes.finals->listView()->layOutNow();
        if (!panes.waitUntilLaidOut(next)) {
            state.SkipWithError("the new final was never laid out");
            return;
        }
        state.SetIterationTime(millisecondsSince(start) / 1000.0);
        QCoreApplication::processEvents();
        frames += millisecondsSince(start);
        ++next;
    }
    state.counters["model_ms"] = benchmark::Counter(model, benchmark::Counter::kAvgIterations);
    state.counters["frame_ms"] = benchmark::Counter(frames, benchmark::Counter::kAvgIterations);
}

void Memory(benchmark::State& state)
{
    const int shown = static_cast<int>(state.range(0));
    for (auto _ : state) {
        malloc_trim(0);
        const std::size_t before = mallinfo2().uordblks;
        {
            cf::ProviderContainer container;
            const auto transcript = container.controller(cf::transcriptControllerProvider);
            PanesUnderTest panes(container);
            showFinals(*transcript, shown);
            cf::test::spinFor(std::chrono::milliseconds(500));
            const std::size_t after = mallinfo2().uordblks;
            state.counters["heap_MB"] = static_cast<double>(after - before) / (1024.0 * 1024.0);
        }
    }
}

void CoreBurst(benchmark::State& state)
{
    const QString user = QStringLiteral("5e8f1a2b-3c4d-4e6f-9a0b-1c2d3e4f5a6b");
    for (auto _ : state) {
        cf::ProviderContainer container;
        container.set(cf::apiHolderProvider,
                      std::shared_ptr<const cf::ConferaApi>(cf::test::sharedStandInCore(user).api));
        if (!cf::test::useManualCoreClock(1'765'000'000'000)) {
            state.SkipWithError("the core's test hooks are off (CF_CORE_TEST_HOOKS)");
            return;
        }
        // The core transcribes a meeting only with the cloud features on.
        (void)cf::test::runTask(container.read(cf::apiPortProvider)->setCloudFeaturesEnabled(true));
        const auto transcript = container.controller(cf::transcriptControllerProvider);
        const auto meeting = container.controller(cf::meetingControllerProvider);
        const auto service = container.read(cf::meetingServiceProvider);
        qsizetype received = 0;
        const cf::ProviderSubscription feed = container.listen(
            cf::transcriptStreamProvider,
            [&](const std::optional<cf::AsyncValue<cf::TranscriptUpdate>>&,
                const cf::AsyncValue<cf::TranscriptUpdate>& next) {
                if (next.isLoading() || next.hasError() || !next.hasValue())
                    return;
                if (next.value().kind == cf::TranscriptKind::final_) {
                    transcript->applyFinal(next.value());
                    ++received;
                } else {
                    transcript->applyDraft(next.value());
                }
            });
        PanesUnderTest panes(container);
        const QString id = cf::test::runTask(container.read(cf::apiPortProvider)->generateMeetingId());
        const cf::Result<QString> started = cf::test::runTask(service->start(id, QStringLiteral("压测会议")));
        if (!started.isSuccess()) {
            state.SkipWithError("the meeting did not start");
            return;
        }
        meeting->setCurrentRecording(id, true);
        cf::test::spinFor(std::chrono::milliseconds(200));

        const std::int64_t finals = cf::test::burstMeeting(10 * 60'000);
        std::vector<double> frames;
        QElapsedTimer idle;
        idle.start();
        qsizetype lastReceived = received;
        while (idle.elapsed() < 1'000) {
            const auto start = Clock::now();
            QCoreApplication::processEvents();
            const double frame = millisecondsSince(start);
            if (received != lastReceived || frame > 1.0) {
                frames.push_back(frame);
                idle.restart();
                lastReceived = received;
            }
        }
        if (finals == 0 || received == 0) {
            (void)cf::test::runTask(service->endFast(id));
            state.SkipWithError(finals == 0 ? "the core gave no final" : "no final reached the panes");
            return;
        }
        const double firstFrame = frames.empty() ? 0.0 : frames.front();
        std::sort(frames.begin(), frames.end());
        state.counters["first_frame_ms"] = firstFrame;
        state.counters["finals"] = static_cast<double>(finals);
        state.counters["finals_shown"] = static_cast<double>(panes.finals->model()->rowCount());
        state.counters["frames"] = static_cast<double>(frames.size());
        state.counters["max_frame_ms"] = frames.empty() ? 0.0 : frames.back();
        state.counters["p99_frame_ms"] =
            frames.empty() ? 0.0 : frames[static_cast<std::size_t>(0.99 * static_cast<double>(frames.size() - 1))];
        state.counters["frames_over_16ms"] =
            static_cast<double>(std::count_if(frames.begin(), frames.end(), [](double f) { return f > 16.0; }));
        (void)cf::test::runTask(service->endFast(id));
    }
}

} // namespace

BENCHMARK(PerFinal)->Arg(10)->Arg(1'000)->Arg(10'000)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(Memory)->Arg(10'000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(CoreBurst)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("CORE_NATIVE_LIB_DIR"))
        qputenv("CORE_NATIVE_LIB_DIR", CF_BENCH_CORE_LIBRARY_DIR);
    qputenv("CF_CORE_TEST_HOOKS", "1");
    qputenv("CF_TEST_MODE", "1");
    qputenv("CF_CORE_NO_SECRET_SERVICE", "1");
    qputenv("CF_CORE_NO_MICROPHONE", "1");
    return cf::bench::runWidgetBenchmarks(argc, argv);
}
