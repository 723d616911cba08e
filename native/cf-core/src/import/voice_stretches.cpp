/*
 * Turns decoded audio into voiced stretches. scanVoice decodes the file to mono at
 * kDecodedSampleRate, counts samples against the duration cap and hands each piece to one
 * VoiceStretchFinder. feed cuts the pieces into whole frames for the voice detector and closes a
 * stretch whenever the detector reports one ended. finish closes the stretch still open and hands
 * over the list. close joins stretches split by short gaps and switches between speakers 0 and 1
 * after long pauses.
 */
#include "import/voice_stretches.h"

#include "import/media_decoder.h"

namespace cfcore {

void VoiceStretchFinder::feed(std::span<const std::int16_t> samples)
{
    using recognition::VoiceActivity;
    m_frame.reserve(recognition::kFrameSamples);
    while (!samples.empty()) {
        // The first pass tops up a partial frame left by the previous call; any samples past one
        // frame stay for the next pass of the loop.
        const std::size_t take = std::min(samples.size(), recognition::kFrameSamples - m_frame.size());
        m_frame.insert(m_frame.end(), samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(take));
        samples = samples.subspan(take);
        // A short frame waits in m_frame for the next feed, so frame start times stay continuous
        // across calls.
        if (m_frame.size() < static_cast<std::size_t>(recognition::kFrameSamples))
            break;
        if (m_activity.feed(m_frame, m_frameStartMs) == VoiceActivity::Change::Closed)
            close(m_activity.stretchStartMs(), m_activity.stretchEndMs());
        m_frame.clear();
        m_frameStartMs += recognition::kFrameMs;
    }
}

std::vector<VoicedStretch> VoiceStretchFinder::finish()
{
    if (m_activity.inStretch())
        close(m_activity.stretchStartMs(), m_activity.stretchEndMs());
    m_activity.reset();
    return std::move(m_stretches);
}

void VoiceStretchFinder::close(std::int64_t startMs, std::int64_t endMs)
{
    // An empty or backwards stretch adds nothing.
    if (endMs <= startMs)
        return;
    if (!m_stretches.empty()) {
        VoicedStretch& last = m_stretches.back();
        const std::int64_t gap = startMs - last.endMs;
        if (gap < kMergedGapMs) {
            last.endMs = endMs;
            return;
        }
        // Only speakers 0 and 1 occur. A gap over 1500 ms flips the speaker and a gap of 300 to
        // 1500 ms keeps it: a stretch ending at 10,000 ms followed by one starting at 12,000 ms
        // (gap 2,000) goes to the other speaker.
        const std::int32_t speaker = gap > kSpeakerChangePauseMs ? 1 - last.speakerId : last.speakerId;
        m_stretches.push_back({startMs, endMs, speaker});
        return;
    }
    m_stretches.push_back({startMs, endMs, 0});
}

VoiceScan scanVoice(const std::string& path, std::int64_t maxDurationMs)
{
    // The sample limit is checked as pieces arrive, so decoding stops at the cap instead of
    // running through the whole file.
    const std::int64_t maxSamples = maxDurationMs * kDecodedSampleRate / 1000;
    std::int64_t samplesSeen = 0;
    VoiceStretchFinder finder;
    VoiceScan scan;
    scan.durationMs = decodeToMono16k(path, [&](std::span<const std::int16_t> samples) {
        samplesSeen += static_cast<std::int64_t>(samples.size());
        if (samplesSeen > maxSamples)
            throw MediaDecodeError("音视频时长超过 " + std::to_string(maxDurationMs / 3600000) + " 小时，无法导入");
        finder.feed(samples);
    });
    scan.stretches = finder.finish();
    return scan;
}

} // namespace cfcore
