// The recording of a live meeting on disk: what a killed process left is
// read back to its last whole record and the next recording goes on after
// it; a full disk stops the writing and the end seals what was written in
// place; the sealed file opens only as it was written.

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <functional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/database.h"
#include "common/file_ops.h"
#include "recordings/live_recording.h"
#include "recordings/recording_cipher.h"
#include "recordings/recording_store.h"
#include "support/backup_fixtures.h"

namespace cfcore {
namespace {

using test::Bytes;
using test::namesIn;
using test::readBytes;
using test::TempFolder;
using test::writeBytes;
using testing::ElementsAre;

// One record holds GrowingRecordingFile::kRecordSamples bytes of sample data, which is half as
// many 16-bit samples; the sealed-size check below, where 300 last samples take 600 + 40 bytes,
// relies on this.
constexpr std::size_t kRecordSamples = GrowingRecordingFile::kRecordSamples / 2;
// Bytes ahead of the first record in both the hidden file and the sealed file.
constexpr std::size_t kHeaderSize = 32;
// A whole record on disk: its sample bytes plus 40 bytes around them. A tail shorter than this
// cannot be a whole record.
constexpr std::size_t kFullRecordSize = GrowingRecordingFile::kRecordSamples + 40;

// Samples that tell their part and their place apart.
std::vector<std::int16_t> part(std::size_t count, int seed)
{
    // Values are (i*7 + seed*1009) mod 60000, shifted by -30000 into -30000..29999, which fits
    // int16; seed 1 starts at -28991, so parts with other seeds differ and a misplaced sample
    // shows.
    std::vector<std::int16_t> samples(count);
    for (std::size_t i = 0; i < count; ++i)
        samples[i] = static_cast<std::int16_t>((i * 7 + static_cast<std::size_t>(seed) * 1009) % 60'000 - 30'000);
    return samples;
}

std::vector<std::int16_t> concat(std::vector<std::int16_t> a, const std::vector<std::int16_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::uint32_t littleEndian(const Bytes& bytes, std::size_t at)
{
    std::uint32_t value = 0;
    // Little-endian 32-bit read at `at`; bytes.at throws on a short buffer instead of reading past
    // it.
    for (int i = 0; i < 4; ++i)
        value |= static_cast<std::uint32_t>(bytes.at(at + i)) << (8 * i);
    return value;
}

class LiveRecordingTest : public testing::Test {
protected:
    // The write fault is set through a free function, not per fixture, so each test turns it off
    // here, even when the test failed before it could do so itself.
    void TearDown() override { setWriteFaultForTesting(-1, 0); }

    std::string folder() const { return recordingsFolderOf(m_account); }
    std::string target() const { return recordingPathOf(m_account, m_id); }

    // The one hidden file of the meeting.
    std::string hiddenFile() const
    {
        for (const std::string& name : namesIn(folder())) {
            // The in-progress file is hidden: a dot, the meeting id, ".wav." and a suffix this
            // match leaves open.
            if (name.starts_with("." + m_id + ".wav."))
                return folder() + "/" + name;
        }
        ADD_FAILURE() << "no hidden file";
        return {};
    }

    // The samples of the meeting's recording, after checking its WAV header.
    std::vector<std::int16_t> recorded() const
    {
        const Bytes wav = test::recordingWav(m_account, m_id);
        // The checks assume the canonical 44-byte header: RIFF size at offset 4, sample rate at 24
        // and data size at 40, each little-endian.
        EXPECT_GE(wav.size(), 44u);
        // Stops here so the reads below never go past a short buffer.
        if (wav.size() < 44)
            return {};
        EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
        EXPECT_EQ(littleEndian(wav, 4), wav.size() - 8);
        EXPECT_EQ(littleEndian(wav, 24), 16'000u);
        EXPECT_EQ(littleEndian(wav, 40), wav.size() - 44);
        std::vector<std::int16_t> samples((wav.size() - 44) / 2);
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = static_cast<std::int16_t>(wav[44 + 2 * i] | (wav[45 + 2 * i] << 8));
        return samples;
    }

    TempFolder m_root;
    // gtest builds a new fixture for each test, so each test gets a fresh account folder and no
    // recordings carry over.
    std::string m_account = m_root / "account";
    std::string m_id = "m-1";
};

struct TornTail {
    const char* name;
    // Bytes of junk appended to the hidden file after the kill, to stand for a record that only
    // partly reached the disk.
    std::size_t garbage;
};

class KilledRecordingTest : public LiveRecordingTest, public testing::WithParamInterface<TornTail> {};

// A process killed while recording leaves its whole records and whatever
// part of the next one reached the disk; what it kept in memory is gone.
TEST_P(KilledRecordingTest, TheNextRecordingGoesOnAfterTheLastWholeRecord)
{
    // Two whole records and 5000 more samples; the 5000 never fill a record, so they are lost with
    // the process.
    const std::vector<std::int16_t> before = part(2 * kRecordSamples + 5'000, 1);
    {
        LiveRecording killed(m_account, m_id);
        killed.append(before);
    }
    if (GetParam().garbage > 0) {
        Bytes file = readBytes(hiddenFile());
        for (std::size_t i = 0; i < GetParam().garbage; ++i)
            file.push_back(static_cast<std::uint8_t>(i * 31 + 7));
        writeBytes(hiddenFile(), file);
    }

    const std::vector<std::int16_t> after = part(kRecordSamples + 123, 2);
    LiveRecording resumed(m_account, m_id);
    // Only the two whole records survive, whatever tail follows them.
    EXPECT_EQ(resumed.sampleCount(), 2 * kRecordSamples);
    resumed.append(after);
    resumed.finish();

    const std::vector<std::int16_t> kept(before.begin(), before.begin() + 2 * kRecordSamples);
    EXPECT_EQ(recorded(), concat(kept, after)) << "both parts, in order";
    EXPECT_THAT(namesIn(folder()), ElementsAre(m_id + ".wav"));
}

// Tails: none; 1000 bytes of a torn record; junk exactly the length of a whole record, which must
// still be dropped; and 10 bytes.
INSTANTIATE_TEST_SUITE_P(Tails, KilledRecordingTest,
                         testing::Values(TornTail{"Clean", 0}, TornTail{"TornRecord", 1'000},
                                         TornTail{"WholeRecordOfGarbage", kFullRecordSize},
                                         TornTail{"LessThanANonce", 10}),
                         [](const testing::TestParamInfo<TornTail>& c) { return std::string(c.param.name); });

TEST_F(LiveRecordingTest, AMeetingRecordedAgainGoesOnAfterItsSealedRecording)
{
    const std::vector<std::int16_t> first = part(kRecordSamples + 77, 3);
    const std::vector<std::int16_t> second = part(500, 4);
    {
        LiveRecording recording(m_account, m_id);
        recording.append(first);
        recording.finish();
    }
    LiveRecording again(m_account, m_id);
    // The sealed file comes back with every sample, including the 77-sample last record, not just
    // its whole records.
    EXPECT_EQ(again.sampleCount(), first.size());
    again.append(second);
    again.finish();
    EXPECT_EQ(recorded(), concat(first, second));
    EXPECT_THAT(namesIn(folder()), ElementsAre(m_id + ".wav"));
}

struct FullDisk {
    const char* name;
    bool roomAgainAtTheEnd;
    // Whole records the sealed file must hold after finish().
    std::size_t recordsKept;
};

class FullDiskTest : public LiveRecordingTest, public testing::WithParamInterface<FullDisk> {};

// The disk fills up in the middle of the second record: writing stops once,
// what is on the disk stays, and the end needs no room beyond it.
TEST_P(FullDiskTest, WritingStopsAndTheEndSealsWhatWasWritten)
{
    LiveRecording recording(m_account, m_id);
    // As these tests use it, the first argument is how many more bytes may be written before
    // writes fail with the given errno, and -1 turns the fault off; 1.5 records of room means the
    // first record lands whole and the second is torn.
    setWriteFaultForTesting(kFullRecordSize + kFullRecordSize / 2, ENOSPC);
    const std::vector<std::int16_t> samples = part(3 * kRecordSamples, 5);
    try {
        recording.append(std::span(samples).first(2 * kRecordSamples));
        ADD_FAILURE() << "the full disk was not reported";
    } catch (const FileError& e) {
        EXPECT_EQ(e.errorNumber(), ENOSPC);
    }
    EXPECT_TRUE(recording.stopped());
    // The third record's samples are dropped without a second error.
    EXPECT_NO_THROW(recording.append(std::span(samples).subspan(2 * kRecordSamples))) << "told once";
    struct stat st{};
    ASSERT_EQ(::stat(hiddenFile().c_str(), &st), 0);
    // Half of the second record reached the disk, but the hidden file is trimmed back to the end
    // of the first.
    EXPECT_EQ(static_cast<std::size_t>(st.st_size), kHeaderSize + kFullRecordSize) << "the torn record is cut off";

    // With room again, finish() also writes the second record, so its samples must still be held;
    // with the disk still full, it seals the single record in place.
    if (GetParam().roomAgainAtTheEnd)
        setWriteFaultForTesting(-1, 0);
    recording.finish();
    setWriteFaultForTesting(-1, 0);
    const std::vector<std::int16_t> expected(samples.begin(),
                                             samples.begin() + GetParam().recordsKept * kRecordSamples);
    EXPECT_EQ(recorded(), expected);
    EXPECT_THAT(namesIn(folder()), ElementsAre(m_id + ".wav")) << "no second copy, nothing left";
    ASSERT_EQ(::stat(target().c_str(), &st), 0);
    // Exactly the header plus the kept records; no partial record follows them.
    EXPECT_EQ(static_cast<std::size_t>(st.st_size), kHeaderSize + GetParam().recordsKept * kFullRecordSize);
}

INSTANTIATE_TEST_SUITE_P(Ends, FullDiskTest,
                         testing::Values(FullDisk{"StillFull", false, 1}, FullDisk{"RoomAgain", true, 2}),
                         [](const testing::TestParamInfo<FullDisk>& c) { return std::string(c.param.name); });

// Each pause seals the record being filled, so a process killed while
// paused leaves every sample; after a pause the recording goes on where it
// stopped.
TEST_F(LiveRecordingTest, APauseSealsTheRecordBeingFilledAndTheRecordingGoesOnAfterIt)
{
    const std::vector<std::int16_t> first = part(kRecordSamples + 5'000, 6);
    // first and second together make exactly two records' worth of samples.
    const std::vector<std::int16_t> second = part(kRecordSamples - 5'000, 7);
    const std::vector<std::int16_t> third = part(321, 8);
    {
        LiveRecording recording(m_account, m_id);
        recording.append(first);
        recording.pause();
        EXPECT_EQ(recording.sampleCount(), first.size());
        // A second pause with nothing appended since must not lose or add samples.
        recording.pause();
        recording.append(second);
        recording.pause();
        EXPECT_EQ(recording.sampleCount(), first.size() + second.size());
    }
    // Reopened without finish(): every sample up to the last pause is back, so a pause seals even
    // a partly filled record.
    LiveRecording afterTheKill(m_account, m_id);
    EXPECT_EQ(afterTheKill.sampleCount(), first.size() + second.size()) << "nothing lost while paused";
    afterTheKill.append(third);
    afterTheKill.pause();
    afterTheKill.finish();
    EXPECT_EQ(recorded(), concat(concat(first, second), third));
    EXPECT_THAT(namesIn(folder()), ElementsAre(m_id + ".wav"));
}

// A pause on a full disk that cannot seal the record being filled stops the
// recording there: what follows the pause is not put after a hole.
TEST_F(LiveRecordingTest, APauseOnAFullDiskStopsTheRecordingAtItsLastWholeRecord)
{
    // One whole record plus 5000 samples that only a pause could seal.
    const std::vector<std::int16_t> before = part(kRecordSamples + 5'000, 9);
    LiveRecording recording(m_account, m_id);
    recording.append(before);
    // No room at all, so the pause's first write fails.
    setWriteFaultForTesting(0, ENOSPC);
    try {
        recording.pause();
        ADD_FAILURE() << "the full disk was not reported";
    } catch (const FileError& e) {
        EXPECT_EQ(e.errorNumber(), ENOSPC);
    }
    EXPECT_TRUE(recording.stopped());
    setWriteFaultForTesting(-1, 0);
    // After the stop, samples are taken without error even with room again, but they are not
    // recorded, since they would follow the lost 5000.
    EXPECT_NO_THROW(recording.append(part(500, 10)));
    recording.finish();
    EXPECT_EQ(recorded(), std::vector<std::int16_t>(before.begin(), before.begin() + kRecordSamples));
    EXPECT_THAT(namesIn(folder()), ElementsAre(m_id + ".wav"));
}

struct StoppedRecording {
    const char* name;
    // Stopped by a pause that could not seal it, else by a write.
    bool byAPause;
};

class GoingOnTest : public LiveRecordingTest, public testing::WithParamInterface<StoppedRecording> {};

// A recording stopped by a full disk goes on once it can write again, with
// silence in place of what it missed: it is as long as the meeting, and
// every later sample is at its place in the meeting's time.
TEST_P(GoingOnTest, AStoppedRecordingGoesOnAfterSilenceInPlaceOfWhatItMissed)
{
    // 100 ms at 16 kHz; each record() call of this size stands for one tick of the meeting.
    constexpr std::size_t kTick = 1'600;
    const std::vector<std::int16_t> before = part(kRecordSamples + 5'000, 11);
    const std::vector<std::int16_t> after = part(3 * kTick, 12);
    LiveRecording recording(m_account, m_id);
    // As this test uses it, record() returns true only when it takes up a stopped recording again.
    EXPECT_FALSE(recording.record(before));
    // heard counts the meeting's samples, recorded or not; the finished recording's length must
    // equal it.
    std::size_t heard = before.size();
    setWriteFaultForTesting(0, ENOSPC);
    if (GetParam().byAPause) {
        EXPECT_THROW(recording.pause(), FileError);
    } else {
        EXPECT_THROW(recording.record(part(kRecordSamples, 13)), FileError);
        // The samples of the failed write count as meeting time; a failed pause adds none.
        heard += kRecordSamples;
    }
    ASSERT_TRUE(recording.stopped());
    for (int i = 0; i < 40; ++i, heard += kTick)
        EXPECT_FALSE(recording.record(part(kTick, 14))) << "still full, and told once";
    setWriteFaultForTesting(-1, 0);
    bool wentOn = false;
    // The tick whose record() returns true is counted too, because the for loop's increment runs
    // before !wentOn is checked.
    for (int i = 0; i < 40 && !wentOn; ++i, heard += kTick)
        wentOn = recording.record(part(kTick, 15));
    ASSERT_TRUE(wentOn);
    EXPECT_FALSE(recording.stopped());
    EXPECT_FALSE(recording.record(after));
    heard += after.size();
    recording.finish();

    const std::vector<std::int16_t> samples = recorded();
    ASSERT_EQ(samples.size(), heard) << "as long as the meeting";
    // Only the first whole record of before survives; its 5000-sample tail was lost with the stop.
    EXPECT_TRUE(std::equal(before.begin(), before.begin() + kRecordSamples, samples.begin()));
    EXPECT_TRUE(std::equal(after.begin(), after.end(), samples.end() - static_cast<std::ptrdiff_t>(after.size())));
    // Counting back past after and one tick lands just inside the stretch that stands for the
    // missed time, which must be silence.
    EXPECT_EQ(samples[samples.size() - after.size() - kTick - 1], 0) << "silence in the gap";
    EXPECT_THAT(namesIn(folder()), ElementsAre(m_id + ".wav"));
}

INSTANTIATE_TEST_SUITE_P(Stops, GoingOnTest,
                         testing::Values(StoppedRecording{"ByAWrite", false}, StoppedRecording{"ByAPause", true}),
                         [](const testing::TestParamInfo<StoppedRecording>& c) { return std::string(c.param.name); });

TEST_F(LiveRecordingTest, ARecordingThatCannotBeginLeavesNothing)
{
    // Folders and key exist first, so only the recording's own first writes meet the full disk.
    createPrivateFolders(folder());
    (void)recordingsKeyOf(m_account);  // made before the disk is full
    setWriteFaultForTesting(0, ENOSPC);
    EXPECT_THROW(LiveRecording recording(m_account, m_id), FileError);
    setWriteFaultForTesting(-1, 0);
    // A failed start leaves no hidden file behind.
    EXPECT_TRUE(namesIn(folder()).empty());
}

TEST_F(LiveRecordingTest, WhatAKilledProcessLeftBecomesTheRecordingOrGoes)
{
    // One whole record and 10 samples; only the record can survive.
    const std::vector<std::int16_t> samples = part(kRecordSamples + 10, 6);
    {
        LiveRecording killed(m_account, m_id);
        killed.append(samples);
    }
    {
        LiveRecording empty(m_account, "m-empty");
        // One sample short of a record, so no whole record reaches the disk.
        empty.append(part(kRecordSamples - 1, 7));
    }
    writeBytes(folder() + "/.m-old.wav.Ab12Cd", Bytes(5'000, 0x5A));  // sealed by a key that died with its process
    writeBytes(folder() + "/.not-a-leftover", Bytes(10, 1));
    writeBytes(folder() + "/.m-3.wav.abc", Bytes(10, 1));
    // Only these three meetings count; neither .not-a-leftover nor m-3's file is expected in the
    // set.
    EXPECT_EQ(LiveRecording::meetingsWithLeftovers(m_account), (std::set<std::string>{"m-1", "m-empty", "m-old"}));

    // Seals what the hidden file holds as the meeting's recording; the 10 trailing samples are
    // gone.
    EXPECT_TRUE(LiveRecording::finishLeftover(m_account, m_id));
    EXPECT_EQ(recorded(), std::vector<std::int16_t>(samples.begin(), samples.begin() + kRecordSamples));
    EXPECT_FALSE(LiveRecording::finishLeftover(m_account, m_id)) << "nothing left";
    // A leftover with no whole record, or one that cannot be read, yields false and is still
    // removed, as the listing below shows.
    EXPECT_FALSE(LiveRecording::finishLeftover(m_account, "m-empty"));
    EXPECT_FALSE(LiveRecording::finishLeftover(m_account, "m-old"));
    // The two files that never counted as leftovers are left in place.
    EXPECT_THAT(namesIn(folder()), ElementsAre(".m-3.wav.abc", ".not-a-leftover", m_id + ".wav"));

    // A recording the meeting has is not replaced by what was left.
    {
        LiveRecording killed(m_account, "m-2");
        killed.append(samples);
    }
    // A recording for m-2 now exists beside its leftover.
    writeTestRecording(m_account, "m-2", 1'000);
    const Bytes earlier = readBytes(recordingPathOf(m_account, "m-2"));
    EXPECT_FALSE(LiveRecording::finishLeftover(m_account, "m-2"));
    EXPECT_EQ(readBytes(recordingPathOf(m_account, "m-2")), earlier);
    // Drops m-2's hidden file; m-3's file still does not count, so the set is empty.
    LiveRecording::removeLeftovers(m_account, "m-2");
    EXPECT_TRUE(LiveRecording::meetingsWithLeftovers(m_account).empty());
}

// Every change to a sealed recording is found when it is read.
TEST_F(LiveRecordingTest, ASealedRecordingOpensOnlyAsItWasWritten)
{
    const std::vector<std::int16_t> samples = part(2 * kRecordSamples + 300, 8);
    {
        LiveRecording recording(m_account, m_id);
        recording.append(samples);
        recording.finish();
    }
    const Bytes sealed = readBytes(target());
    // Header, two full records, then the last record's 600 sample bytes plus its 40 bytes of
    // framing.
    ASSERT_EQ(sealed.size(), kHeaderSize + 2 * kFullRecordSize + 600 + 40);
    EXPECT_EQ(recorded(), samples);
    const std::vector<RecordingInfo> listed = listRecordingFiles(m_account);
    ASSERT_EQ(listed.size(), 1u);
    // The listed size is that of the WAV the file opens to, 44 header bytes plus two per sample,
    // not the sealed file's size.
    EXPECT_EQ(listed[0].sizeBytes, 44u + samples.size() * 2) << "listed with its WAV's size";

    struct Change {
        const char* name;
        std::function<void(Bytes&)> apply;
    };
    // Flips the low bit of the byte at a fixed offset.
    const auto flip = [](std::size_t at) { return [at](Bytes& b) { b.at(at) ^= 0x01; }; };
    const std::vector<Change> changes = {
        {"size in the header", flip(8)},
        {"file name", flip(20)},
        {"nonce of the first record", flip(kHeaderSize)},
        {"samples of the first record", flip(kHeaderSize + 100)},
        {"samples of the last record", flip(sealed.size() - 30)},
        {"tag of the last record", flip(sealed.size() - 1)},
        {"cut by a byte", [](Bytes& b) { b.pop_back(); }},
        {"cut to its whole records", [](Bytes& b) { b.resize(kHeaderSize + 2 * kFullRecordSize); }},
        {"one byte more", [](Bytes& b) { b.push_back(0); }},
        {"two records swapped",
         [](Bytes& b) {
             // Swaps the first two records. Each one stays intact, so only a check of their order
             // can catch it.
             std::swap_ranges(b.begin() + kHeaderSize, b.begin() + kHeaderSize + kFullRecordSize,
                              b.begin() + kHeaderSize + kFullRecordSize);
         }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        // Each change starts from an untouched copy, so every change is tested on its own and must
        // make the read throw.
        Bytes changed = sealed;
        change.apply(changed);
        writeBytes(target(), changed);
        EXPECT_THROW(test::recordingWav(m_account, m_id), CoreError);
    }
}

} // namespace
} // namespace cfcore
