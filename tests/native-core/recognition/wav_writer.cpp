/*
 * Builds WAV files byte by byte for recognition tests, and makes the 16 kHz mono tracks put into
 * them. wavBytes first encodes the samples at the chosen width and builds the format chunk. It
 * then lays out the RIFF header, any extra chunks, the format chunk and the data chunk, and
 * patches the RIFF size in last. quietTrack gives a fixed low noise floor, and addTone adds a 1
 * kHz tone onto it in place.
 */
#include "recognition/wav_writer.h"

#include <cmath>

namespace cfcore::test {
namespace {

// Writes the low 16 bits of value little-endian and drops the higher bits, so put16(out, 0x12345)
// appends 0x45 0x23.
void put16(Bytes& out, std::uint32_t value)
{
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void put32(Bytes& out, std::uint32_t value)
{
    // Low half first, so 0x00010002 appends 02 00 01 00.
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

void putTag(Bytes& out, const std::string& tag)
{
    out.insert(out.end(), tag.begin(), tag.end());
}

} // namespace

Bytes wavBytes(const WavSpec& spec, const std::vector<std::int16_t>& interleaved)
{
    Bytes data;
    // Each 16-bit sample is narrowed or widened to spec.bits; any width other than 8, 24 or 32
    // falls through to plain 16-bit.
    for (const std::int16_t sample : interleaved) {
        switch (spec.bits) {
        case 8:
            // Unsigned 8-bit: keep the high byte and add 128, so -32768 becomes 0, 0 becomes 128
            // and 32767 becomes 255.
            data.push_back(static_cast<std::uint8_t>((sample >> 8) + 128));
            break;
        case 24:
            // A fixed low byte puts the 16-bit sample in the top two bytes of each little-endian
            // 24-bit sample; the 32-bit case does the same with two fixed bytes.
            data.push_back(0x5A);
            put16(data, static_cast<std::uint16_t>(sample));
            break;
        case 32:
            put16(data, 0x5A5A);
            put16(data, static_cast<std::uint16_t>(sample));
            break;
        default:
            put16(data, static_cast<std::uint16_t>(sample));
        }
    }
    // Bytes per frame: 2 channels at 16 bits give 4, so the byte rate below is 16000 * 4 = 64000
    // at the default rate.
    const std::uint16_t blockAlign = static_cast<std::uint16_t>(spec.channels * (spec.bits / 8));
    Bytes format;
    put16(format, spec.extensible ? 0xFFFE : spec.formatTag);
    put16(format, spec.channels);
    put32(format, spec.rate);
    put32(format, spec.rate * blockAlign);
    put16(format, blockAlign);
    put16(format, spec.bits);
    // After the 22 written as a size come 22 bytes: valid bits, a zero channel mask, the two bytes
    // of spec.subFormat and a fixed 14-byte tail, so the format chunk is 40 bytes instead of 16.
    if (spec.extensible) {
        put16(format, 22);
        put16(format, spec.bits);
        put32(format, 0);
        put16(format, spec.subFormat);
        const std::uint8_t guidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                           0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
        format.insert(format.end(), std::begin(guidTail), std::end(guidTail));
    }

    Bytes file;
    putTag(file, spec.riff);
    // Placeholder: the RIFF size is known only once the whole file is built, and it is patched in
    // below.
    put32(file, 0);
    putTag(file, spec.wave);
    file.insert(file.end(), spec.chunksBefore.begin(), spec.chunksBefore.end());
    putTag(file, "fmt ");
    put32(file, static_cast<std::uint32_t>(format.size()));
    file.insert(file.end(), format.begin(), format.end());
    putTag(file, "data");
    // A non-negative claimedDataSize is written as given, even when it disagrees with the bytes
    // that follow.
    put32(file, spec.claimedDataSize >= 0 ? static_cast<std::uint32_t>(spec.claimedDataSize)
                                          : static_cast<std::uint32_t>(data.size()));
    file.insert(file.end(), data.begin(), data.end());
    // Everything after the RIFF tag and its size field; a default 16-bit mono file of n samples
    // gives 36 + 2n.
    const auto riffSize = static_cast<std::uint32_t>(file.size() - 8);
    for (int i = 0; i < 4; ++i)
        file[4 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(riffSize >> (8 * i));
    return file;
}

std::vector<std::int16_t> quietTrack(std::int64_t lengthMs)
{
    // 16 samples per millisecond, that is 16 kHz: 1000 ms gives 16000 samples.
    std::vector<std::int16_t> track(static_cast<std::size_t>(lengthMs * 16));
    std::uint32_t noise = 12345;
    for (std::int16_t& sample : track) {
        // Fixed seed and a linear congruential step that wraps mod 2^32, so every track of the
        // same length is identical.
        noise = noise * 1664525u + 1013904223u;
        // The top 5 bits give 0..31; shifted, that is -16..15, faint noise around zero.
        sample = static_cast<std::int16_t>(static_cast<int>(noise >> 27) - 16);
    }
    return track;
}

void addTone(std::vector<std::int16_t>& track, std::int64_t fromMs, std::int64_t toMs, int amplitude)
{
    const double pi = std::acos(-1.0);
    // Runs from fromMs*16 to toMs*16 but stops at the track's end, so a range past the end is cut
    // short; the tone is added to the samples already there.
    for (std::int64_t i = fromMs * 16; i < toMs * 16 && i < static_cast<std::int64_t>(track.size()); ++i) {
        // At 16000 samples per second, a 1000 Hz sine repeats every 16 samples.
        const double tone = amplitude * std::sin(2.0 * pi * 1000.0 * static_cast<double>(i) / 16000.0);
        track[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(track[static_cast<std::size_t>(i)] + tone);
    }
}

} // namespace cfcore::test
