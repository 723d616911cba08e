// Every write the core's handlers make (into its database, its own files or
// the user's chosen file), on a disk with no space left: each
// answers with the full disk's own message (which the application shows as
// it stands), stores nothing half, and works as it should once there is
// space again, on the same connection.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <unistd.h>

#include "cfcore/generated/core_types_wire.h"
#include "cfcore/generated/user_texts.h"
#include "common/database.h"
#include "common/disk_fault_seam.h"
#include "common/uuid.h"
#include "core_areas.h"
#include "runtime/scheduler.h"
#include "settings/settings_store.h"
#include "support/core_calls.h"
#include "support/media_fixtures.h"

namespace cfcore {
namespace {

namespace fs = std::filesystem;
using test::call;
using test::onWorker;
using test::Reply;
using Error = std::pair<std::string, std::string>;

// Each handler write is run under two simulated disk faults: the reply must be INTERNAL_ERROR with
// the disk-full user text, and its stored() check must be false. The same write is then run with
// the fault cleared, and it must succeed and be stored. A Write pairs a name, a run closure that
// calls one core handler and returns its Reply, and a stored predicate that queries the database
// or the file system. The suite opens one fresh core and writes a WAV source into a per-process
// temp folder. The writes run in the order listed, and later checks rely on earlier ones.
struct Write {
    const char* name;
    std::function<Reply()> run;
    // Whether what the write stores is there.
    std::function<bool()> stored;
};

// A draft meeting, for the writes that need one.
std::string draftMeeting()
{
    // Passes std::nullopt where the later save passes the meeting's id, so a new draft is made;
    // the reply's string is the id that the other writes refer to.
    const Reply reply = call<std::string>([](Core& core, Call<std::string> c) {
        core.meetings.meetingSaveDraft(std::move(c), {0, std::nullopt, "预算评审", std::nullopt, std::nullopt, {}});
    });
    return reply.value<std::string>();
}

// The tag ends both ids and both contents, so each caller adds distinct rows, for example
// m-1-draft and m-1-more, and the 3000-character bodies make each write more than a few bytes.
std::vector<PreMeetingMaterialInput> materials(const std::string& tag)
{
    return {{"m-1-" + tag, "预算.md", FileType::md, "# 预算\n\n" + std::string(3000, 'a') + tag},
            {"m-2-" + tag, "排期.md", FileType::md, "# 排期\n\n" + std::string(3000, 'b') + tag}};
}

// Runs the query on the core's worker and binds bound as ?1 only when it is non-empty. It returns
// -1 when no row comes back, so a failed query never matches an expected count.
std::int64_t count(const std::string& sql, const std::string& bound = {})
{
    std::int64_t n = -1;
    onWorker([&] {
        Statement st(Core::instance().context.database(), sql.c_str());
        if (!bound.empty())
            st.bind(1, bound);
        if (st.step())
            n = st.integer(0);
    });
    return n;
}

class FullDiskHandlersTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The simulated latencies of the handlers pass at once.
        Scheduler::instance().setSpeedFactor(1000);
        ASSERT_FALSE(test::openFreshCore("full-disk").empty());
        // Writes the cloud-features switch on the worker, where the core's database is used.
        onWorker([] { writeSwitch(Core::instance().context.database(), kCloudFeaturesKey, true); });
        // The process id in the folder name keeps concurrent runs of the suite apart.
        s_media = fs::temp_directory_path() / ("cf-full-disk-" + std::to_string(::getpid()));
        fs::create_directories(s_media);
        // This WAV is the source file that importAudioUpload reads.
        test::writeWav16kMono((s_media / "录音.wav").string(), test::burstAudio(3000, {{300, 2500}}));
    }
    static void TearDownTestSuite() { fs::remove_all(s_media); }
    // Clears the fault after every test, because an ASSERT inside the loop returns before the
    // fault is cleared there.
    void TearDown() override { setSimulatedDiskFault(DiskFault::none); }

    static inline fs::path s_media;
};

TEST_F(FullDiskHandlersTest, EveryWriteOnAFullDiskSaysSoAndWorksOnceThereIsSpace)
{
    const std::string meeting = draftMeeting();
    ASSERT_FALSE(meeting.empty());
    // The import id is fixed up front, so the refused and the retried imports use the same id and
    // stored() can look for it.
    const std::string importId = newUuidV4();
    // Import progress goes to this port; the end of the test waits on it.
    const std::int64_t itemsPort = test::openPort();
    const std::string note = "# 会议纪要\n\n## 待办\n\n1. 周五前定稿预算（负责人：张三）\n" + std::string(5000, 'n');
    const std::vector<Write> writes = {
        {"noteSave",
         [&] { return call<void>([&](Core& core, Call<void> c) { core.notes.noteSave(std::move(c), {0, meeting, note}); }); },
         [&] { return count("SELECT count(*) FROM meeting_notes WHERE meeting_id = ?1;", meeting) == 1; }},
        {"meetingSaveDraft",
         [&] {
             // Saves over the existing meeting with a new title and two materials, so the checks
             // below can tell a half-done save from a full one.
             return call<std::string>([&](Core& core, Call<std::string> c) {
                 core.meetings.meetingSaveDraft(std::move(c), {0, meeting, "预算评审（改）", std::string("议程"),
                                                               std::nullopt, materials("draft")});
             });
         },
         [&] {
             // Needs both the new title and its two materials; a title stored without its
             // materials counts as not stored.
             return count("SELECT count(*) FROM meetings WHERE title = '预算评审（改）';") == 1
                 && count("SELECT count(*) FROM pre_meeting_materials WHERE meeting_id = ?1;", meeting) == 2;
         }},
        {"insertPreMeetingMaterials",
         [&] {
             // Adds two more materials, so stored() expects the draft's 2 plus these 2, giving 4.
             return call<MaterialPersistSummary>([&](Core& core, Call<MaterialPersistSummary> c) {
                 core.materials.insertPreMeetingMaterials(std::move(c), {0, meeting, materials("more")});
             });
         },
         [&] { return count("SELECT count(*) FROM pre_meeting_materials WHERE meeting_id = ?1;", meeting) == 4; }},
        {"configSet",
         [&] {
             return call<void>([&](Core& core, Call<void> c) {
                 // A 900-character value makes this settings row large.
                 core.settings.configSet(std::move(c), {0, "ui.last_folder", std::string(900, 'p')});
             });
         },
         [&] { return count("SELECT count(*) FROM settings WHERE key = 'ui.last_folder';") == 1; }},
        {"chatTopicCreate",
         [&] { return call<std::string>([](Core& core, Call<std::string> c) { core.chat.chatTopicCreate(std::move(c), {}); }); },
         [&] { return count("SELECT count(*) FROM chat_topics;") == 1; }},
        {"importAudioUpload",
         [&] {
             return call<std::string>([&](Core& core, Call<std::string> c) {
                 core.importing.importAudioUpload(std::move(c), {0, (s_media / "录音.wav").string(), importId, "导入",
                                                                 "", {}, materials("import"),
                                                                 test::sinkOn<ImportProgress>(itemsPort)});
             });
         },
         [&] { return count("SELECT count(*) FROM meetings WHERE id = ?1;", importId) == 1; }},
        {"exportRecording",
         [&] {
             return call<void>([&](Core& core, Call<void> c) {
                 core.recordings.exportRecording(std::move(c), {0, meeting, (s_media / "导出.wav").string()});
             });
         },
         [&] { return fs::exists(s_media / "导出.wav"); }},
        {"backupExport",
         [&] {
             // Each run opens its own progress port, so the wait below sees only that run's
             // messages.
             const std::int64_t progressPort = test::openPort();
             const Reply reply = call<void>([&](Core& core, Call<void> c) {
                 core.backup.backupExport(std::move(c), {0, "backup-password-1", (s_media / "备份.cfb").string(),
                                                         "138****5678", test::sinkOn<BackupProgressEvent>(progressPort)});
             });
             // Waits, for the refused runs and the successful one alike, until the last message on
             // the port begins with the byte 2, and only then returns the reply.
             EXPECT_TRUE(test::waitFor([progressPort] {
                 const auto posted = test::messagesOf(progressPort);
                 return !posted.empty() && posted.back().bytes.front() == 2;
             }));
             return reply;
         },
         [&] { return fs::exists(s_media / "备份.cfb"); }},
    };
    // The meeting needs a recording before exportRecording runs; it is made after the list is
    // built but before any write runs.
    test::createRecording(meeting, 2000);
    for (const Write& write : writes) {
        SCOPED_TRACE(write.name);
        // Both fault kinds must give the same refusal, and each is tried before the retry.
        for (const DiskFault fault : {DiskFault::full, DiskFault::noSpaceIoError}) {
            ASSERT_TRUE(setSimulatedDiskFault(fault));
            const Reply refused = write.run();
            // The fault is cleared before the checks, so stored() can run its queries and file
            // checks.
            setSimulatedDiskFault(DiskFault::none);
            EXPECT_EQ(refused.error(), (Error{"INTERNAL_ERROR", user_texts::diskFullNotSaved}));
            // Checked right after the refusal; for example, the material count must still be 2
            // after a refused insertPreMeetingMaterials.
            EXPECT_FALSE(write.stored()) << "nothing of it is stored";
        }
        // The retry uses the same closure, so it reaches the same ids and paths that the refused
        // runs did.
        EXPECT_EQ(write.run().action(), 0) << "the same write works once there is space";
        EXPECT_TRUE(write.stored());
    }
    // Waits until the import's progress port has posted a message beginning with the byte 2.
    EXPECT_TRUE(test::waitFor([itemsPort] {
        const auto posted = test::messagesOf(itemsPort);
        return !posted.empty() && posted.back().bytes.front() == 2;
    }));
}

} // namespace
} // namespace cfcore
