#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "import/voice_stretches.h"

namespace cfcore {

// How the text of a stretch without a transcript begins: the stretch's
// place holder, never something the meeting said.
inline constexpr char kSimulatedTranscriptMark[] = "〔模拟转写〕";

// One line of a transcript that lies beside an imported file; the times
// are those of a subtitle cue, absent for plain text.
struct SidecarLine {
    std::optional<std::int64_t> startMs;
    std::optional<std::int64_t> endMs;
    std::optional<std::int32_t> speakerId;
    std::string text;
};

// The lines of the .srt, .vtt or .txt file with the media file's name
// beside it (first found in that order); empty when there is none.
std::vector<SidecarLine> readSidecarTranscript(const std::string& mediaPath);
// Parses a subtitle or plain-text transcript; "说话人N：" before a line
// gives its speaker (N counts from 1).
std::vector<SidecarLine> parseSidecarText(const std::string& content, bool timed);

struct ImportedSegmentText {
    std::string text;
    std::int32_t speakerId = 0;
};

// The text of each stretch: the timed lines whose middle falls in it (a
// line in no stretch goes to the nearest), or the plain lines in order (the
// rest joining the last stretch); a stretch left without text gets
// "〔模拟转写〕语音片段 N（mm:ss–mm:ss）".
std::vector<ImportedSegmentText> segmentTexts(const std::vector<VoicedStretch>& stretches,
                                              const std::vector<SidecarLine>& lines);

} // namespace cfcore
