#pragma once

// The account database's transcript tables: final segments with their
// stars, speakers and their labels, and the gaps of the speech link.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cfcore/generated/core_types.h"
#include "common/database.h"

namespace cfcore {

// Stores one final and its speaker (ids below 0 are not listed). A final
// whose id the meeting already has is left as it was.
void insertFinalSegment(const Database& db, const TranscriptSegment& segment);
// Gives a final stored without a speaker (below 0) the speaker told apart
// since, and lists the speaker; the segment as stored then, or none when
// the meeting has no such segment without a speaker.
std::optional<TranscriptSegment> reviseSegmentSpeaker(const Database& db, const std::string& meetingId,
                                                      const std::string& segmentId, std::int32_t speakerId);
// In the order of their start, then of arrival.
std::vector<TranscriptSegment> finalSegmentsOf(const Database& db, const std::string& meetingId);
std::int64_t finalSegmentCountOf(const Database& db, const std::string& meetingId);

std::vector<KeySegment> keySegmentsOf(const Database& db, const std::string& meetingId);
// false when the meeting has no such segment.
bool setSegmentKeyed(const Database& db, const std::string& meetingId, const std::string& segmentId, bool keyed);

void insertNetworkGap(const Database& db, const NetworkGap& gap);
std::vector<NetworkGap> networkGapsOf(const Database& db, const std::string& meetingId);

// By id, which is the order of first appearance.
std::vector<Speaker> speakersOf(const Database& db, const std::string& meetingId);
// An empty or absent label clears the name.
void setSpeakerLabel(const Database& db, const std::string& meetingId, std::int64_t speakerId,
                     const std::optional<std::string>& label);

// Replaces every occurrence of `find` (exact, case-sensitive, left to right,
// never overlapping) by `replacement` in the finals of the meeting; answers
// the number of occurrences replaced and what each changed segment said
// before. Run it in a transaction.
ReplaceAllResult replaceInSegments(const Database& db, const std::string& meetingId, const std::string& find,
                                   const std::string& replacement);
// Sets one segment's text; the number of rows changed.
std::uint32_t setSegmentText(const Database& db, const std::string& meetingId, const std::string& segmentId,
                             const std::string& text);
// Puts the listed texts back on the meeting's segments; the number of rows
// changed. Ids of other meetings' segments change nothing.
std::uint32_t restoreSegmentTexts(const Database& db, const std::string& meetingId,
                                  const std::vector<SegmentTextOriginal>& originals);

} // namespace cfcore
