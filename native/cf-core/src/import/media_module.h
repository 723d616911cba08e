#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace cfcore {

// What the decoder answers for one file: the duration decoded, or why the
// file could not be decoded. What the sink throws passes through unchanged.
struct MediaDecoding {
    bool decoded = false;
    std::int64_t durationMs = 0;
    std::string failure;
};

// The media decoding of the import, in libcf_core_media.so.
class MediaDecoderModule {
public:
    virtual ~MediaDecoderModule() = default;
    // To 16 kHz mono 16-bit PCM, handed to `sink` in pieces.
    virtual MediaDecoding decode(const std::string& path,
                                 const std::function<void(std::span<const std::int16_t>)>& sink) const = 0;
};

inline constexpr std::uint32_t kMediaDecoderModuleVersion = 1;
using MediaDecoderFactory = MediaDecoderModule* (*)(std::uint32_t* version);
MediaDecoderFactory linkedMediaDecoder();

} // namespace cfcore

extern "C" cfcore::MediaDecoderModule* cf_core_media_module(std::uint32_t* version);
