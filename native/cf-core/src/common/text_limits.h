#pragma once

// The longest text the core stores of each kind, in code points. The core
// serves every call on one worker, so a text is measured against its limit
// before any work and refused with CONTENT_TOO_LONG; the client holds its
// fields to the same figures.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace cfcore {

// A recognised utterance is a sentence or a few; this is about twenty
// minutes of one speaker without a pause. A sidecar cue above it is split.
inline constexpr std::size_t kMaxSegmentTextCodePoints = 5'000;
// All texts one replace-all writes: some seven times what a five-hour
// meeting says.
inline constexpr std::size_t kMaxReplaceResultCodePoints = 500'000;
// A note is a summary; this is three times a five-hour meeting's transcript.
inline constexpr std::size_t kMaxNoteCodePoints = 200'000;
// A name or a form of address such as "产品部王总".
inline constexpr std::size_t kMaxSpeakerLabelCodePoints = 50;

inline constexpr char kTextTooLongCode[] = "CONTENT_TOO_LONG";

std::size_t utf8CodePoints(std::string_view text);

// Throws MeetingError(CONTENT_TOO_LONG, message) when `text` holds more
// than `limit` code points.
void requireWithinLimit(std::string_view text, std::size_t limit, const std::string& message);

// The refusals, worded once.
std::string segmentTooLongMessage();
std::string findTooLongMessage();
std::string replacementResultTooLongMessage();
std::string noteTooLongMessage();
std::string speakerLabelTooLongMessage();

// `text` cut into pieces of at most kMaxSegmentTextCodePoints, each ending
// after the last sentence end or space of its final fifth when there is
// one; nothing is dropped. A text within the limit is one piece.
std::vector<std::string> splitToSegmentLimit(const std::string& text);

} // namespace cfcore
