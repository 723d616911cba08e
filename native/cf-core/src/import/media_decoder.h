#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>

namespace cfcore {

class MediaDecodeError final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr int kDecodedSampleRate = 16000;

// Decodes the first audio stream of a media file to 16 kHz mono 16-bit
// PCM, handing it over in pieces as it goes, so memory stays flat whatever
// the file's length. Answers the duration of the audio decoded, in
// milliseconds. Throws MediaDecodeError when the file holds no audio that
// can be decoded, or when the decoding module cannot be loaded.
std::int64_t decodeToMono16k(const std::string& path, const std::function<void(std::span<const std::int16_t>)>& sink);

} // namespace cfcore
