#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "import/voice_stretches.h"
#include "text/simulated_transcript.h"

namespace cfcore {

// One line of a transcript that lies beside an imported file; the times
// are those of a subtitle cue, absent for plain text.
struct SidecarLine {
    std::optional<std::int64_t> startMs;
    std::optional<std::int64_t> endMs;
    std::optional<std::int32_t> speakerId;
    std::string text;
    // The name a subtitle's voice gave the speaker; absent for a speaker
    // known by number alone.
    std::optional<std::string> speakerName;

    bool operator==(const SidecarLine&) const = default;
};

enum class SidecarFormat { srt, webVtt, plainText };

// The largest sidecar an import reads. A ten-hour meeting with a cue every
// two seconds has 18,000 cues. A long one (its number, a timing line with
// settings, two lines of forty ideographs in a voice span) is some 350
// bytes, in UTF-8 (three bytes an ideograph) as in UTF-16 (two bytes every
// character, the timing's too): about 6 MB in all. 32 MiB leaves five
// times that for longer or denser cues.
inline constexpr std::int64_t kMaxSidecarBytes = 32 * 1024 * 1024;

// A transcript beside an imported file: the .srt, .vtt or .txt file with
// the media file's name.
struct SidecarFile {
    std::string path;
    // As the user knows it, for messages: the file's name.
    std::string name;
    SidecarFormat format = SidecarFormat::plainText;
    // Why it cannot be read, when a look at it tells (too large, no access).
    std::optional<std::string> problem;
};

// The sidecars beside the media file, in the order .srt, .vtt, .txt; a
// look at each, nothing read. When there are some and none of them can be
// read, throws CoreError with IMPORT_VALIDATION and the first one's
// problem, which names it: the import must not go on as if it were not
// there.
std::vector<SidecarFile> findSidecarFiles(const std::string& mediaPath);
// The lines of the first of them that can be read and holds any; empty
// when there is none. When there are some and none of them gives a line
// (a problem, text whose encoding cannot be told, no cue), throws as
// above with the first reason: the stand-in's place holders never take
// their place.
std::vector<SidecarLine> readSidecarTranscript(const std::vector<SidecarFile>& files);
// Both of the above.
std::vector<SidecarLine> readSidecarTranscript(const std::string& mediaPath);
// Parses a subtitle or plain-text transcript (valid UTF-8). "说话人N："
// before a line gives its speaker (N counts from 1); so does a WebVTT voice
// span ("<v 张三>"): each name is one speaker, given in the order the names
// first speak the lowest number no "说话人N" holds. A cue's other markup is
// removed, in SubRip as in WebVTT.
std::vector<SidecarLine> parseSidecarText(std::string_view content, SidecarFormat format);
// The text of one SubRip cue without its markup: the tags players know
// (<i>, <b>, <u>, <s>, <font ...>, and their ends) and the override blocks
// some carry ("{\an8}", "{\i1}") dropped; any other "<" or "{" is text.
std::string subRipCueText(std::string_view cue);
// The text of one WebVTT cue without its markup: tags dropped (ruby
// readings with their tags), the character references &amp; &lt; &gt;
// &nbsp; &lrm; &rlm; decoded. `voice` gets the name of its first voice span.
std::string webVttCueText(std::string_view cue, std::optional<std::string>* voice);

struct ImportedSegmentText {
    std::string text;
    std::int32_t speakerId = 0;
    std::optional<std::string> speakerName;
};

// The text of each stretch: the timed lines whose middle falls in it (a
// line in no stretch goes to the nearest; a cue that ends before it starts
// counts from its start), or the plain lines in order (the rest joining the
// last stretch); a stretch left without text gets
// "〔模拟转写〕语音片段 N（mm:ss–mm:ss）". A stretch takes the speaker of its
// first line that has one. When the transcript names speakers, they are
// the meeting's: a stretch none of whose lines has a speaker is the
// unidentified speaker (-1), not one the audio told apart.
std::vector<ImportedSegmentText> segmentTexts(const std::vector<VoicedStretch>& stretches,
                                              const std::vector<SidecarLine>& lines);

} // namespace cfcore
