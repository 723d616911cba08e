#include "recognition/voice_activity.h"

#include <algorithm>

namespace cfcore::recognition {
namespace {

constexpr int kFramesToOpen = 5;   // 100 ms of voice
constexpr int kFramesToClose = 15; // 300 ms of silence
// Voiced means 12 dB above the noise floor and above a level that digital
// silence or a quiet room never reaches (about -48 dBFS).
constexpr double kAboveFloor = 15.85;
constexpr double kQuietestVoice = 130.0 * 130.0;
// The floor follows quieter frames at once and louder ones slowly: about
// 2 dB a second between words, 0.1 dB a second while voiced, so that
// steady noise is learned and a long stretch of voice is not.
constexpr double kFloorRise = 1.01;
constexpr double kFloorRiseWhileVoiced = 1.0005;
constexpr double kInitialFloor = 40.0 * 40.0;

double meanSquare(std::span<const std::int16_t> frame)
{
    double sum = 0.0;
    for (const std::int16_t sample : frame)
        sum += static_cast<double>(sample) * sample;
    return frame.empty() ? 0.0 : sum / static_cast<double>(frame.size());
}

} // namespace

VoiceActivity::Change VoiceActivity::feed(std::span<const std::int16_t> frame, std::int64_t frameStartMs)
{
    const double energy = meanSquare(frame);
    if (m_noiseFloor < 0.0)
        m_noiseFloor = std::min(energy, kInitialFloor);
    const bool voiced = energy > std::max(m_noiseFloor * kAboveFloor, kQuietestVoice);
    if (energy < m_noiseFloor)
        m_noiseFloor = energy;
    else
        m_noiseFloor = std::min(energy, std::max(m_noiseFloor, 1.0) * (voiced ? kFloorRiseWhileVoiced : kFloorRise));
    m_lastVoiced = voiced;

    const std::int64_t frameEndMs = frameStartMs + kFrameMs;
    if (!m_inStretch) {
        if (!voiced) {
            m_voicedRun = 0;
            return Change::None;
        }
        if (m_voicedRun++ == 0)
            m_candidateStartMs = frameStartMs;
        if (m_voicedRun < kFramesToOpen)
            return Change::None;
        m_inStretch = true;
        m_silentRun = 0;
        m_stretchStartMs = m_candidateStartMs;
        m_lastVoicedEndMs = frameEndMs;
        return Change::Opened;
    }
    if (voiced) {
        m_silentRun = 0;
        m_lastVoicedEndMs = frameEndMs;
        return Change::None;
    }
    if (++m_silentRun < kFramesToClose)
        return Change::None;
    m_inStretch = false;
    m_voicedRun = 0;
    return Change::Closed;
}

void VoiceActivity::reset()
{
    m_inStretch = false;
    m_lastVoiced = false;
    m_voicedRun = 0;
    m_silentRun = 0;
}

} // namespace cfcore::recognition
