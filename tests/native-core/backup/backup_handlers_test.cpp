// The backup handlers of the stand-in core, driven on its
// worker as the bridge drives them: replies before events, errors as the
// stream's error item and its end, and a restore that takes effect at the
// next init of the account.

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include "account/identity_store.h"
#include "backup/backup_export.h"
#include "backup/backup_format.h"
#include "backup/staged_restore.h"
#include "cfcore/generated/core_types_wire.h"
#include "common/database.h"
#include "common/file_ops.h"
#include "common/partial_file.h"
#include "core_areas.h"
#include "recordings/live_recording.h"
#include "recordings/recording_store.h"
#include "runtime/runtime.h"
#include "runtime/scheduler.h"
#include "runtime/wire/core_codec.h"
#include "support/backup_fixtures.h"
#include "support/core_calls.h"
#include "support/storage_scan.h"

namespace cfcore {

// Lets gmock print a BackupProgressEvent as {stage, processed, total, "message"} when an
// expectation on events fails; gmock finds this overload by argument-dependent lookup, so it has
// to sit in the event's own namespace.
void PrintTo(const BackupProgressEvent& e, std::ostream* os)
{
    *os << "{" << e.stage << ", " << e.processedBytes << ", " << e.totalBytes << ", \"" << e.message << "\"}";
}

namespace {

using test::Bytes;
using test::call;
using test::messagesOf;
using test::namesIn;
using test::onWorker;
using test::openPort;
using test::readBytes;
using test::Reply;
using test::sinkOn;
using test::TempFolder;
using test::waitFor;
using test::writeBytes;
using testing::ElementsAre;
using testing::Field;
using testing::HasSubstr;
using testing::SizeIs;

// A progress stream as it ended: its items, its error text, where its first
// message was posted.
struct Progress {
    // The decoded items, one per message tagged 0, in the order they were posted.
    std::vector<BackupProgressEvent> items;
    // Text of a message tagged 1; if more than one arrived, the last wins. Stays empty when the
    // stream ended without an error.
    std::optional<std::string> error;
    // Place of the first message on the port, compared with the reply's place to show that the
    // reply was posted first; it stays 0 when nothing arrived.
    std::size_t firstPlace = 0;
};

// Waits until the last message on the port starts with tag 2, the stream's end, then decodes every
// message by its first byte: 0 is an event, 1 an error text, and anything else is skipped.
Progress finishedStream(std::int64_t port)
{
    // A stream that never ends fails the test here, but the messages that did arrive are still
    // decoded below.
    EXPECT_TRUE(waitFor([port] {
        const auto messages = messagesOf(port);
        return !messages.empty() && messages.back().bytes.at(0) == 2;
    })) << "the stream did not end";
    Progress progress;
    const auto messages = messagesOf(port);
    if (!messages.empty())
        progress.firstPlace = messages.front().place;
    for (const auto& [place, message] : messages) {
        // The reader starts one byte in, past the tag, so it sees only the encoded payload.
        cfwire::WireDeserializer reader(message.data() + 1, message.size() - 1);
        if (message[0] == 0)
            progress.items.push_back(cfwire::Codec<BackupProgressEvent>::read(reader));
        else if (message[0] == 1)
            progress.error = std::string(reader.readUtf8());
    }
    return progress;
}

// Account ids, used as folder names under a data root, as in the paths built by the tests.
constexpr char kUserA[] = "5f0c2a8e-3b1d-4c6e-9a7f-1e2d3c4b5a69";
constexpr char kUserB[] = "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";
constexpr char kUserC[] = "9b8a7c6d-5e4f-4b3a-9c2d-1e0f9a8b7c6d";
// Mixes ASCII and Chinese so the password goes through as multi-byte UTF-8.
constexpr char kPassword[] = "backup-密码-1234";

// Each helper drives one handler through the worker and returns its reply, so a test reads as a
// sequence of calls an application would make.
class BackupServiceTest : public testing::Test {
protected:
    // Records posted messages from the start of each test, so that messagesOf and the stream
    // helpers can read them.
    void SetUp() override { test::capturePostedMessages(); }

    // Inits the core on the given database path and stops the test if the reply's action is not 0.
    // The tests also call it again on an account to get that account's next init, which is where a
    // staged restore takes effect.
    static void open(const std::string& dbPath)
    {
        const Reply opened = call<HandleReply>([&](Core& core, Call<HandleReply> c) {
            core.lifecycle.init(std::move(c), InitArgs{"https://g.invalid/api/v1", dbPath});
        });
        ASSERT_EQ(opened.action(), 0) << "init failed";
    }

    static void set(const std::string& key, const std::string& value)
    {
        // Every setting write is expected to answer with action 0.
        EXPECT_EQ(call<void>([&](Core& core, Call<void> c) { core.settings.configSet(std::move(c), {0, key, value}); }).action(), 0);
    }

    static std::optional<std::string> get(const std::string& key)
    {
        using Value = std::optional<std::string>;
        return call<Value>([&](Core& core, Call<Value> c) { core.settings.configGet(std::move(c), {0, key}); }).value<Value>();
    }

    static void record(const std::string& meetingId, std::int64_t ms) { test::createRecording(meetingId, ms); }
    static std::vector<RecordingInfo> recordings() { return test::listedRecordings(); }

    // Each export gets a fresh sink port, so the events of successive exports in one test never
    // mix. The phone argument is the masked label that a preview later shows.
    static std::pair<Reply, Progress> exportTo(const std::string& target, const std::string& phone = "138****8000")
    {
        const std::int64_t sink = openPort();
        const Reply reply = call<void>([&](Core& core, Call<void> c) {
            std::string password = kPassword;
            core.backup.backupExport(std::move(c), {0, password, target, phone, sinkOn<BackupProgressEvent>(sink)});
        });
        // finishedStream waits for the stream's end, so when this returns the export has fully
        // finished or failed.
        return {reply, finishedStream(sink)};
    }

    // Unlike call, this posts the reply to a port of its own and reads it only after the stream
    // has ended, so the reply and the events can be read side by side.
    static std::pair<Reply, Progress> importFrom(const std::string& file, const std::string& password = kPassword)
    {
        const std::int64_t sink = openPort();
        const std::int64_t replyPort = openPort();
        onWorker([&] {
            Core::instance().backup.backupImport(Call<BackupImportResult>(replyPort),
                                                 {0, file, password, sinkOn<BackupProgressEvent>(sink)});
        });
        Progress progress = finishedStream(sink);
        const auto replies = messagesOf(replyPort);
        // Exactly one reply is expected. When none came, a default Reply is returned so that later
        // checks fail rather than crash.
        EXPECT_THAT(replies, SizeIs(1));
        return {replies.empty() ? Reply{} : Reply{replies.front().bytes, replies.front().place}, std::move(progress)};
    }

    static Reply preview(const std::string& file, const std::string& password)
    {
        // Preview decrypts the header with the password and answers with the backup's label and
        // counts, or with an error code and message.
        return call<BackupPreviewInfo>([&](Core& core, Call<BackupPreviewInfo> c) {
            core.backup.backupPreview(std::move(c), {0, file, password});
        });
    }

    // Every data root and backup file lives under this folder, so namesIn on it can show that
    // nothing stray was left behind.
    TempFolder m_root;
};

TEST_F(BackupServiceTest, ABackupOfOneDataRootIsRestoredIntoAnotherAtItsNextInit)
{
    // Data roots follow <root>/Confera/data/<user id>; "one" and "two" stand for two computers.
    const std::string accountA = m_root / (std::string("one/Confera/data/") + kUserA);
    open(accountA + "/confera.db");
    set("close_behavior", "tray");
    set("theme", "暗色");
    // A stored login, used at the end to check that the login does not travel with the backup.
    onWorker([] { Core::instance().account.storePersistedAuth(AuthResult{"token-a", kUserA, 1900000000}); });
    record("m1", 3000);
    record("m2", 200);
    // Two recordings, of 3000 ms and 200 ms, make up the list the restore has to reproduce
    // exactly.
    const std::vector<RecordingInfo> listA = recordings();
    ASSERT_THAT(listA, SizeIs(2));

    const std::string file = m_root / "备份 1.cfb";
    const auto [reply, progress] = exportTo(file);
    EXPECT_EQ(reply.action(), 0);
    // Places order posted messages, so a smaller place means the reply was posted before the first
    // event.
    EXPECT_LT(reply.place, progress.firstPlace) << "the reply comes before the events";
    EXPECT_EQ(progress.error, std::nullopt);
    // The expected order of stages is snapshot, verify, db, one event per recording named
    // <meeting>.wav, then done.
    ASSERT_GE(progress.items.size(), 6u);
    EXPECT_EQ(progress.items.front(), (BackupProgressEvent{"snapshot", 0, 0, ""}));
    EXPECT_EQ(progress.items[1], (BackupProgressEvent{"verify", 0, 0, "检查录音文件…"}));
    EXPECT_EQ(progress.items[2].stage, "db");
    EXPECT_THAT(progress.items, testing::Contains(Field(&BackupProgressEvent::message, listA[0].meetingId + ".wav")));
    EXPECT_THAT(progress.items, testing::Contains(Field(&BackupProgressEvent::message, listA[1].meetingId + ".wav")));
    EXPECT_EQ(progress.items.back(), (BackupProgressEvent{"done", 0, 0, "备份完成"}));
    // The file is written beside its target under another name and then takes the target's place,
    // so only the finished file may remain.
    EXPECT_THAT(namesIn(m_root.path()), ElementsAre("one", "备份 1.cfb")) << "no temporary file beside it";
    EXPECT_THAT(namesIn(accountA), ElementsAre("confera.db", "confera.db-shm", "confera.db-wal", "recordings"))
        << "no snapshot left";

    const Bytes bytes = readBytes(file);
    // An export from the handler uses libsodium's moderate opslimit and memlimit for the key; the
    // round-trip test below passes the minimum values directly.
    const BackupHeader header = decodeHeader(bytes.data(), bytes.size());
    EXPECT_EQ(header.kdf.opsLimit, crypto_pwhash_OPSLIMIT_MODERATE);
    EXPECT_EQ(header.kdf.memLimit, crypto_pwhash_MEMLIMIT_MODERATE);

    // This password differs from the right one only in its last character. The code's single
    // message covers both a wrong password and a damaged file.
    const Reply wrong = preview(file, "backup-密码-1235");
    EXPECT_EQ(wrong.error(), (std::pair<std::string, std::string>{"WRONG_PASSWORD", "备份密码错误或备份文件已损坏"}));
    // A real WAV file taken from the account, used as a file that is readable but is not a backup.
    writeBytes(m_root / "song.wav", readBytes(recordingPathOf(accountA, "m2")));
    const auto [notBackupCode, notBackupMessage] = preview(m_root / "song.wav", kPassword).error();
    EXPECT_EQ(notBackupCode, "IMPORT_VALIDATION");
    EXPECT_THAT(notBackupMessage, HasSubstr("不是有效的备份文件"));
    const BackupPreviewInfo info = preview(file, kPassword).value<BackupPreviewInfo>();
    EXPECT_EQ(info.userId, kUserA);
    EXPECT_EQ(info.phoneMasked, "138****8000");
    EXPECT_EQ(info.meetingCount, 0u) << "no meetings table yet";
    EXPECT_EQ(info.recordingCount, 2u);
    EXPECT_EQ(info.appVersion, "1.0.3");
    EXPECT_GE(info.schemaVersion, 2u);
    // createdAtMs comes from the scheduler's clock and must be within two minutes of it.
    EXPECT_NEAR(static_cast<double>(info.createdAtMs), static_cast<double>(Scheduler::instance().nowMs()), 120'000.0);

    // The other computer: a different data root with data of its own.
    const std::string accountB = m_root / (std::string("two/Confera/data/") + kUserB);
    // Account B has data of its own, which the restore has to replace rather than merge with.
    open(accountB + "/confera.db");
    set("theme", "亮色");
    record("live", 100);

    // While a meeting is marked as recording, the import is refused with ASR_SESSION_BUSY before
    // any event, and deleting that meeting's recording is refused too.
    onWorker([] { Core::instance().context.setRecordingMeetingId("live"); });
    const auto [refusedReply, refused] = importFrom(file);
    EXPECT_EQ(refusedReply.error().first, "ASR_SESSION_BUSY");
    EXPECT_TRUE(refused.items.empty());
    EXPECT_THAT(refused.error.value_or(""), HasSubstr("会议录制中"));
    EXPECT_EQ(call<void>([](Core& core, Call<void> c) { core.recordings.deleteRecording(std::move(c), {0, "live"}); })
                  .error()
                  .first,
              "ASR_SESSION_BUSY");
    // Clears the mark so that the next import is allowed.
    onWorker([] { Core::instance().context.setRecordingMeetingId(""); });

    const auto [importReply, imported] = importFrom(file);
    // The second field is 2, the number of recordings in the backup.
    EXPECT_EQ(importReply.value<BackupImportResult>(), (BackupImportResult{0, 2}));
    EXPECT_LT(importReply.place, imported.firstPlace);
    EXPECT_EQ(imported.error, std::nullopt);
    ASSERT_GE(imported.items.size(), 5u);
    EXPECT_EQ(imported.items.front().stage, "import_db");
    EXPECT_THAT(imported.items, testing::Contains(Field(&BackupProgressEvent::stage, "import_recording")));
    EXPECT_EQ(imported.items.back(), (BackupProgressEvent{"done", 0, 0, "恢复完成，重启应用后生效"}));
    // The import only stages the restore; the live database of B keeps its own theme until B's
    // next init.
    EXPECT_EQ(get("theme"), "亮色") << "nothing changes before the next start";

    // Another account of the same root, then B again: its next init.
    open(m_root / (std::string("two/Confera/data/") + kUserC + "/confera.db"));
    // Account C is opened first, so this open of B is a fresh init of it, which applies what was
    // staged.
    open(accountB + "/confera.db");
    EXPECT_EQ(get("theme"), "暗色");
    EXPECT_EQ(get("close_behavior"), "tray");
    using Auth = std::optional<AuthResult>;
    EXPECT_EQ(call<Auth>([](Core& core, Call<Auth> c) { core.account.loadPersistedAuth(std::move(c), {}); }).value<Auth>(),
              std::nullopt)
        << "the login does not travel with the backup";
    // B's recordings are now exactly A's list, with the same WAV bytes, and B's own "live"
    // recording is gone.
    EXPECT_EQ(recordings(), listA);
    for (const RecordingInfo& r : listA)
        EXPECT_EQ(test::recordingWav(accountB, r.meetingId), test::recordingWav(accountA, r.meetingId));
    EXPECT_FALSE(pathExists(recordingPathOf(accountB, "live")));
    // Once applied, the staged restore is no longer ready, so a later init does not apply it
    // again.
    EXPECT_FALSE(isRestoreReady(accountB));
}

// A meeting left unfinished by a crash keeps its audio aside until it
// resumes; a backup carries that audio as the meeting's recording, and the
// meeting resumed where the backup is restored goes on after it.
TEST_F(BackupServiceTest, TheAudioOfAMeetingLeftByACrashTravelsWithTheBackup)
{
    const std::string accountA = m_root / (std::string("one/Confera/data/") + kUserA);
    open(accountA + "/confera.db");
    // Half the samples of a GrowingRecordingFile record, so before holds 2 × half, exactly one
    // record's worth.
    constexpr std::size_t kRecordSamples = GrowingRecordingFile::kRecordSamples / 2;
    std::vector<std::int16_t> before(2 * kRecordSamples);
    for (std::size_t i = 0; i < before.size(); ++i)
        before[i] = static_cast<std::int16_t>(i * 11 % 30'000);
    {
        // Leaving the scope without finish() leaves the audio aside, as a crash would.
        LiveRecording killed(accountA, "m-crashed");
        killed.append(before);
    }
    {
        // The meeting recording now: its audio is still being written.
        LiveRecording live(accountA, "m-live");
        live.append(std::vector<std::int16_t>(kRecordSamples, 5));
    }
    // Marked as recording during the export, so m-live's audio stays out and is left as it is.
    onWorker([] { Core::instance().context.setRecordingMeetingId("m-live"); });
    const std::string file = m_root / "备份.cfb";
    const auto [exportReply, exported] = exportTo(file);
    onWorker([] { Core::instance().context.setRecordingMeetingId(""); });
    EXPECT_EQ(exported.error, std::nullopt);
    // The count of 1 is m-crashed alone: its leftover audio counts as its recording.
    EXPECT_EQ(preview(file, kPassword).value<BackupPreviewInfo>().recordingCount, 1u) << "counted with it";
    // After the export only m-live still has leftover audio, yet resuming m-crashed below still
    // finds all of its samples.
    EXPECT_EQ(LiveRecording::meetingsWithLeftovers(accountA), (std::set<std::string>{"m-live"}));
    {
        // Resumed here, the meeting goes on after it as before.
        LiveRecording resumed(accountA, "m-crashed");
        EXPECT_EQ(resumed.sampleCount(), before.size());
    }

    const std::string accountB = m_root / (std::string("two/Confera/data/") + kUserB);
    open(accountB + "/confera.db");
    const auto [importReply, imported] = importFrom(file);
    EXPECT_EQ(imported.error, std::nullopt);
    open(m_root / (std::string("two/Confera/data/") + kUserC + "/confera.db"));
    open(accountB + "/confera.db");
    ASSERT_THAT(recordings(), ElementsAre(Field(&RecordingInfo::meetingId, "m-crashed")));
    // 44 bytes of WAV header plus 2 bytes per 16-bit sample.
    EXPECT_EQ(recordings()[0].sizeBytes, 44 + before.size() * 2);

    const std::vector<std::int16_t> after(700, -9);
    {
        LiveRecording resumed(accountB, "m-crashed");
        // Resumed in account B after the restore, the meeting continues right after the restored
        // samples.
        EXPECT_EQ(resumed.sampleCount(), before.size()) << "goes on after the restored audio";
        resumed.append(after);
        resumed.finish();
    }
    const Bytes wav = test::recordingWav(accountB, "m-crashed");
    ASSERT_EQ(wav.size(), 44 + (before.size() + after.size()) * 2);
    for (const auto& [at, sample] : {std::pair{std::size_t{0}, before.front()}, std::pair{before.size() - 1, before.back()},
                                     std::pair{before.size(), after.front()}}) {
        // Samples are little-endian from byte 44 on, so sample i is bytes 44+2i and 45+2i.
        // Checking the first and last of before and the first of after shows the join is seamless.
        EXPECT_EQ(static_cast<std::int16_t>(wav[44 + 2 * at] | (wav[45 + 2 * at] << 8)), sample) << at;
    }
}

// A damaged recording does not stop the backup: it goes in up to its
// damage, one of which nothing can be read stays out, and the end says
// which meetings' recordings they are and what of each was kept. The
// restore brings back what was kept.
TEST_F(BackupServiceTest, DamagedRecordingsGoInAsFarAsTheyCanBeReadAndAreNamed)
{
    const std::string accountA = m_root / (std::string("one/Confera/data/") + kUserA);
    open(accountA + "/confera.db");
    // Saves a draft meeting and returns its id; the draft's title is the name the done message
    // uses for its recording.
    const auto draft = [](const std::string& title) {
        return call<std::string>([&](Core& core, Call<std::string> c) {
                   core.meetings.meetingSaveDraft(std::move(c), {0, std::nullopt, title, std::nullopt, std::nullopt, {}});
               })
            .value<std::string>();
    };
    const std::string weekly = draft("周会");
    const std::string review = draft("评审");
    // Named in bytes although it equals the record's sample count; the restored data length below
    // is checked against this same number.
    constexpr std::size_t kRecordBytes = GrowingRecordingFile::kRecordSamples;
    // One sample count more than 300 past a record's length, so each finished recording spans more
    // than one record.
    std::vector<std::int16_t> samples(kRecordBytes + 300);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::int16_t>(i * 7 % 25'000);
    for (const std::string& meeting : {weekly, review}) {
        LiveRecording recording(accountA, meeting);
        recording.append(samples);
        recording.finish();
    }
    // A whole 1000 ms recording; it is restored as 32,000 data bytes, 32 bytes per millisecond.
    record("m-whole", 1000);
    const Bytes weeklyWav = test::recordingWav(accountA, weekly);
    // Flips the low bit of one stored byte and sets the file's modified time, damaging the
    // recording without changing its size.
    const auto damage = [&](const std::string& meeting, std::size_t at, std::int64_t modifiedMs) {
        Bytes stored = readBytes(recordingPathOf(accountA, meeting));
        stored.at(at) ^= 0x01;
        writeBytes(recordingPathOf(accountA, meeting), stored);
        test::setModifiedMs(recordingPathOf(accountA, meeting), modifiedMs);
    };
    // The second record of the weekly meeting's, the header of the review's.
    damage(weekly, 32 + (kRecordBytes + 40) + 100, 2'000'000);
    damage(review, 5, 1'000'000);

    const std::string file = m_root / "备份.cfb";
    const auto [reply, exported] = exportTo(file);
    EXPECT_EQ(exported.error, std::nullopt);
    ASSERT_FALSE(exported.items.empty());
    // The export still succeeds; its done message names each damaged meeting by title and says
    // what of its recording was kept.
    EXPECT_EQ(exported.items.back(), (BackupProgressEvent{"done", 0, 0,
                                                          "备份完成，但部分录音已损坏：\n"
                                                          "「周会」的录音只备份了损坏处之前的 2 秒\n"
                                                          "「评审」的录音无法读取，未放入备份"}));
    // The weekly meeting's kept part and m-whole; the review's recording is left out.
    EXPECT_EQ(preview(file, kPassword).value<BackupPreviewInfo>().recordingCount, 2u) << "what the backup holds";

    const std::string accountB = m_root / (std::string("two/Confera/data/") + kUserB);
    open(accountB + "/confera.db");
    const auto [importReply, imported] = importFrom(file);
    EXPECT_EQ(imported.error, std::nullopt);
    open(m_root / (std::string("two/Confera/data/") + kUserC + "/confera.db"));
    open(accountB + "/confera.db");
    const Bytes restored = test::recordingWav(accountB, weekly);
    // Only the data before the damaged record is restored: the 44-byte header plus kRecordBytes
    // bytes.
    ASSERT_EQ(restored.size(), 44 + kRecordBytes);
    EXPECT_TRUE(std::equal(restored.begin() + 44, restored.end(), weeklyWav.begin() + 44)) << "the samples kept";
    // Bytes 40 to 42 are the low three bytes of the WAV data-size field, which must match the
    // shortened data.
    EXPECT_EQ(restored[40] | restored[41] << 8 | restored[42] << 16, static_cast<int>(kRecordBytes)) << "counted";
    EXPECT_EQ(test::recordingWav(accountB, "m-whole").size(), 44 + 32'000u);
    // A recording that nothing could be read from is absent after the restore, not an empty file.
    EXPECT_FALSE(pathExists(recordingPathOf(accountB, review)));
}

// A strings-style look at every file of the data roots, while the export
// runs, after it, after the import is staged and after the restore, finds
// no meeting text, token or phone number; the restore still brings the text
// back.
TEST_F(BackupServiceTest, ARoundTripLeavesNothingReadableOnDisk)
{
    constexpr char kTranscript[] = "ROUNDTRIP-MARKER 项目预算下周定稿";
    constexpr char kToken[] = "tok-9d2e61b0c4a84f7e0b13";
    constexpr char kPhone[] = "13987654321";
    // Meeting text, a login token and a phone number, none of which may appear in plain text in
    // any file under the test folder.
    const std::vector<std::string> markers{kTranscript, kToken, kPhone};
    const std::string rootA = m_root / "one/Confera/data";
    const std::string accountA = rootA + "/" + kUserA;
    open(accountA + "/confera.db");
    set("note.1", kTranscript);
    onWorker([&] {
        Core::instance().account.storePersistedAuth(AuthResult{kToken, kUserA, 1900000000});
        // Stores the phone under root A, so the scan would find it if the phone were written
        // unencrypted anywhere.
        IdentityStore(rootA).userIdFor(kPhone, 1);
    });
    record("m1", 3000);

    const std::string file = m_root / "备份.cfb";
    int looks = 0;
    // Writes the backup directly rather than through the handler, so the scan can run after every
    // progress event and the minimum KDF limits keep the test fast.
    onWorker([&] {
        const ExportSnapshot snapshot = takeExportSnapshot(Core::instance().context.database(), accountA);
        writeBackupFile(snapshot, file, partialFileRecordsOf(rootA), kPassword, BackupLabel{kUserA, "139****4321", Scheduler::instance().nowMs()},
                        KdfParams{crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN},
                        [&](const BackupProgressEvent&) {
                            ++looks;
                            test::expectNoMarkerIn(m_root.path(), markers);
                        });
    });
    // At least three scans, so the disk was checked while the database and the recording were
    // being packed.
    EXPECT_GE(looks, 3) << "looked while the database and the recording were packed";
    test::expectNoMarkerIn(m_root.path(), markers);

    const std::string accountB = m_root / (std::string("two/Confera/data/") + kUserB);
    open(accountB + "/confera.db");
    const auto [importReply, imported] = importFrom(file);
    EXPECT_EQ(importReply.value<BackupImportResult>(), (BackupImportResult{0, 1}));
    EXPECT_EQ(imported.error, std::nullopt);
    // Right after the import the restore is staged but not applied, and the scan shows the staged
    // data is not readable either.
    EXPECT_TRUE(isRestoreReady(accountB));
    test::expectNoMarkerIn(m_root.path(), markers);

    open(m_root / (std::string("two/Confera/data/") + kUserC + "/confera.db"));
    open(accountB + "/confera.db");
    // After B's next init the note is readable through the settings call, though never from the
    // disk.
    EXPECT_EQ(get("note.1"), kTranscript);
    test::expectNoMarkerIn(m_root.path(), markers);
}

using CodeAndMessage = std::pair<std::string, std::string>;

// A failure before anything is written answers the call with its code; the
// stream carries it too and ends.
TEST_F(BackupServiceTest, ExportFailuresAnswerTheCallAndEndTheStream)
{
    open(m_root / (std::string("one/Confera/data/") + kUserA + "/confera.db"));
    // A regular file, so a target path that goes through it as a folder cannot be written.
    writeBytes(m_root / "a-file", {1});
    const std::string phone = "138****8000";
    // Each case is a target that fails before any file is written, together with the error code
    // and user message expected in the reply.
    const struct {
        std::string target;
        std::string phone;
        CodeAndMessage reply;
    } cases[] = {
        {"relative.cfb", phone, {"INTERNAL_ERROR", "备份文件路径无效"}},
        {m_root.path(), phone, {"INTERNAL_ERROR", "备份文件路径是一个文件夹"}},
        {m_root / "missing/backup.cfb", phone, {"INTERNAL_ERROR", "无法写入所选文件夹，请选择其他位置"}},
        {m_root / "a-file/backup.cfb", phone, {"INTERNAL_ERROR", "无法写入所选文件夹，请选择其他位置"}},
        {m_root / "backup.cfb", std::string(51, '*'), {"CONTENT_TOO_LONG", "账号标识不能超过 50 字"}},
    };
    for (const auto& [target, label, expected] : cases) {
        const auto [reply, progress] = exportTo(target, label);
        EXPECT_EQ(reply.error(), expected) << target;
        EXPECT_LT(reply.place, progress.firstPlace) << target;
        // No progress events precede the error; the stream carries only the error text and its
        // end.
        EXPECT_TRUE(progress.items.empty()) << target;
        EXPECT_THAT(progress.error.value_or(""), HasSubstr("导出失败")) << target;
    }
    // No case created anything, not even backup.cfb from the last one, whose path itself was
    // valid.
    EXPECT_THAT(namesIn(m_root.path()), ElementsAre("a-file", "one"));
}

// The file's own failures keep their code and a text for the user, in
// Chinese; what the system said goes to the stream, which only the log
// reads.
TEST_F(BackupServiceTest, AnImportThatFailsLeavesNoStagingBehind)
{
    const std::string account = m_root / (std::string("one/Confera/data/") + kUserA);
    open(account + "/confera.db");
    // 100 bytes of the same value: readable, but not a backup.
    writeBytes(m_root / "junk.cfb", Bytes(100, 7));
    const struct {
        std::string file;
        CodeAndMessage reply;
    } cases[] = {
        {m_root / "junk.cfb", {"IMPORT_VALIDATION", "所选文件不是有效的备份文件（.cfb）"}},
        {m_root / "missing.cfb", {"IMPORT_VALIDATION", "无法读取所选的备份文件，请确认文件存在且可以访问"}},
    };
    for (const auto& [file, expected] : cases) {
        const auto [reply, progress] = importFrom(file);
        EXPECT_EQ(reply.error(), expected) << file;
        // Preview and import give the same code and message for the same file.
        EXPECT_EQ(preview(file, kPassword).error(), expected) << file;
        EXPECT_TRUE(progress.items.empty());
        EXPECT_THAT(progress.error.value_or(""), HasSubstr("导入失败")) << file;
    }
    // The account folder holds only its database files, so a failed import stages nothing.
    EXPECT_THAT(namesIn(account), ElementsAre("confera.db", "confera.db-shm", "confera.db-wal"));
}

// A restore that fails after its password was found right can tell the
// application only through its stream: a reason no retry mends goes there
// in the user's words.
TEST_F(BackupServiceTest, ARestoreStoppedAfterThePasswordSaysWhy)
{
    const std::string account = m_root / (std::string("one/Confera/data/") + kUserA);
    open(account + "/confera.db");
    const std::string file = m_root / "no-database.cfb";
    // The last argument is the schema version the file declares: 1 here, 999 for the newer-version
    // test, 2 for the superseding-preview test.
    test::writeBackupHolding(file, kPassword, Bytes(8192, 0x42), 1);
    EXPECT_EQ(preview(file, kPassword).action(), 0) << "the file itself is whole";
    const auto [reply, progress] = importFrom(file);
    // The reply comes as soon as the password is found right, so the later failure can only be
    // reported on the stream.
    EXPECT_EQ(reply.action(), 0) << "answered once the password was right";
    EXPECT_EQ(progress.error, "备份中的数据库已损坏或不完整");
    // Nothing is staged after the database inside the backup is found damaged.
    EXPECT_FALSE(isRestoreReady(account));
}

// The schema version is checked before the preview says yes, and the
// import says the same.
TEST_F(BackupServiceTest, ABackupFromANewerVersionIsRefusedAtThePreview)
{
    const std::string account = m_root / (std::string("one/Confera/data/") + kUserA);
    open(account + "/confera.db");
    const std::string file = m_root / "newer.cfb";
    // Schema version 999, newer than this build knows, so both the preview and the import refuse
    // the file.
    test::writeBackupHolding(file, kPassword, Bytes(1000, 3), 999);
    const CodeAndMessage newer{"IMPORT_VALIDATION", "备份文件来自更新版本的应用，请升级后再导入"};
    EXPECT_EQ(preview(file, kPassword).error(), newer);
    const auto [reply, progress] = importFrom(file);
    EXPECT_EQ(reply.error(), newer);
    EXPECT_TRUE(progress.items.empty());
    EXPECT_FALSE(isRestoreReady(account));
}

// A preview cannot be cancelled from the application: one left running by
// a closed dialog stops when the next one starts, and only one derives a
// key at a time.
TEST_F(BackupServiceTest, ANewerPreviewSupersedesOneStillRunning)
{
    const std::string file = m_root / "small.cfb";
    test::writeBackupHolding(file, kPassword, Bytes(1000, 3), 2);
    // The first preview reads a pipe, so it is still running when the
    // second one starts, whichever thread runs first.
    const std::string pipe = m_root / "slow.cfb";
    // A named pipe: whatever opens it for reading blocks until a writer arrives, which keeps the
    // first preview running.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::int64_t first = openPort();
    const std::int64_t second = openPort();
    onWorker([&] {
        // Both previews are started from one worker task, the one on the pipe first.
        Core::instance().backup.backupPreview(Call<BackupPreviewInfo>(first), {0, pipe, kPassword});
        Core::instance().backup.backupPreview(Call<BackupPreviewInfo>(second), {0, file, kPassword});
    });
    // Opening the pipe for writing waits for the first preview to open it for reading; the feeder
    // then writes a whole valid backup, so the first preview could have succeeded on its own.
    std::thread feeder([&] {
        const Bytes bytes = readBytes(file);
        const int fd = ::open(pipe.c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        ::close(fd);
    });
    // Waits until both ports have a reply; the superseded preview answers too, with an error.
    ASSERT_TRUE(waitFor([&] { return !messagesOf(first).empty() && !messagesOf(second).empty(); }));
    feeder.join();
    // The place is not checked here, so 0 is passed.
    const Reply superseded{messagesOf(first).front().bytes, 0};
    EXPECT_EQ(superseded.error(), (CodeAndMessage{"INTERNAL_ERROR", "已开始新的备份预览，此次预览已取消"}));
    const Reply latest{messagesOf(second).front().bytes, 0};
    // The second preview answers normally, reading schema version 2 from the file written at the
    // top of the test.
    EXPECT_EQ(latest.value<BackupPreviewInfo>().schemaVersion, 2u);
}

// What a killed export was writing beside the user's file goes at the next
// start of its data root.
TEST_F(BackupServiceTest, TheNextInitRemovesWhatAKilledExportWasWriting)
{
    const std::string dataRoot = m_root / "one/Confera/data";
    const std::string records = partialFileRecordsOf(dataRoot);
    createPrivateFolders(records);
    // The pid of a process that has ended, so the partial file looks like the leftover of a killed
    // export.
    const std::string gone = std::to_string(test::pidOfEndedProcess());
    // Partial files sit beside the target with this name: a dot, the target's name,
    // ".confera-partial-", the pid and a suffix.
    const std::string partial = m_root / (".备份.cfb.confera-partial-" + gone + "-Ab3dE9");
    writeBytes(partial, Bytes(5000, 1));
    // The record, named by the same pid and suffix, holds the partial file's path; it is how init
    // finds what to remove.
    writeBytes(records + "/" + gone + "-Ab3dE9", Bytes(partial.begin(), partial.end()));
    // The user's existing backup file, which the cleanup must leave in place.
    writeBytes(m_root / "备份.cfb", {7});

    open(dataRoot + "/" + kUserA + "/confera.db");
    // The init removed the partial file and its record and left the user's file alone.
    EXPECT_THAT(namesIn(m_root.path()), ElementsAre("one", "备份.cfb"));
    EXPECT_TRUE(namesIn(records).empty());

    // A new export replaces 备份.cfb and clears its own record when it finishes.
    const auto [reply, progress] = exportTo(m_root / "备份.cfb");
    EXPECT_EQ(progress.error, std::nullopt);
    EXPECT_THAT(namesIn(m_root.path()), ElementsAre("one", "备份.cfb"));
    EXPECT_TRUE(namesIn(records).empty()) << "a finished export leaves no record";
}

} // namespace
} // namespace cfcore
