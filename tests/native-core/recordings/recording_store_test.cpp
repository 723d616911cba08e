// The recording files of an account: listing, copying out, deleting, and
// meeting ids that must never reach outside the recordings folder.

#include <functional>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include <sys/stat.h>
#include <unistd.h>

#include "common/file_ops.h"
#include "common/partial_file.h"
#include "recordings/live_recording.h"
#include "recordings/recording_store.h"
#include "support/backup_fixtures.h"

namespace cfcore {
namespace {

using test::Bytes;
using test::namesIn;
using test::readBytes;
using test::setModifiedMs;
using test::TempFolder;
using test::writeBytes;
using testing::ElementsAre;
using testing::Field;

// Milliseconds in one day (24 × 3,600,000), so file times can be set whole days before `now`.
constexpr std::int64_t kDayMs = 86'400'000;

// Runs `run` and gives the wire code of the CoreError it throws, or "none" when it returns
// normally; any other exception type is not caught and fails the test.
std::string errorCodeOf(const std::function<void()>& run)
{
    try {
        run();
    } catch (const CoreError& e) {
        return e.wireCode();
    }
    return "none";
}

// Reads `size` bytes from `at`, least significant first; bytes.at throws past the end instead of
// reading beyond it. For example, bytes 0x80 0x3E at offset 24 give 0x3E80 = 16000.
std::uint32_t littleEndian(const Bytes& bytes, std::size_t at, int size)
{
    std::uint32_t value = 0;
    for (int i = 0; i < size; ++i)
        value |= static_cast<std::uint32_t>(bytes.at(at + i)) << (8 * i);
    return value;
}

// Gives each test two empty temporary folders and an account folder path under the first one; the
// account folder itself is not created here.
class RecordingStoreTest : public testing::Test {
protected:
    // The file a meeting id maps to inside the account's recordings folder.
    std::string path(const std::string& meetingId) const { return recordingPathOf(m_account, meetingId); }
    // The partial-file record folder under the data folder; exports are handed it, and failed ones
    // must leave it empty.
    std::string records() const { return partialFileRecordsOf(m_data.path()); }

    TempFolder m_root;
    TempFolder m_data;
    // Built from m_root, so m_root must stay declared above it, because members are initialised in
    // declaration order.
    std::string m_account = m_root / "account";
};

// One meeting id with whether it must be accepted; `name` becomes the test's name.
struct IdCase {
    const char* name;
    std::string id;
    bool valid;
};

// Prints only the case name, so failure output never carries the raw id bytes such as the NUL or
// the non-ASCII ids.
void PrintTo(const IdCase& c, std::ostream* os)
{
    *os << c.name;
}

class MeetingIdTest : public testing::TestWithParam<IdCase> {};

TEST_P(MeetingIdTest, OnlySafeIdsNameAFile)
{
    EXPECT_EQ(isValidMeetingId(GetParam().id), GetParam().valid) << GetParam().id;
}

// 128 characters is the longest id accepted and 129 is refused. The Nul id is built with an
// explicit length of 3 so the NUL stays inside the string. The lambda turns each case name into
// the test name, so names must stay unique identifiers.
INSTANTIATE_TEST_SUITE_P(
    Ids, MeetingIdTest,
    testing::Values(IdCase{"Uuid", "5f0c2a8e-3b1d-4c6e-9a7f-1e2d3c4b5a69", true}, IdCase{"Underscore", "m_1-A", true},
                    IdCase{"Longest", std::string(128, 'a'), true}, IdCase{"TooLong", std::string(129, 'a'), false},
                    IdCase{"Empty", "", false}, IdCase{"DotDot", "..", false}, IdCase{"Parent", "../confera", false},
                    IdCase{"Slash", "a/b", false}, IdCase{"Absolute", "/etc/passwd", false}, IdCase{"Dot", "a.b", false},
                    IdCase{"Backslash", "a\\b", false}, IdCase{"Blank", " a", false},
                    IdCase{"Nul", std::string("a\0b", 3), false}, IdCase{"NonAscii", "会议", false}),
    [](const testing::TestParamInfo<IdCase>& param) { return std::string(param.param.name); });

// 16 kHz mono 16-bit audio takes 32 bytes per millisecond, so 250 ms gives 8,000 sample bytes
// behind a 44-byte header. The stored file is checked for its encrypted form, and the decrypted
// WAV for its header fields.
TEST_F(RecordingStoreTest, TestRecordingsAreSixteenKilohertzMonoWav)
{
    writeTestRecording(m_account, "m1", 250);
    const Bytes onDisk = readBytes(path("m1"));
    EXPECT_EQ(std::string(onDisk.begin(), onDisk.begin() + 4), "CFRA") << "kept encrypted";
    const Bytes wav = test::recordingWav(m_account, "m1");
    // 44 + 250 × 32 = 8,044 bytes.
    ASSERT_EQ(wav.size(), 44u + 250 * 32);
    EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
    EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 16), "WAVEfmt ");
    // The RIFF size at offset 4 counts everything after its own 8 bytes: 8,044 − 8 = 8,036.
    EXPECT_EQ(littleEndian(wav, 4, 4), wav.size() - 8);
    EXPECT_EQ(littleEndian(wav, 20, 2), 1u);      // PCM
    EXPECT_EQ(littleEndian(wav, 22, 2), 1u);      // mono
    EXPECT_EQ(littleEndian(wav, 24, 4), 16000u);
    EXPECT_EQ(littleEndian(wav, 34, 2), 16u);
    EXPECT_EQ(littleEndian(wav, 40, 4), 250u * 32);
    EXPECT_NE(wav, Bytes(wav.size(), 0)) << "a tone, so copies can be told apart";

    // The recordings folder must be private to its owner (0700) and each recording readable only
    // by its owner (0600).
    struct stat st{};
    ASSERT_EQ(::stat(recordingsFolderOf(m_account).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(path("m1").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// A missing recordings folder lists as empty rather than failing. Sizes are those of the plain WAV
// (44 + ms × 32), not of the encrypted file.
TEST_F(RecordingStoreTest, ListsRecordingsNewestFirstAndSkipsEverythingElse)
{
    EXPECT_TRUE(listRecordingFiles(m_account).empty()) << "no folder yet";
    writeTestRecording(m_account, "old", 100);
    writeTestRecording(m_account, "new", 200);
    setModifiedMs(path("old"), 1'000'000);
    // The 500 ms part checks that times are kept to the millisecond, not cut to seconds.
    setModifiedMs(path("new"), 2'000'500);
    const std::string folder = recordingsFolderOf(m_account);
    writeBytes(folder + "/notes.txt", {1});
    writeBytes(folder + "/.new.wav.Ab12Cd", {1});  // an unfinished write
    writeBytes(folder + "/bad.id.wav", {1});
    createPrivateFolder(folder + "/dir.wav");
    // Even a link to a real recording must be skipped, so exactly the two files remain listed.
    ASSERT_EQ(::symlink(path("old").c_str(), (folder + "/link.wav").c_str()), 0);

    EXPECT_THAT(listRecordingFiles(m_account),
                ElementsAre(RecordingInfo{"new", 44 + 200 * 32, 2'000'500}, RecordingInfo{"old", 44 + 100 * 32, 1'000'000}));
}

// The target name has non-ASCII characters and a space. Afterwards the root holds only `.keys`,
// the account and the output, so no temporary file is left behind.
TEST_F(RecordingStoreTest, ExportCopiesTheFileThroughATemporaryFile)
{
    writeTestRecording(m_account, "m1", 300);
    const std::string out = m_root / "导出 录音.wav";
    exportRecordingFile(m_account, "m1", out, records());
    EXPECT_EQ(readBytes(out), test::recordingWav(m_account, "m1"));
    EXPECT_EQ(namesIn(m_root.path()), (std::set<std::string>{".keys", "account", "导出 录音.wav"}));

    // Over an existing file as well.
    writeBytes(out, {9, 9, 9});
    // A 3-byte file already at the target is replaced whole by the full WAV.
    exportRecordingFile(m_account, "m1", out, records());
    EXPECT_EQ(readBytes(out), test::recordingWav(m_account, "m1"));
}

// An unknown id and a relative target are refused as bad requests. A missing parent folder and a
// target that is a folder fail internally. None of them may leave a file in the root, in the
// folder or among the partial-file records.
TEST_F(RecordingStoreTest, ExportFailuresLeaveNothingBehind)
{
    writeTestRecording(m_account, "m1", 10);
    const auto exportTo = [&](const std::string& id, const std::string& out) {
        return errorCodeOf([&] { exportRecordingFile(m_account, id, out, records()); });
    };
    EXPECT_EQ(exportTo("missing", m_root / "x.wav"), "BAD_REQUEST");
    EXPECT_EQ(exportTo("m1", "relative.wav"), "BAD_REQUEST");
    EXPECT_EQ(exportTo("m1", m_root / "no/such/folder.wav"), "INTERNAL_ERROR");
    createPrivateFolder(m_root / "a-folder");
    EXPECT_EQ(exportTo("m1", m_root / "a-folder"), "INTERNAL_ERROR");
    EXPECT_EQ(namesIn(m_root.path()), (std::set<std::string>{".keys", "account", "a-folder"}));
    EXPECT_TRUE(namesIn(m_root / "a-folder").empty());
    EXPECT_TRUE(namesIn(records()).empty()) << "no record left either";
}

// The user is told that the folder cannot be written, not an unknown error.
TEST_F(RecordingStoreTest, AFolderThatCannotBeWrittenIsSaidToBeSo)
{
    writeTestRecording(m_account, "m1", 10);
    writeBytes(m_root / "a-file", {1});
    std::vector<std::string> targets{m_root / "no/such/folder.wav", m_root / "a-file/out.wav"};
    // Root ignores permission bits and could write into a 0500 folder, so that target is only
    // added for other users.
    if (::geteuid() != 0) {
        createPrivateFolder(m_root / "read-only");
        ASSERT_EQ(::chmod((m_root / "read-only").c_str(), 0500), 0);
        targets.push_back(m_root / "read-only/out.wav");
    }
    for (const std::string& target : targets) {
        try {
            exportRecordingFile(m_account, "m1", target, records());
            // Reached only when the export returned without throwing.
            ADD_FAILURE() << target << " was written";
        } catch (const CoreError& e) {
            EXPECT_EQ(e.wireCode(), "INTERNAL_ERROR") << target;
            // The same message is expected for all the targets: a missing folder, a parent that is
            // a file, and a read-only folder.
            EXPECT_STREQ(e.what(), "无法写入所选文件夹，请选择其他位置") << target;
        }
    }
}

TEST_F(RecordingStoreTest, PathTraversalIsRefusedAndTouchesNothing)
{
    writeTestRecording(m_account, "m1", 10);
    // What "../victim" would name if ids were used as they come.
    const std::string victim = m_account + "/victim.wav";
    writeBytes(victim, {1, 2, 3});
    // Each id is either empty, a parent reference, a path through one, or absolute. Delete and
    // export must both refuse each one with BAD_REQUEST before touching any file.
    for (const std::string id : {"../victim", "..", "", "m1/../../victim", "/tmp/x"}) {
        EXPECT_EQ(errorCodeOf([&] { deleteRecordingFile(m_account, id, ""); }), "BAD_REQUEST") << id;
        EXPECT_EQ(errorCodeOf([&] { exportRecordingFile(m_account, id, m_root / "out.wav", records()); }), "BAD_REQUEST") << id;
    }
    // The victim file keeps its bytes, no output was written, and m1 is still the only recording.
    EXPECT_EQ(readBytes(victim), (Bytes{1, 2, 3}));
    EXPECT_FALSE(pathExists(m_root / "out.wav"));
    EXPECT_EQ(listRecordingFiles(m_account).size(), 1u);
}

// A meeting's recording is sealed record by record (64 KiB of samples
// each), an older one chunk by chunk: an export gives the WAV of what can
// be read before the damage, says how long it is, and lists a file cut
// short at what is left of it.
struct DamageCase {
    // Test name shown by PrintTo and by the name generator.
    const char* name;
    bool live;                 // made by a live meeting, else an older recording
    // Changes the stored (encrypted) bytes in place.
    std::function<void(Bytes&)> damage;
    std::uint64_t readable;    // plain WAV bytes an export gives back, 0: none
    std::uint64_t listed;      // the size the list shows
    const char* message;       // what the export says, nullptr: nothing
};

void PrintTo(const DamageCase& c, std::ostream* os)
{
    *os << c.name;
}

class DamagedRecordingTest : public RecordingStoreTest, public testing::WithParamInterface<DamageCase> {};

// Sample bytes per record or chunk: 65,536.
constexpr std::uint64_t kRecord = 64 * 1024;
// Bytes the live format has before its first record.
constexpr std::uint64_t kLiveHeader = 32;
// A live record takes its 65,536 sample bytes plus 40 bytes more.
constexpr std::uint64_t kLiveRecord = kRecord + 40;
// Bytes the older format has before its first chunk.
constexpr std::uint64_t kOldHeader = 16 + 24;
// An older chunk takes 65,536 bytes plus 17 more.
constexpr std::uint64_t kOldChunk = kRecord + 17;
// The live recording: two whole records and 600 bytes; the older one, a
// tone of 5 s: 160,044 bytes in two whole chunks and 28,972 bytes.
constexpr std::uint64_t kLiveWav = 44 + 2 * kRecord + 600;
// 5,000 ms × 32 = 160,000 sample bytes plus the 44-byte header.
constexpr std::uint64_t kOldWav = 44 + 160'000;

// Flips the lowest bit of the byte at `at`; at() throws when `at` lies past the end.
std::function<void(Bytes&)> flipAt(std::uint64_t at)
{
    return [at](Bytes& b) { b.at(at) ^= 0x01; };
}

// Truncates the stored file to `size` bytes.
std::function<void(Bytes&)> cutTo(std::uint64_t size)
{
    return [size](Bytes& b) { b.resize(size); };
}

// Builds one recording, damages its stored file, then checks the size the list shows and what an
// export writes and says. The export may write a file and still throw.
TEST_P(DamagedRecordingTest, AnExportGivesWhatCanBeReadBeforeTheDamage)
{
    const DamageCase& c = GetParam();
    if (c.live) {
        // (2 × 65,536 + 600) / 2 = 65,836 samples. The value i × 13 % 20,000 stays below 20,000,
        // so it fits in int16 and the bytes differ from record to record.
        std::vector<std::int16_t> samples((2 * kRecord + 600) / 2);
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = static_cast<std::int16_t>(i * 13 % 20'000);
        LiveRecording recording(m_account, "m1");
        recording.append(samples);
        recording.finish();
    } else {
        writeTestRecording(m_account, "m1", 5'000);
    }
    const Bytes whole = test::recordingWav(m_account, "m1");
    // Live: 44 + 131,072 + 600 = 131,716 bytes; older: 160,044 bytes.
    ASSERT_EQ(whole.size(), c.live ? kLiveWav : kOldWav);
    Bytes stored = readBytes(path("m1"));
    c.damage(stored);
    writeBytes(path("m1"), stored);
    // The damaged file must still be listed, whatever the damage.
    ASSERT_EQ(listRecordingFiles(m_account).size(), 1u);
    EXPECT_EQ(listRecordingFiles(m_account)[0].sizeBytes, c.listed);

    const std::string out = m_root / "out.wav";
    std::optional<std::string> said;
    try {
        exportRecordingFile(m_account, "m1", out, records());
    } catch (const CoreError& e) {
        EXPECT_EQ(e.wireCode(), "INTERNAL_ERROR");
        said = e.what();
    }
    EXPECT_EQ(said, c.message ? std::optional<std::string>(c.message) : std::nullopt);
    if (c.readable == 0) {
        EXPECT_FALSE(pathExists(out)) << "nothing readable, nothing written";
        return;
    }
    const Bytes exported = readBytes(out);
    ASSERT_EQ(exported.size(), c.readable);
    // The samples that were exported must match the start of the undamaged WAV.
    EXPECT_TRUE(std::equal(exported.begin() + 44, exported.end(), whole.begin() + 44)) << "the samples as recorded";
    // The header is rewritten for the shorter length rather than copied from the whole file.
    EXPECT_EQ(littleEndian(exported, 4, 4), c.readable - 8) << "a WAV of its own";
    EXPECT_EQ(littleEndian(exported, 40, 4), c.readable - 44);
}

// A live file keeps only samples, so its WAV is 44 bytes plus the records that decrypt. An older
// file keeps the whole WAV, header included, so what is readable is a whole number of chunks.
// SecondRecordFlipped hits byte 32 + 65,576 + 500 = 66,108, inside the second record, leaving
// 65,536 sample bytes, 2.05 s at 32,000 bytes/s, shown as 2. LastRecordCut keeps 100 bytes of the
// third record; less 40, that gives 60 bytes listed. OldCutInItsSecondChunk keeps 1,000 − 17 = 983
// bytes of the second chunk in the listed size.
INSTANTIATE_TEST_SUITE_P(
    Damages, DamagedRecordingTest,
    testing::Values(
        DamageCase{"Whole", true, [](Bytes&) {}, kLiveWav, kLiveWav, nullptr},
        DamageCase{"SecondRecordFlipped", true, flipAt(kLiveHeader + kLiveRecord + 500), 44 + kRecord, kLiveWav,
                   "录音文件已损坏，已导出损坏处之前的 2 秒，其后的部分无法读取"},
        DamageCase{"LastRecordCut", true, cutTo(kLiveHeader + 2 * kLiveRecord + 100), 44 + 2 * kRecord,
                   44 + 2 * kRecord + 60, "录音文件已损坏，已导出损坏处之前的 4 秒，其后的部分无法读取"},
        DamageCase{"CutToItsHeader", true, cutTo(kLiveHeader), 0, 44, "录音文件已损坏，无法解密"},
        DamageCase{"FirstRecordFlipped", true, flipAt(kLiveHeader + 100), 0, kLiveWav, "录音文件已损坏，无法解密"},
        DamageCase{"OldThirdChunkFlipped", false, flipAt(kOldHeader + 2 * kOldChunk + 10), 2 * kRecord, kOldWav,
                   "录音文件已损坏，已导出损坏处之前的 4 秒，其后的部分无法读取"},
        DamageCase{"OldCutInItsSecondChunk", false, cutTo(kOldHeader + kOldChunk + 1'000), kRecord,
                   kRecord + 1'000 - 17, "录音文件已损坏，已导出损坏处之前的 2 秒，其后的部分无法读取"},
        DamageCase{"OldFirstChunkFlipped", false, flipAt(kOldHeader + 5), 0, kOldWav, "录音文件已损坏，无法解密"},
        // Neither a recording nor a WAV any more: listed with nothing to
        // give back, and nothing given back.
        DamageCase{"HeaderFlipped", true, flipAt(5), 0, 0, "录音文件已损坏，无法解密"},
        DamageCase{"OldHeaderFlipped", false, flipAt(5), 0, 0, "录音文件已损坏，无法解密"},
        DamageCase{"Overwritten", true, [](Bytes& b) { b.assign(b.size(), 0x5A); }, 0, 0, "录音文件已损坏，无法解密"}),
    [](const testing::TestParamInfo<DamageCase>& param) { return std::string(param.param.name); });

// The third argument names the recording in progress: deleting another id works, the same id twice
// fails because the file is gone, and deleting the one in progress is refused while its file
// stays.
TEST_F(RecordingStoreTest, DeleteRemovesOneRecordingButNotTheOneBeingRecorded)
{
    writeTestRecording(m_account, "m1", 10);
    writeTestRecording(m_account, "live", 10);
    deleteRecordingFile(m_account, "m1", "live");
    EXPECT_FALSE(pathExists(path("m1")));
    EXPECT_EQ(errorCodeOf([&] { deleteRecordingFile(m_account, "m1", "live"); }), "BAD_REQUEST");
    EXPECT_EQ(errorCodeOf([&] { deleteRecordingFile(m_account, "live", "live"); }), "ASR_SESSION_BUSY");
    EXPECT_TRUE(pathExists(path("live")));
}

// With a 30-day cutoff only d31 and d100 go. d30 is exactly 30 days old and is not older, and
// live, at 200 days, is spared as the recording in progress.
TEST_F(RecordingStoreTest, DeleteByAgeRemovesWhatIsOlderThanTheCutoff)
{
    const std::int64_t now = 1'750'000'000'000;
    const std::vector<std::pair<std::string, std::int64_t>> ages{
        {"today", now}, {"d29", now - 29 * kDayMs}, {"d30", now - 30 * kDayMs}, {"d31", now - 31 * kDayMs},
        {"d100", now - 100 * kDayMs}, {"live", now - 200 * kDayMs}};
    for (const auto& [id, ms] : ages) {
        writeTestRecording(m_account, id, 10);
        setModifiedMs(path(id), ms);
    }
    EXPECT_EQ(deleteRecordingsOlderThan(m_account, 30, now, "live"), 2u) << "exactly 30 days is not older";
    // The survivors are listed newest first.
    EXPECT_THAT(listRecordingFiles(m_account), ElementsAre(Field(&RecordingInfo::meetingId, "today"),
                                                           Field(&RecordingInfo::meetingId, "d29"),
                                                           Field(&RecordingInfo::meetingId, "d30"),
                                                           Field(&RecordingInfo::meetingId, "live")));
    // Only live is older than 90 days, and it is spared, so nothing is deleted.
    EXPECT_EQ(deleteRecordingsOlderThan(m_account, 90, now, "live"), 0u);
    // A cutoff of 0 days at now + 1 makes all four files older, today included by 1 ms, and no id
    // is spared.
    EXPECT_EQ(deleteRecordingsOlderThan(m_account, 0, now + 1, ""), 4u);
    EXPECT_TRUE(listRecordingFiles(m_account).empty());
    // An account without a recordings folder deletes nothing and does not throw.
    EXPECT_EQ(deleteRecordingsOlderThan(m_root / "none", 7, now, ""), 0u);
}

} // namespace
} // namespace cfcore
