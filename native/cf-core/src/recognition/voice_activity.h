#pragma once

#include <cstdint>
#include <span>

// Energy-based voice activity over 20 ms frames of 16 kHz audio. A frame is
// voiced when its energy stands clearly above the tracked noise floor; a
// stretch opens after a few voiced frames in a row and closes after a run
// of silent ones, so a short click does not open one and a breath does not
// end one.
namespace cfcore::recognition {

inline constexpr int kFrameSamples = 320;
inline constexpr int kFrameMs = 20;

class VoiceActivity final {
public:
    enum class Change { None, Opened, Closed };

    // Classifies one frame of kFrameSamples samples that starts at
    // `frameStartMs`. When it opens a stretch, `stretchStartMs()` is the
    // start of its first voiced frame; when it closes one, `stretchEndMs()`
    // is the end of its last voiced frame.
    Change feed(std::span<const std::int16_t> frame, std::int64_t frameStartMs);

    // Forgets the stretch in progress (pause, mute) but keeps the noise
    // floor learned so far.
    void reset();

    bool inStretch() const { return m_inStretch; }
    bool lastFrameVoiced() const { return m_lastVoiced; }
    std::int64_t stretchStartMs() const { return m_stretchStartMs; }
    std::int64_t stretchEndMs() const { return m_lastVoicedEndMs; }

private:
    double m_noiseFloor = -1.0; // mean square; negative until the first frame
    bool m_inStretch = false;
    bool m_lastVoiced = false;
    int m_voicedRun = 0;
    int m_silentRun = 0;
    std::int64_t m_candidateStartMs = 0;
    std::int64_t m_stretchStartMs = 0;
    std::int64_t m_lastVoicedEndMs = 0;
};

} // namespace cfcore::recognition
