// Questions against a large account: 500 ended meetings of 500 segments
// each, searched across the recent meetings and within one meeting.

#include <cstdlib>
#include <future>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "chat/meeting_search.h"
#include "common/uuid.h"
#include "core_areas.h"
#include "meetings/meeting_store.h"
#include "runtime/runtime.h"
#include "runtime/scheduler.h"
#include "transcript/transcript_store.h"

namespace {

using namespace cfcore;

constexpr int kMeetings = 500;
constexpr int kSegmentsPerMeeting = 500;
constexpr std::int64_t kNowMs = 1'765'000'000'000;

template <typename Job>
void onWorker(Job job)
{
    std::promise<void> done;
    auto finished = done.get_future();
    runOnWorker([&] {
        job(Core::instance());
        done.set_value();
    });
    finished.get();
}

std::string utf8(char32_t cp)
{
    std::string out;
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
    return out;
}

// Words of two to four common ideographs, used with a skewed frequency as
// speech is.
struct Vocabulary {
    std::vector<std::string> words;
    explicit Vocabulary(std::mt19937& random)
    {
        std::uniform_int_distribution<int> ideograph(0x4E00, 0x4E00 + 2500);
        std::uniform_int_distribution<int> length(2, 4);
        for (int i = 0; i < 3000; ++i) {
            std::string word;
            for (int n = length(random); n > 0; --n)
                word += utf8(static_cast<char32_t>(ideograph(random)));
            words.push_back(word);
        }
    }
    const std::string& pick(std::mt19937& random) const
    {
        std::uniform_real_distribution<double> u(0, 1);
        const double x = u(random);
        return words[static_cast<std::size_t>(x * x * static_cast<double>(words.size() - 1))];
    }
};

struct Fixture {
    std::vector<std::string> meetingIds;
    std::vector<std::string> questions;
};

const Fixture* fixture()
{
    static const Fixture* made = []() -> const Fixture* {
        std::string folder = "/tmp/cf-chat-search-bench-XXXXXX";
        if (!::mkdtemp(folder.data()))
            return nullptr;
        Scheduler::instance().useManualClock(kNowMs);
        auto* f = new Fixture;
        std::mt19937 random(20261215);
        const Vocabulary vocabulary(random);
        bool ok = false;
        onWorker([&](Core& core) {
            core.lifecycle.init(Call<HandleReply>(0), InitArgs{"https://g.invalid/api/v1",
                                                               folder + "/Confera/data/_unauth/confera.db"});
            ok = core.context.isOpen();
            if (!ok)
                return;
            Database& db = core.context.database();
            inTransaction(db, [&] {
                for (int m = 0; m < kMeetings; ++m) {
                    Meeting meeting{};
                    meeting.id = newUuidV4();
                    meeting.title = "会议 " + std::to_string(m);
                    meeting.endedAtMs = kNowMs - static_cast<std::int64_t>(m) * 3'600'000;
                    meeting.startedAtMs = *meeting.endedAtMs - 3'000'000;
                    meeting.status = MeetingStatus::ended;
                    meeting.source = "live";
                    writeMeeting(db, meeting);
                    f->meetingIds.push_back(meeting.id);
                    for (int s = 0; s < kSegmentsPerMeeting; ++s) {
                        std::string text;
                        for (int w = 8 + static_cast<int>(random() % 12); w > 0; --w)
                            text += vocabulary.pick(random) + (w % 4 == 0 ? "，" : "");
                        insertFinalSegment(db, {"s" + std::to_string(s), meeting.id, s % 4, text, s * 6000LL,
                                                s * 6000LL + 5000, SegmentSource::final_, 0});
                    }
                }
            });
        });
        if (!ok)
            return nullptr;
        for (int q = 0; q < 50; ++q)
            f->questions.push_back(vocabulary.pick(random) + "和" + vocabulary.pick(random) + "的结论是什么？");
        return f;
    }();
    return made;
}

void BM_Search(benchmark::State& state, SearchScope scope)
{
    const Fixture* f = fixture();
    if (!f) {
        state.SkipWithError("the core did not open");
        return;
    }
    std::size_t q = 0;
    std::size_t hits = 0;
    for (auto _ : state) {
        const std::string& question = f->questions[q % f->questions.size()];
        const std::string& session = f->meetingIds[q % f->meetingIds.size()];
        ++q;
        onWorker([&](Core& core) {
            hits += searchMeetings(core.context.database(), scope, session, question, kNowMs).size();
        });
    }
    state.counters["hits/question"] = static_cast<double>(hits) / static_cast<double>(std::max<std::size_t>(q, 1));
}

} // namespace

// The search runs on the core's worker, so the time is wall-clock time.
BENCHMARK_CAPTURE(BM_Search, recent, SearchScope::recent)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Search, current, SearchScope::current)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
