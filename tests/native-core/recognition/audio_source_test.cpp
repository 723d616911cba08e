// The meeting's sound: WAV files of any PCM layout read as 16 kHz mono,
// anything else refused without reading past what the file holds.

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "recognition/recogniser.h"
#include "recognition/wav_writer.h"
#include "support/backup_fixtures.h"

namespace cfcore {
namespace {

using recognition::openDefaultAudioSource;
using recognition::openWavFile;
using test::Bytes;
using test::TempFolder;
using test::WavSpec;
using test::wavBytes;
using test::writeBytes;
using testing::Each;
using testing::ElementsAreArray;

// Collects what the source gives for the interval from fromMs to toMs into a fresh vector, so each
// call's length can be checked on its own; the tests expect 16 samples a millisecond, so 0 to 10
// ms should give 160.
std::vector<std::int16_t> readMs(recognition::AudioSource& source, std::int64_t fromMs, std::int64_t toMs)
{
    std::vector<std::int16_t> out;
    source.read(fromMs, toMs, out);
    return out;
}

// Sample i is i × step − 8000. With 16000 samples at step 1 this runs from −8000 to 7999, and with
// 1600 samples at step 3 from −8000 to −3203, so the values never wrap an int16. Each sample
// differs from its neighbour, so any dropped, repeated or shifted sample shows up in a comparison.
std::vector<std::int16_t> ramp(std::size_t count, int step)
{
    std::vector<std::int16_t> samples(count);
    for (std::size_t i = 0; i < count; ++i)
        samples[i] = static_cast<std::int16_t>(static_cast<int>(i) * step - 8000);
    return samples;
}

// One second of 16 kHz mono needs no conversion, so the samples must come back bit for bit. The 10
// ms split checks that reads of adjacent intervals neither skip nor repeat a sample at the
// boundary: 160 samples, then 15840.
TEST(WavFileTest, SixteenKilohertzMonoReadsAsWritten)
{
    TempFolder folder;
    const auto samples = ramp(16000, 1);
    writeBytes(folder / "a.wav", wavBytes(WavSpec{}, samples));
    auto source = openWavFile(folder / "a.wav");
    ASSERT_NE(source, nullptr);
    EXPECT_TRUE(source->hasSound());
    // Consecutive intervals join up, and the end is followed by silence.
    auto first = readMs(*source, 0, 10);
    auto second = readMs(*source, 10, 1000);
    first.insert(first.end(), second.begin(), second.end());
    EXPECT_THAT(first, ElementsAreArray(samples));
    // A read wholly past the end still returns its full length (100 ms, so 1600 samples) filled
    // with zeros, rather than a short vector.
    EXPECT_THAT(readMs(*source, 1000, 1100), Each(0));
    EXPECT_EQ(readMs(*source, 1000, 1100).size(), 1600u);
}

// Every layout comes out as 16 kHz mono: channels averaged, samples scaled
// to 16 bits, the rate converted (a steady level survives all of it).
TEST(WavFileTest, LayoutsAreConvertedToSixteenKilohertzMono)
{
    // frame holds one interleaved frame of `channels` samples, and expected is the single value
    // that every output sample must take.
    const struct {
        const char* name;
        std::uint16_t channels;
        std::uint32_t rate;
        std::uint16_t bits;
        bool extensible;
        std::vector<std::int16_t> frame; // one frame, repeated for a second
        std::int16_t expected;
    } cases[] = {
        {"stereo 44.1 kHz", 2, 44100, 16, false, {1000, 3000}, 2000},
        {"mono 8 kHz", 1, 8000, 16, false, {-1234}, -1234},
        {"24-bit 48 kHz", 1, 48000, 24, false, {0x1234}, 0x1234},
        {"32-bit", 1, 16000, 32, false, {-300}, -300},
        {"8-bit", 1, 16000, 8, false, {0x4800}, 0x4800},
        {"six channels extensible", 6, 48000, 16, true, {600, 600, 600, 0, 0, 0}, 300},
    };
    // Each case writes its own file into its own temporary folder, so no case can read another's
    // leftovers.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        WavSpec spec;
        spec.channels = c.channels;
        spec.rate = c.rate;
        spec.bits = c.bits;
        spec.extensible = c.extensible;
        std::vector<std::int16_t> samples;
        // Writes c.rate frames, one second whatever the rate, so samples ends up with rate ×
        // channels values. For example, 44.1 kHz stereo gives 88200 values.
        for (std::uint32_t i = 0; i < c.rate; ++i)
            samples.insert(samples.end(), c.frame.begin(), c.frame.end());
        writeBytes(folder / "a.wav", wavBytes(spec, samples));
        auto source = openWavFile(folder / "a.wav");
        ASSERT_NE(source, nullptr);
        // Reading 990 ms stays inside the one-second file, so every checked sample comes from
        // written sound. The 16 kHz output must hold 990 × 16 = 15840 samples whatever the input
        // rate. The averaged cases work out as (1000 + 3000) / 2 = 2000 and (3 × 600 + 3 × 0) / 6
        // = 300. The 8-bit value 0x4800 has nothing in its low byte, the part an 8-bit sample
        // cannot hold.
        const auto read = readMs(*source, 0, 990);
        EXPECT_EQ(read.size(), 990u * 16);
        EXPECT_THAT(read, Each(c.expected));
    }
}

// A step from silence to level at sample 22050 of a 44.1 kHz file lies at 500 ms. After conversion
// the step must still sit at output sample 500 × 16 = 8000, so conversion may neither stretch nor
// shift time.
TEST(WavFileTest, RateConversionKeepsTheTimeline)
{
    TempFolder folder;
    WavSpec spec;
    spec.rate = 44100;
    // Silence for half a second, then full level.
    std::vector<std::int16_t> samples(44100, 0);
    for (std::size_t i = 22050; i < samples.size(); ++i)
        samples[i] = 10000;
    writeBytes(folder / "a.wav", wavBytes(spec, samples));
    auto source = openWavFile(folder / "a.wav");
    ASSERT_NE(source, nullptr);
    const auto read = readMs(*source, 0, 1000);
    ASSERT_EQ(read.size(), 16000u);
    // The checks sit 10 samples (0.625 ms) on either side of sample 8000, which leaves room for
    // the converter to smooth the step itself.
    EXPECT_EQ(read[7990], 0);
    EXPECT_EQ(read[8010], 10000);
}

// Builds a RIFF chunk from a four-character tag, a declared size and bodyBytes zero bytes. The
// size and the body are set separately, so a chunk can claim more or less than it really holds.
Bytes chunk(const std::string& tag, std::uint32_t size, std::size_t bodyBytes)
{
    Bytes out(tag.begin(), tag.end());
    // The size is written little-endian, lowest byte first, so 3 becomes 03 00 00 00.
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(size >> (8 * i)));
    out.resize(out.size() + bodyBytes, 0);
    return out;
}

// Files that are not PCM WAV, or lie about their sizes: refused, or read
// for what they really hold, never a crash or a read past the end.
TEST(WavFileTest, DamagedAndForeignFilesAreHandledSafely)
{
    // One second of ramp behind a default header is the reference file. Every other case is
    // derived from it, and the readable part of each case is compared against this same ramp.
    const auto second = ramp(16000, 1);
    const Bytes good = wavBytes(WavSpec{}, second);
    // Builds a file from a default spec after the given lambda has changed one field, so each case
    // differs from the intact file in a single respect.
    const auto with = [&](auto change) {
        WavSpec spec;
        change(spec);
        return wavBytes(spec, second);
    };
    // Truncates a copy of the file to `size` bytes. For example, 44 + 3200 keeps the header and
    // 3200 bytes of samples: 1600 16-bit samples, or 100 ms.
    const auto cut = [](Bytes bytes, std::size_t size) {
        bytes.resize(size);
        return bytes;
    };
    // Overwrites a 16-bit little-endian field at byte offset `at` of a copy. In the canonical
    // layout, 16 is the format chunk's size (patched as two halves), 22 the channel count, 24 and
    // 26 the two halves of the rate, 32 the block size and 34 the bits per sample.
    const auto patch16 = [](Bytes bytes, std::size_t at, std::uint16_t value) {
        bytes[at] = static_cast<std::uint8_t>(value);
        bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
        return bytes;
    };
    // The format chunk's fields start at byte 20; the data at byte 44.
    const struct {
        const char* name;
        Bytes bytes;
        // readableMs is how many milliseconds of the ramp must come back before silence; a
        // negative value means openWavFile must return nullptr.
        std::int64_t readableMs; // -1: refused
    } cases[] = {
        {"intact", good, 1000},
        {"empty file", Bytes{}, -1},
        {"only the RIFF header", cut(good, 12), -1},
        {"cut inside the format chunk", cut(good, 30), -1},
        {"cut before the data chunk", cut(good, 36), -1},
        {"cut inside the samples", cut(good, 44 + 3200), 100},
        {"data size past the end", with([](WavSpec& s) { s.claimedDataSize = 0x7FFFFFF0; }), 1000},
        {"streaming placeholder size", with([](WavSpec& s) { s.claimedDataSize = 0xFFFFFFFF; }), 1000},
        {"no samples", with([](WavSpec& s) { s.claimedDataSize = 0; }), -1},
        {"RIFX magic", with([](WavSpec& s) { s.riff = "RIFX"; }), -1},
        {"not WAVE", with([](WavSpec& s) { s.wave = "AVI "; }), -1},
        {"huge chunk before the format", with([](WavSpec& s) { s.chunksBefore = chunk("LIST", 0xFFFFFFF0, 8); }), -1},
        {"odd chunk before the format is padded", with([](WavSpec& s) { s.chunksBefore = chunk("junk", 3, 4); }),
         1000},
        {"huge format chunk", patch16(patch16(good, 16, 0xFFFF), 18, 0x7FFF), -1},
        {"float samples", with([](WavSpec& s) { s.formatTag = 3; }), -1},
        {"A-law", with([](WavSpec& s) {
             // Tag 6 with 8-bit samples must be refused even though 8-bit PCM is accepted, so the
             // tag is checked and not only the sample width.
             s.formatTag = 6;
             s.bits = 8;
         }),
         -1},
        {"extensible float", with([](WavSpec& s) {
             // An extensible header whose sub-format is not PCM must be refused, so the sub-format
             // is checked and not only the outer format tag.
             s.extensible = true;
             s.subFormat = 3;
         }),
         -1},
        {"12-bit", patch16(good, 34, 12), -1},
        {"no channels", patch16(good, 22, 0), -1},
        {"block size not matching the channels", patch16(good, 32, 6), -1},
        {"zero rate", patch16(patch16(good, 24, 0), 26, 0), -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        writeBytes(folder / "a.wav", c.bytes);
        auto source = openWavFile(folder / "a.wav");
        // Refused cases need only the null result; nothing is read from them.
        if (c.readableMs < 0) {
            EXPECT_EQ(source, nullptr);
            continue;
        }
        ASSERT_NE(source, nullptr);
        // Reading 1200 ms goes 200 ms past the longest file, so the check covers the change from
        // sound to trailing zeros as well as the full returned length of 19200 samples.
        const auto read = readMs(*source, 0, 1200);
        ASSERT_EQ(read.size(), 1200u * 16);
        // For the file cut at 100 ms, the first 1600 samples must equal the ramp and the remaining
        // 17600 must be zero.
        const auto heard = static_cast<std::size_t>(c.readableMs * 16);
        EXPECT_TRUE(std::equal(read.begin(), read.begin() + static_cast<std::ptrdiff_t>(heard), second.begin()));
        EXPECT_TRUE(std::all_of(read.begin() + static_cast<std::ptrdiff_t>(heard), read.end(),
                                [](std::int16_t s) { return s == 0; }));
    }
}

// A path that does not exist and a path that is a folder are both refused with nullptr rather than
// read as empty sound.
TEST(WavFileTest, MissingFileOrFolderIsRefused)
{
    TempFolder folder;
    EXPECT_EQ(openWavFile(folder / "nothing.wav"), nullptr);
    EXPECT_EQ(openWavFile(folder.path()), nullptr);
}

// The default source is always non-null. CF_CORE_AUDIO_FILE picks a WAV file, and whenever that
// file cannot be used the source falls back to silence that reports hasSound false. A 50 ms read
// must give 800 samples in every case.
TEST(DefaultAudioSourceTest, TheNamedFileElseSilence)
{
    TempFolder folder;
    writeBytes(folder / "a.wav", wavBytes(WavSpec{}, ramp(1600, 3)));
    writeBytes(folder / "bad.wav", Bytes{'n', 'o', 'p', 'e'});
    const struct {
        const char* name;
        const char* value; // nullptr: unset
        bool hasSound;
    } cases[] = {
        {"unset", nullptr, false},
        {"empty", "", false},
        {"a readable WAV", "a.wav", true},
        {"not a WAV", "bad.wav", false},
        {"missing", "missing.wav", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.value == nullptr)
            unsetenv("CF_CORE_AUDIO_FILE");
        else
            setenv("CF_CORE_AUDIO_FILE", *c.value ? (folder / c.value).c_str() : "", 1);
        auto source = openDefaultAudioSource();
        ASSERT_NE(source, nullptr);
        EXPECT_EQ(source->hasSound(), c.hasSound);
        const auto read = readMs(*source, 0, 50);
        EXPECT_EQ(read.size(), 800u);
        if (!c.hasSound) {
            EXPECT_THAT(read, Each(0));
        }
    }
    // Leaves the variable unset so that later tests in the same process start from the default.
    unsetenv("CF_CORE_AUDIO_FILE");
}

} // namespace
} // namespace cfcore
