// A live meeting's recording on disk: an hour recorded as the engine feeds
// it and sealed in place (the file is the audio plus 0.06 %, never a second
// copy), and going on with an hour a killed process left, which reads every
// record back before the first new one.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <benchmark/benchmark.h>

#include "common/file_ops.h"
#include "recordings/live_recording.h"
#include "recordings/recording_store.h"

namespace {

using namespace cfcore;

constexpr std::size_t kStepSamples = 1'600;  // 100 ms
constexpr std::size_t kHourSteps = 36'000;

// A data root of its own, removed with its hour of audio at the end.
class BenchFolder final {
public:
    BenchFolder()
    {
        if (!::mkdtemp(m_path.data()))
            std::abort();
    }
    ~BenchFolder() { removeTree(m_path); }
    BenchFolder(const BenchFolder&) = delete;
    BenchFolder& operator=(const BenchFolder&) = delete;

    std::string account() const { return m_path + "/account"; }

private:
    std::string m_path = "/tmp/cf-recording-bench-XXXXXX";
};

void recordHour(LiveRecording& recording)
{
    std::vector<std::int16_t> step(kStepSamples);
    for (std::size_t i = 0; i < kHourSteps; ++i) {
        step[i % kStepSamples] = static_cast<std::int16_t>(i);
        recording.append(step);
    }
}

void BM_RecordAnHourAndSealIt(benchmark::State& state)
{
    const BenchFolder folder;
    const std::string account = folder.account();
    double fileBytes = 0;
    for (auto _ : state) {
        LiveRecording recording(account, "bench");
        recordHour(recording);
        recording.finish();
        state.PauseTiming();
        struct stat st{};
        ::stat(recordingPathOf(account, "bench").c_str(), &st);
        fileBytes = static_cast<double>(st.st_size);
        removeFile(recordingPathOf(account, "bench"));
        state.ResumeTiming();
    }
    state.counters["file_per_audio"] = fileBytes / (2.0 * kStepSamples * kHourSteps);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * 2 * kStepSamples * kHourSteps));
}
BENCHMARK(BM_RecordAnHourAndSealIt)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_GoOnAfterAKilledHour(benchmark::State& state)
{
    const BenchFolder folder;
    const std::string account = folder.account();
    {
        LiveRecording killed(account, "bench");
        recordHour(killed);
    }
    for (auto _ : state) {
        LiveRecording resumed(account, "bench");
        benchmark::DoNotOptimize(resumed.sampleCount());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * 2 * kStepSamples * kHourSteps));
}
BENCHMARK(BM_GoOnAfterAKilledHour)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
