#pragma once

// Full-text search over the transcripts, notes and reference materials of
// the account's meetings, ranked by bm25 computed from FTS4's matchinfo.
// A passage is a hit only when it holds enough of what the question asks
// about (QuestionTerms); a note's headings are never passages.

#include <cstdint>
#include <string>
#include <vector>

#include "common/database.h"

namespace cfcore {

enum class SearchScope {
    current, // the meeting whose id is the session id; its key segments count more
    recent,  // the ended meetings of the last 90 days, at most the latest 50
};

enum class SearchHitSource {
    segment,
    note,     // a line of the meeting's note; no speaker and no time
    material, // a chunk of one of the meeting's reference materials
};

struct SearchHit {
    std::string meetingId;
    std::string meetingTitle;
    std::int64_t meetingStartedAtMs = 0;
    std::string text;
    std::string speaker;
    std::int64_t startMs = 0;
    std::int64_t endMs = 0;
    double score = 0;
    bool keyed = false;
    SearchHitSource source = SearchHitSource::segment;
    // The transcript segment's id; empty for other sources.
    std::string segmentId{};
    // The material's file name; empty for other sources.
    std::string fileName{};
};

// The least share of a clause of the question a passage must cover.
inline constexpr double kMinCoverage = 0.6;

inline constexpr std::size_t kMaxHits = 5;

// The best hits scoring above 0 that cover enough of the question, best
// first, each passage once per meeting (a note line or material chunk that
// repeats a segment counts as that segment). The question is only ever
// passed to the index as quoted terms.
std::vector<SearchHit> searchMeetings(const Database& db, SearchScope scope, const std::string& sessionId,
                                      const std::string& question, std::int64_t nowMs,
                                      std::size_t maxHits = kMaxHits);

// The MATCH expression for meetings and terms: (any meeting) AND (any term),
// in FTS4's standard syntax, where OR binds tighter than the implicit AND.
std::string searchExpression(const std::vector<std::string>& meetingIds, const std::vector<std::string>& terms);

} // namespace cfcore
