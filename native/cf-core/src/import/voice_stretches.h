#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "recognition/voice_activity.h"

namespace cfcore {

struct VoicedStretch {
    std::int64_t startMs = 0;
    std::int64_t endMs = 0;
    std::int32_t speakerId = 0;
};

inline constexpr std::int64_t kMergedGapMs = 300;
inline constexpr std::int64_t kSpeakerChangePauseMs = 1500;

// The voiced stretches of 16 kHz mono audio fed in pieces of any length:
// 20 ms frames through the voice detector, gaps under 300 ms closed, and
// the other speaker taking over after a pause over 1.5 s.
class VoiceStretchFinder final {
public:
    void feed(std::span<const std::int16_t> samples);
    // The stretches found, the one still open included.
    std::vector<VoicedStretch> finish();

private:
    void close(std::int64_t startMs, std::int64_t endMs);

    recognition::VoiceActivity m_activity;
    std::vector<std::int16_t> m_frame;
    std::int64_t m_frameStartMs = 0;
    std::vector<VoicedStretch> m_stretches;
};

inline constexpr std::int64_t kMaxImportDurationMs = 5LL * 60 * 60 * 1000;

struct VoiceScan {
    std::vector<VoicedStretch> stretches;
    std::int64_t durationMs = 0;
};

// Decodes a media file and finds its voiced stretches as it goes. Throws
// MediaDecodeError when it cannot be decoded or runs longer than
// `maxDurationMs`, which it stops at.
VoiceScan scanVoice(const std::string& path, std::int64_t maxDurationMs = kMaxImportDurationMs);

} // namespace cfcore
