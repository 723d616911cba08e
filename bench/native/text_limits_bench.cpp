// The longest calls that the stored texts' limits still allow, each run on
// the core's worker as the core runs it: a replace-all that writes as much
// as one may over the largest transcript an import can store, a replace-all
// refused at the limit, a note and a segment saved at their limits, a draft
// and a phrase table with every text at its limit, a question at its limit,
// and the split of an endless sidecar line into segments. None may hold
// the worker for more than a few hundred milliseconds.

#include <cstdint>
#include <cstdlib>
#include <future>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "chat/meeting_search.h"
#include "common/core_error.h"
#include "common/text_limits.h"
#include "common/uuid.h"
#include "core_areas.h"
#include "hotwords/phrase_store.h"
#include "hotwords/user_hotwords.h"
#include "import/sidecar_transcript.h"
#include "runtime/runtime.h"
#include "runtime/scheduler.h"
#include "store/material_store.h"
#include "store/meeting_store.h"
#include "store/note_store.h"
#include "store/transcript_store.h"
#include "text/note_text.h"

namespace {

using namespace cfcore;

// An import's sidecar holds at most 32 MiB: in UTF-16 about 16.7 million
// ideographs, here 3,355 segments at the segment limit.
constexpr int kSegments = 3355;
// Segments made only of the find: together exactly the replace-all limit.
constexpr int kMatchingSegments = static_cast<int>(kMaxReplaceResultCodePoints / kMaxSegmentTextCodePoints);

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

std::string repeated(const std::string& piece, std::size_t times)
{
    std::string text;
    text.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i)
        text += piece;
    return text;
}

struct Fixture {
    std::string meetingId;
};

const Fixture* fixture()
{
    static const Fixture* made = []() -> const Fixture* {
        std::string folder = "/tmp/cf-limits-bench-XXXXXX";
        if (!::mkdtemp(folder.data()))
            return nullptr;
        Scheduler::instance().useManualClock(1'765'000'000'000);
        auto* result = new Fixture;
        onWorker([&](Core& core) {
            core.lifecycle.init(Call<HandleReply>(0),
                                InitArgs{"https://g.invalid/api/v1", folder + "/Confera/data/_unauth/confera.db"});
            if (!core.context.isOpen())
                return;
            Database& db = core.context.database();
            result->meetingId = newUuidV4();
            Meeting meeting{};
            meeting.id = result->meetingId;
            meeting.title = "全天评审";
            meeting.startedAtMs = 1'765'000'000'000;
            meeting.status = MeetingStatus::ended;
            meeting.source = "imported";
            const std::string talk = repeated("我们讨论一下本周进度。", kMaxSegmentTextCodePoints / 10);
            const std::string matching = repeated("甲", kMaxSegmentTextCodePoints);
            inTransaction(db, [&] {
                writeMeeting(db, meeting);
                for (int i = 0; i < kSegments; ++i) {
                    const std::int64_t at = std::int64_t{i} * 30'000;
                    insertFinalSegment(db, {"seg-" + std::to_string(i), result->meetingId, i % 4,
                                            i < kMatchingSegments ? matching : talk, at, at + 29'000,
                                            SegmentSource::final_, at});
                }
            });
        });
        if (result->meetingId.empty())
            return nullptr;
        return result;
    }();
    return made;
}

// Every one of the half million code points is a match and is replaced by one
// of the same length: the most a replace-all may write, besides reading
// the whole transcript.
void BM_ReplaceAllAtItsLimit(benchmark::State& state)
{
    const Fixture* f = fixture();
    if (!f) {
        state.SkipWithError("the core did not open");
        return;
    }
    std::uint32_t replaced = 0;
    for (auto _ : state) {
        ReplaceAllResult result{};
        onWorker([&](Core& core) {
            Database& db = core.context.database();
            result = inTransaction(db, [&] { return replaceInSegments(db, f->meetingId, "甲", "乙"); });
        });
        replaced = result.replacedCount;
        state.PauseTiming();
        onWorker([&](Core& core) {
            Database& db = core.context.database();
            inTransaction(db, [&] { return restoreSegmentTexts(db, f->meetingId, result.previousTexts); });
        });
        state.ResumeTiming();
    }
    state.counters["replaced"] = replaced;
}
BENCHMARK(BM_ReplaceAllAtItsLimit)->UseRealTime()->Unit(benchmark::kMillisecond);

// One more code point per match: refused after the scan, nothing written.
void BM_ReplaceAllRefusedAtItsLimit(benchmark::State& state)
{
    const Fixture* f = fixture();
    if (!f) {
        state.SkipWithError("the core did not open");
        return;
    }
    bool refused = false;
    for (auto _ : state) {
        onWorker([&](Core& core) {
            Database& db = core.context.database();
            try {
                inTransaction(db, [&] { return replaceInSegments(db, f->meetingId, "甲", "乙乙"); });
            } catch (const CoreError&) {
                refused = true;
            }
        });
    }
    if (!refused)
        state.SkipWithError("the replace-all was not refused");
}
BENCHMARK(BM_ReplaceAllRefusedAtItsLimit)->UseRealTime()->Unit(benchmark::kMillisecond);

// A note of 200,000 ideographs saved as noteSave saves it, search index
// included.
void BM_NoteSaveAtItsLimit(benchmark::State& state)
{
    const Fixture* f = fixture();
    if (!f) {
        state.SkipWithError("the core did not open");
        return;
    }
    const std::string notes[2] = {repeated("纪", kMaxNoteCodePoints), repeated("要", kMaxNoteCodePoints)};
    std::size_t turn = 0;
    for (auto _ : state) {
        const std::string& content = notes[turn++ % 2];
        onWorker([&](Core& core) {
            const Database& db = core.context.database();
            requireWithinLimit(content, kMaxNoteCodePoints, noteTooLongMessage());
            benchmark::DoNotOptimize(decodeUtf8(content));
            const std::optional<MeetingNote> before = findNote(db, f->meetingId);
            writeNote(db, {f->meetingId, content, before ? before->style : std::string("edited"), 0});
        });
    }
}
BENCHMARK(BM_NoteSaveAtItsLimit)->UseRealTime()->Unit(benchmark::kMillisecond);

// A segment saved at its limit, search index included.
void BM_SegmentUpdateAtItsLimit(benchmark::State& state)
{
    const Fixture* f = fixture();
    if (!f) {
        state.SkipWithError("the core did not open");
        return;
    }
    const std::string texts[2] = {repeated("改", kMaxSegmentTextCodePoints), repeated("写", kMaxSegmentTextCodePoints)};
    std::size_t turn = 0;
    for (auto _ : state) {
        const std::string& text = texts[turn++ % 2];
        onWorker([&](Core& core) {
            requireWithinLimit(text, kMaxSegmentTextCodePoints, segmentTooLongMessage());
            benchmark::DoNotOptimize(setSegmentText(core.context.database(), f->meetingId, "seg-300", text));
        });
    }
}
BENCHMARK(BM_SegmentUpdateAtItsLimit)->UseRealTime()->Unit(benchmark::kMillisecond);

// A draft saved as meetingSaveDraft saves it with every text at its limit:
// title, agenda, the most participants with the longest names and roles,
// and materials holding together the most Markdown one call may store.
void BM_DraftSaveAtEveryLimit(benchmark::State& state)
{
    const Fixture* f = fixture();
    if (!f) {
        state.SkipWithError("the core did not open");
        return;
    }
    Meeting draft{};
    draft.id = newUuidV4();
    draft.title = repeated("题", kMaxMeetingTitleCodePoints);
    draft.agenda = repeated("议", kMaxAgendaCodePoints);
    draft.participants = std::vector<Participant>(
        kMaxParticipants,
        Participant{repeated("王", kMaxParticipantNameCodePoints), repeated("职", kMaxParticipantRoleCodePoints)});
    draft.status = MeetingStatus::planned;
    draft.source = "live";
    draft.startedAtMs = 1'765'000'000'000;
    const std::size_t count = static_cast<std::size_t>(state.range(0));
    std::vector<PreMeetingMaterialInput> materials;
    for (std::size_t i = 0; i < count; ++i)
        materials.push_back({newUuidV4(), repeated("名", kMaxMaterialFileNameCodePoints), FileType::md,
                             std::string(kMaxMaterialsMarkdownBytes / count, static_cast<char>('a' + i % 26))});
    for (auto _ : state) {
        onWorker([&](Core& core) {
            Database& db = core.context.database();
            requireMeetingFormWithinLimits(draft.title, draft.agenda, draft.participants);
            requireMaterialsWithinLimits(materials);
            inTransaction(db, [&] {
                writeMeeting(db, draft);
                deleteMaterials(db, draft.id);
                benchmark::DoNotOptimize(insertMaterials(db, draft.id, materials, Scheduler::instance().nowMs()));
            });
        });
    }
    state.counters["materials"] = static_cast<double>(count);
}
BENCHMARK(BM_DraftSaveAtEveryLimit)->Arg(1)->Arg(kMaxMaterials)->UseRealTime()->Unit(benchmark::kMillisecond);

// The most hotwords one call may carry, each as long as a hotword may be,
// checked, merged with the corrected words and stored as a phrase table
// and as the meeting's hotwords, as createPhrases and markPhrasesDone do.
void BM_HotwordsAtTheirLimit(benchmark::State& state)
{
    const Fixture* f = fixture();
    if (!f) {
        state.SkipWithError("the core did not open");
        return;
    }
    std::vector<Hotword> hotwords;
    for (std::size_t i = 0; i < kMaxHotwords; ++i)
        hotwords.push_back({std::to_string(i) + repeated("词", kMaxHotwordCodePoints - 5), 1});
    for (auto _ : state) {
        onWorker([&](Core& core) {
            Database& db = core.context.database();
            requireHotwordsWithinLimits(hotwords);
            const std::string id = createPhraseTable(db, f->meetingId, withUserHotwords(hotwords, userHotwords(db)),
                                                      Scheduler::instance().nowMs());
            benchmark::DoNotOptimize(setMeetingPhrases(db, f->meetingId, id, hotwords));
        });
    }
}
BENCHMARK(BM_HotwordsAtTheirLimit)->UseRealTime()->Unit(benchmark::kMillisecond);

// A question at its limit checked, stored and searched for as ragAsk does
// before its answer streams.
void BM_QuestionAtItsLimit(benchmark::State& state)
{
    const Fixture* f = fixture();
    if (!f) {
        state.SkipWithError("the core did not open");
        return;
    }
    const std::string question = repeated("我们讨论一下本周进度。", kMaxQuestionCodePoints / 11);
    for (auto _ : state) {
        onWorker([&](Core& core) {
            Database& db = core.context.database();
            requireWithinLimit(question, kMaxQuestionCodePoints, questionTooLongMessage());
            benchmark::DoNotOptimize(
                searchMeetings(db, SearchScope::recent, f->meetingId, question, 1'765'000'000'000));
        });
    }
}
BENCHMARK(BM_QuestionAtItsLimit)->UseRealTime()->Unit(benchmark::kMillisecond);

// The refusal of a text far beyond any limit costs no more than its size check.
void BM_HugeNoteRefused(benchmark::State& state)
{
    const std::string content(60u << 20, 'a');
    for (auto _ : state) {
        try {
            requireWithinLimit(content, kMaxNoteCodePoints, noteTooLongMessage());
        } catch (const CoreError&) {
            benchmark::ClobberMemory();
        }
    }
}
BENCHMARK(BM_HugeNoteRefused)->Unit(benchmark::kMicrosecond);

// A sidecar at its limit that is one line, cut into segments.
void BM_SplitTheLargestSidecarLine(benchmark::State& state)
{
    const std::string line = repeated("我们讨论一下本周进度。", static_cast<std::size_t>(kMaxSidecarBytes) / 30);
    std::size_t pieces = 0;
    for (auto _ : state)
        pieces = splitToSegmentLimit(line).size();
    state.counters["segments"] = static_cast<double>(pieces);
}
BENCHMARK(BM_SplitTheLargestSidecarLine)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
