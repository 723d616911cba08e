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

// Replaces `find` by `replacement` in the text of every final of the
// meeting; answers what each changed segment said before.
ReplaceAllResult replaceInSegments(const Database& db, const std::string& meetingId, const std::string& find,
                                   const std::string& replacement);
// Sets one segment's text; the number of rows changed.
std::uint32_t setSegmentText(const Database& db, const std::string& meetingId, const std::string& segmentId,
                             const std::string& text);

} // namespace cfcore
