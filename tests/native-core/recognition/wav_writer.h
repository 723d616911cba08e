#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/backup_fixtures.h"

namespace cfcore::test {

// The parts of a WAV file, each one open to being wrong on purpose.
struct WavSpec {
    std::string riff = "RIFF";
    std::string wave = "WAVE";
    std::uint16_t formatTag = 1;
    std::uint16_t channels = 1;
    std::uint32_t rate = 16000;
    std::uint16_t bits = 16;
    bool extensible = false;
    std::uint16_t subFormat = 1;
    // Written as the data chunk's size instead of the real one when set.
    std::int64_t claimedDataSize = -1;
    // Chunks before the format chunk, as written.
    Bytes chunksBefore;
};

// Interleaved samples, each scaled to the sample width (a 16-bit value).
Bytes wavBytes(const WavSpec& spec, const std::vector<std::int16_t>& interleaved);

// A 1 kHz tone of `amplitude` in [fromMs, toMs) of a 16 kHz mono track,
// over faint noise everywhere.
void addTone(std::vector<std::int16_t>& track, std::int64_t fromMs, std::int64_t toMs, int amplitude);
std::vector<std::int16_t> quietTrack(std::int64_t lengthMs);

} // namespace cfcore::test
