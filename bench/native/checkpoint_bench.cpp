// What writing the WAL into the database file costs the worker at the end
// of a meeting: the meeting's finals stored one transaction each, as the
// live meeting stores them, then the checkpoint that follows its end. An
// hour of meeting is about 720 finals, a working day's about 5,800.

#include <cstdlib>
#include <filesystem>
#include <string>

#include <sys/stat.h>

#include <benchmark/benchmark.h>

#include "common/database.h"
#include "common/storage_keys.h"
#include "common/uuid.h"
#include "store/meeting_store.h"
#include "store/transcript_store.h"

namespace {

using namespace cfcore;

const std::string kLine = "好的，我们先把上线时间确认一下，测试这边下周三之前能不能完成回归，然后再定发布窗口";

std::uint64_t walBytes(const Database& db)
{
    struct stat st{};
    return ::stat((db.path() + "-wal").c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

void storeMeeting(const Database& db, std::int64_t finals)
{
    const std::string id = newUuidV4();
    writeMeeting(db, Meeting{id, "周会", 1'765'000'000'000, std::nullopt, std::nullopt, MeetingStatus::recording, "live",
                             0, std::nullopt, std::nullopt, std::nullopt, 0, 0, 0});
    for (std::int64_t i = 0; i < finals; ++i) {
        inTransaction(db, [&] {
            insertFinalSegment(db, TranscriptSegment{newUuidV4(), id, static_cast<std::int32_t>(i % 4), kLine, i * 5000,
                                                     i * 5000 + 4800, SegmentSource::final_, 1'765'000'000'000 + i});
        });
    }
    setMeetingStatus(db, id, MeetingStatus::ended, 1'765'000'000'000 + finals * 5000);
}

void BM_CheckpointAfterAMeeting(benchmark::State& state)
{
    std::string folder = "/tmp/cf-checkpoint-bench-XXXXXX";
    if (!::mkdtemp(folder.data())) {
        state.SkipWithError("no temporary folder");
        return;
    }
    StorageKey key;
    for (std::size_t i = 0; i < StorageKey::kSize; ++i)
        key.data()[i] = static_cast<unsigned char>(i * 11 + 5);
    std::uint64_t wal = 0;
    {
        const Database db(folder + "/account/confera.db", key);
        // An account that already holds a few meetings.
        for (int i = 0; i < 3; ++i)
            storeMeeting(db, 720);
        db.checkpoint();
        for (auto _ : state) {
            state.PauseTiming();
            storeMeeting(db, state.range(0));
            wal = walBytes(db);
            state.ResumeTiming();
            db.checkpoint();
        }
    }
    std::filesystem::remove_all(folder);
    state.counters["wal_kib"] = static_cast<double>(wal) / 1024.0;
}
BENCHMARK(BM_CheckpointAfterAMeeting)->Arg(720)->Arg(5800)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
