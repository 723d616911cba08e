// Decoding and voice detection of a 60-minute MP3 (FLAC when no MP3
// encoder is there), made once at start: the ratio of audio time to
// decoding time on one core, and how much the resident memory grew while
// decoding, which stays flat in the file's length. Then the largest
// transcript beside an imported file, read and parsed.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <benchmark/benchmark.h>
#include <iconv.h>
#include <unistd.h>

#include "import/sidecar_transcript.h"
#include "import/voice_stretches.h"
#include "support/media_fixtures.h"

namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kLengthMs = 60LL * 60 * 1000;

// The high-water mark of resident memory, in KiB.
long peakResidentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    }
    return 0;
}

// Six seconds of speech and two of pause, over and over, with a long pause
// every minute; made piece by piece so that writing it needs little memory.
const std::string& longFile()
{
    static const std::string path = [] {
        const fs::path folder = fs::temp_directory_path() / "cf-import-bench";
        fs::create_directories(folder);
        const std::vector<std::int16_t> minute = cfcore::test::burstAudio(
            60000, {{0, 6000}, {8000, 14000}, {16000, 22000}, {24000, 30000}, {32000, 38000}, {40000, 46000},
                    {48000, 54000}});
        std::int64_t written = 0;
        const auto produce = [&](std::span<std::int16_t> room) {
            std::size_t given = 0;
            while (given < room.size() && written < kLengthMs * 16) {
                room[given++] = minute[static_cast<std::size_t>(written % static_cast<std::int64_t>(minute.size()))];
                ++written;
            }
            return given;
        };
        for (const auto& [name, encoder] : {std::pair{"long.mp3", "libmp3lame"}, std::pair{"long.flac", "flac"}}) {
            written = 0;
            const std::string candidate = (folder / name).string();
            if (fs::exists(candidate) || cfcore::test::encodeAudio(candidate, encoder, produce))
                return candidate;
        }
        return std::string();
    }();
    return path;
}

void BM_DecodeAndDetectVoice(benchmark::State& state)
{
    const std::string& path = longFile();
    if (path.empty()) {
        state.SkipWithError("no encoder for the long file");
        return;
    }
    const long before = peakResidentKiB();
    std::size_t stretches = 0;
    std::int64_t durationMs = 0;
    for (auto _ : state) {
        const cfcore::VoiceScan scan = cfcore::scanVoice(path);
        durationMs = scan.durationMs;
        stretches = scan.stretches.size();
    }
    state.counters["audio_s_per_s"] = benchmark::Counter(static_cast<double>(durationMs) / 1000.0,
                                                         benchmark::Counter::kIsIterationInvariantRate);
    state.counters["stretches"] = static_cast<double>(stretches);
    state.counters["peak_rss_growth_KiB"] = static_cast<double>(peakResidentKiB() - before);
    state.counters["file_MiB"] = static_cast<double>(fs::file_size(path)) / (1024.0 * 1024.0);
    state.SetLabel(fs::path(path).extension().string());
}
BENCHMARK(BM_DecodeAndDetectVoice)->Unit(benchmark::kSecond)->Iterations(2);

// `text` (UTF-8) in `encoding`, through iconv as a text editor would save it.
std::string encodedAs(std::string text, const char* encoding)
{
    iconv_t cd = iconv_open(encoding, "UTF-8");
    std::string out(text.size() * 2, '\0');
    char* in = text.data();
    std::size_t inLeft = text.size();
    char* at = out.data();
    std::size_t outLeft = out.size();
    iconv(cd, &in, &inLeft, &at, &outLeft);
    iconv_close(cd);
    out.resize(out.size() - outLeft);
    return out;
}

// The largest sidecar an import reads, cue after cue with a voice and
// markup, read, decoded and parsed as the import's thread does before its
// upload: in UTF-16 (argument 0), in GB18030 (1) and in Big5 (2), the
// encodings that are converted, the last two told by the detector. What
// the worker does with it is a look at its size.
void BM_ReadTheLargestSidecar(benchmark::State& state)
{
    constexpr const char* kEncodings[] = {"UTF-16LE", "GB18030", "BIG5"};
    const char* encoding = kEncodings[state.range(0)];
    const std::string folder = "/tmp/cf-sidecar-bench-" + std::to_string(::getpid());
    fs::create_directories(folder);
    const std::string cue = encodedAs(
        state.range(0) == 2 ? "00:00:00.000 --> 00:00:02.000 align:start position:10%\n"
                              "<v 張三>我們討論一下本週進度，<b>預算</b>由王磊負責，下週五之前提交給財務部。\n\n"
                            : "00:00:00.000 --> 00:00:02.000 align:start position:10%\n"
                              "<v 张三>我们讨论一下本周进度，<b>预算</b>由王磊负责，下周五之前提交给财务部。\n\n",
        encoding);
    std::string bytes =
        (state.range(0) == 0 ? std::string("\xFF\xFE") : std::string()) + encodedAs("WEBVTT\n\n", encoding);
    while (bytes.size() + cue.size() <= static_cast<std::size_t>(cfcore::kMaxSidecarBytes))
        bytes += cue;
    std::ofstream(folder + "/largest.vtt", std::ios::binary) << bytes;
    state.counters["file_MiB"] = static_cast<double>(bytes.size()) / (1024.0 * 1024.0);
    const long before = peakResidentKiB();
    std::size_t lines = 0;
    for (auto _ : state)
        lines = cfcore::readSidecarTranscript(folder + "/largest.wav").size();
    state.counters["cues"] = static_cast<double>(lines);
    state.counters["peak_rss_growth_KiB"] = static_cast<double>(peakResidentKiB() - before);
    state.SetLabel(encoding);
    fs::remove_all(folder);
}
BENCHMARK(BM_ReadTheLargestSidecar)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
