// The account database's WAL on the real core: each unit of the user's
// work is in the database file itself once it is stored, so that damage to
// the WAL cannot take it; and an account whose WAL SQLite would read only
// up to a damaged frame opens with a copy of its files kept beside them
// and the user told on the meeting-state stream.

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <unistd.h>

#include "cfcore/generated/core_types_wire.h"
#include "cfcore/generated/user_texts.h"
#include "common/database.h"
#include "common/storage_keys.h"
#include "common/uuid.h"
#include "core_areas.h"
#include "settings/settings_store.h"
#include "store/meeting_store.h"
#include "store/note_store.h"
#include "store/transcript_store.h"
#include "support/backup_fixtures.h"
#include "support/core_calls.h"
#include "support/media_fixtures.h"

namespace cfcore {
namespace {

namespace fs = std::filesystem;
using test::call;
using test::onWorker;
using test::Posted;
using test::Reply;
using testing::HasSubstr;
using testing::StartsWith;

// Runs against one real core opened for the whole suite. SetUpTestSuite opens it on a fresh data
// folder, keeps its database path in s_dbPath and subscribes the meeting-state stream to
// s_statePort, so every test and helper reads the same core and the same stream of notices. The
// first test stores an ended meeting, a saved note and an imported meeting through the core's
// calls. After each, it opens a copy of the database file without its WAL to find that unit there.
// The other two tests place a prepared account under the core's data root and open it with init,
// one with a WAL damaged in a middle frame and one intact, and compare the notices posted before
// and after.
std::string s_dbPath;
std::int64_t s_statePort = 0;

// The database sits in an account folder under the data root, so the root is two levels up;
// account keys are derived from it and the prepared accounts are placed under it.
std::string dataRoot()
{
    return fs::path(s_dbPath).parent_path().parent_path().string();
}

class CheckpointTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dbPath = test::openFreshCore("checkpoint");
        ASSERT_FALSE(s_dbPath.empty());
        s_statePort = test::openPort();
        // Subscribing once here means states() sees every notice the core posts in any of the
        // suite's tests, which is why the tests count notices before and after rather than from
        // zero.
        call<void>([](Core& core, Call<void> c) {
            core.meetings.observeMeetingState(std::move(c), {0, test::sinkOn<MeetingState>(s_statePort)});
        });
    }

    // The account's database file alone, as it would open if its WAL were
    // lost: a copy of it without the WAL.
    std::unique_ptr<Database> databaseFileAlone()
    {
        // An empty round trip through the worker, so the file is copied only after the worker has
        // reached this point.
        onWorker([] {});
        // Each copy gets its own numbered folder and keeps the name confera.db, so copies never
        // collide.
        const std::string copy = m_copies / (std::to_string(++m_copyCount) + "/confera.db");
        fs::create_directories(fs::path(copy).parent_path());
        fs::copy_file(s_dbPath, copy);
        // The copy is opened without any WAL, so only what was written into the file itself can be
        // found.
        return std::make_unique<Database>(copy, accountDatabaseKey(dataRoot(), "_unauth"));
    }

    test::TempFolder m_copies;
    int m_copyCount = 0;
};

std::vector<MeetingState> states()
{
    // The same round trip, so notices posted by the worker up to now are on the port before it is
    // read.
    onWorker([] {});
    std::vector<MeetingState> items;
    for (const Posted& posted : test::messagesOf(s_statePort)) {
        // Only messages whose first byte is 0 are decoded as MeetingState values; the others on
        // the port are skipped.
        if (!posted.bytes.empty() && posted.bytes.front() == 0)
            items.push_back(Reply{posted.bytes, posted.place}.value<MeetingState>());
    }
    return items;
}

Reply runMeeting(const std::string& id)
{
    const Reply started = call<std::string>([&](Core& core, Call<std::string> c) {
        // Starts the meeting titled 周会 with the optional fields left empty; the meeting is then
        // ended with meetingEndFast, and that reply is returned for the caller to check.
        core.meetings.meetingStart(std::move(c), {0, id, "周会", std::nullopt, std::nullopt, std::nullopt, std::nullopt});
    });
    EXPECT_EQ(started.action(), 0);
    return call<void>([&](Core& core, Call<void> c) { core.meetings.meetingEndFast(std::move(c), {0, id}); });
}

// Imports a short WAV with one line of subtitles; true once it completed.
bool importMeeting(const std::string& id, const std::string& folder)
{
    const std::string path = folder + "/周会.wav";
    test::writeWav16kMono(path, test::burstAudio(3000, {{500, 2000}}));
    std::ofstream(folder + "/周会.srt") << "1\n00:00:00,600 --> 00:00:01,800\n我们先看上周的进度\n";
    const std::int64_t itemsPort = test::openPort();
    const Reply reply = call<std::string>([&](Core& core, Call<std::string> c) {
        core.importing.importAudioUpload(std::move(c), {0, path, id, "导入", "", {}, {}, test::sinkOn<ImportProgress>(itemsPort)});
    });
    if (reply.action() != 0)
        return false;
    // Waits until the last progress message posted starts with byte 2. The scan below then looks
    // among the messages starting with 0 for a Completed value, so an import whose stream ended
    // without one returns false.
    EXPECT_TRUE(test::waitFor([itemsPort] {
        const auto posted = test::messagesOf(itemsPort);
        return !posted.empty() && posted.back().bytes.front() == 2;
    }));
    for (const Posted& posted : test::messagesOf(itemsPort)) {
        if (posted.bytes.front() == 0
            && std::holds_alternative<ImportProgress::Completed>(Reply{posted.bytes, posted.place}.value<ImportProgress>().value))
            return true;
    }
    return false;
}

TEST_F(CheckpointTest, EachUnitOfWorkIsInTheDatabaseFileOnceItIsStored)
{
    const std::string meeting = newUuidV4();
    ASSERT_EQ(runMeeting(meeting).action(), 0);
    {
        const auto alone = databaseFileAlone();
        const std::optional<StoredMeeting> stored = findMeeting(*alone, meeting);
        ASSERT_TRUE(stored) << "the ended meeting is only in the WAL";
        EXPECT_EQ(stored->meeting.status, MeetingStatus::ended);
    }

    // The note's generation after the end is over before the user's own.
    ASSERT_TRUE(test::waitFor([] {
        bool generating = true;
        // The flag is read on the worker. Polling until generation ends keeps a generated note
        // from racing the user's save, so the note read back is the one saved here.
        onWorker([&generating] { generating = Core::instance().context.isGeneratingNote(); });
        return !generating;
    }));
    const Reply saved = call<void>([&](Core& core, Call<void> c) {
        core.notes.noteSave(std::move(c), {0, meeting, "# 周会纪要\n\n用户改过的内容"});
    });
    ASSERT_EQ(saved.action(), 0);
    {
        const auto alone = databaseFileAlone();
        const std::optional<MeetingNote> note = findNote(*alone, meeting);
        ASSERT_TRUE(note) << "the saved note is only in the WAL";
        EXPECT_EQ(note->content, "# 周会纪要\n\n用户改过的内容");
    }

    // Holds the WAV and subtitle file the import reads; it is removed when the test ends.
    test::TempFolder media;
    const std::string imported = newUuidV4();
    ASSERT_TRUE(importMeeting(imported, media.path()));
    {
        const auto alone = databaseFileAlone();
        const std::optional<StoredMeeting> stored = findMeeting(*alone, imported);
        ASSERT_TRUE(stored) << "the imported meeting is only in the WAL";
        EXPECT_EQ(stored->meeting.status, MeetingStatus::ended);
        EXPECT_FALSE(finalSegmentsOf(*alone, imported).empty());
    }
    // Waits again so the next test does not begin while a note is still being generated.
    ASSERT_TRUE(test::waitFor([] {
        bool generating = true;
        onWorker([&generating] { generating = Core::instance().context.isGeneratingNote(); });
        return !generating;
    }));
}

TEST_F(CheckpointTest, AnAccountWhoseWalIsDamagedInAMiddleFrameOpensWithACopyKeptAndTheUserTold)
{
    // An account left by a killed process: its settings in its WAL, one
    // commit each.
    const std::string account = dataRoot() + "/user-w/confera.db";
    // The key is derived from the data root and the folder name user-w, the folder the account is
    // copied into.
    const StorageKey key = accountDatabaseKey(dataRoot(), "user-w");
    {
        test::TempFolder live;
        const Database db(live / "confera.db", key);
        // Checkpointed first, so the WAL holds only the 60 writes below, each its own commit.
        db.checkpoint();
        for (int i = 0; i < 60; ++i)
            writeSetting(db, "row." + std::to_string(i), std::string(300, 'w'));
        fs::create_directories(fs::path(account).parent_path());
        // Copied while db is still open, before closing the last connection can fold the WAL into
        // the file.
        fs::copy_file(db.path(), account);
        fs::copy_file(db.path() + "-wal", account + "-wal");
    }
    // 4 KiB of garbage 8 KiB into the WAL, with frames after it.
    test::Bytes wal = test::readBytes(account + "-wal");
    // Bytes 8192 to 12287 are overwritten, so the WAL must reach at least 8 KiB past them, 20480
    // bytes in all, for frames to follow the damage.
    ASSERT_GT(wal.size(), 8192u + 4096u + 8192u);
    for (std::size_t i = 0; i < 4096; ++i)
        wal[8192 + i] = static_cast<std::uint8_t>(i * 131 + 7);
    test::writeBytes(account + "-wal", wal);
    // The file's bytes before the open, to compare with the copy the open keeps.
    const test::Bytes database = test::readBytes(account);
    const std::size_t statesBefore = states().size();

    const Reply opened = call<HandleReply>([&](Core& core, Call<HandleReply> c) {
        core.lifecycle.init(std::move(c), InitArgs{"https://g.invalid/api/v1", account});
    });
    ASSERT_EQ(opened.action(), 0) << "the account opens with what can be read";

    const std::vector<MeetingState> told = states();
    // Exactly one new notice for the damaged account.
    ASSERT_EQ(told.size(), statesBefore + 1);
    const MeetingState& notice = told.back();
    // The notice carries an empty meeting id rather than none: it is about the account, not a
    // meeting.
    EXPECT_EQ(notice.meetingId, std::optional<std::string>(""));
    ASSERT_TRUE(notice.message);
    EXPECT_THAT(*notice.message, StartsWith(user_texts::databaseChangesUnread));
    std::vector<std::string> copies;
    for (const auto& entry : fs::directory_iterator(fs::path(account).parent_path())) {
        const std::string name = entry.path().filename().string();
        // The -wal copy is left out so each kept copy counts once.
        if (name.starts_with("confera.db.damaged-") && !name.ends_with("-wal"))
            copies.push_back(entry.path().string());
    }
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_THAT(*notice.message, HasSubstr(copies.front()));
    // The copy is the file as it was before the open, and its WAL still holds the damage.
    EXPECT_EQ(test::readBytes(copies.front()), database);
    EXPECT_EQ(test::readBytes(copies.front() + "-wal"), wal);
    EXPECT_EQ(fs::file_size(account + "-wal"), 0u) << "the account's WAL is checkpointed once it is open";
}

TEST_F(CheckpointTest, AnIntactWalOpensWithoutAWord)
{
    const std::string account = dataRoot() + "/user-i/confera.db";
    {
        test::TempFolder live;
        const Database db(live / "confera.db", accountDatabaseKey(dataRoot(), "user-i"));
        // Without a checkpoint or damage, the WAL holds all the writes, and row.59, the last, must
        // be read back through the core's database.
        for (int i = 0; i < 60; ++i)
            writeSetting(db, "row." + std::to_string(i), std::string(300, 'i'));
        fs::create_directories(fs::path(account).parent_path());
        fs::copy_file(db.path(), account);
        fs::copy_file(db.path() + "-wal", account + "-wal");
    }
    const std::size_t statesBefore = states().size();
    const Reply opened = call<HandleReply>([&](Core& core, Call<HandleReply> c) {
        core.lifecycle.init(std::move(c), InitArgs{"https://g.invalid/api/v1", account});
    });
    ASSERT_EQ(opened.action(), 0);
    // No notice is posted for an intact WAL.
    EXPECT_EQ(states().size(), statesBefore);
    // Only the database, its shared-memory file and its WAL are in the folder, so no copy was
    // kept.
    EXPECT_THAT(test::namesIn(fs::path(account).parent_path().string()),
                testing::ElementsAre("confera.db", "confera.db-shm", "confera.db-wal"));
    std::optional<std::string> last;
    // The core's database is read on its worker.
    onWorker([&last] { last = readSetting(Core::instance().context.database(), "row.59"); });
    EXPECT_EQ(last, std::string(300, 'i'));
    EXPECT_EQ(fs::file_size(account + "-wal"), 0u);
}

} // namespace
} // namespace cfcore
