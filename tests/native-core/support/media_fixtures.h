#pragma once

// Audio files made at run time: a plan of tone bursts (with a little noise)
// and silences at 16 kHz mono, written as WAV or encoded by libavcodec.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace cfcore::test {

struct ToneBurst {
    std::int64_t startMs = 0;
    std::int64_t endMs = 0;
};

// Samples of `lengthMs` of mono audio at `sampleRate`: faint noise, with a
// loud voiced sound (a tone with harmonics and noise) over each burst.
std::vector<std::int16_t> burstAudio(std::int64_t lengthMs, const std::vector<ToneBurst>& bursts,
                                     int sampleRate = 16000);

void writeWav16kMono(const std::string& path, std::span<const std::int16_t> samples);

// Encodes 16 kHz mono audio into the container the path's extension names,
// with `encoderName` ("libmp3lame", "flac", "libvorbis"); the audio comes
// from `produce`, which fills the buffer it is given and answers how many
// samples it wrote (0 at the end), so hours can be written in little
// memory. false when that encoder is not available.
bool encodeAudio(const std::string& path, const std::string& encoderName,
                 const std::function<std::size_t(std::span<std::int16_t>)>& produce);
bool encodeAudio(const std::string& path, const std::string& encoderName, std::span<const std::int16_t> samples);

// The stream an encoding writes: mono samples at `sampleRate` are given,
// and copied into each of `channels`.
struct EncodedShape {
    int sampleRate = 16000;
    int channels = 1;
};
bool encodeAudio(const std::string& path, const std::string& encoderName, std::span<const std::int16_t> samples,
                 const EncodedShape& shape);

} // namespace cfcore::test
