#pragma once

// Full-text search over the transcripts of the account's meetings, ranked
// by bm25 computed from FTS4's matchinfo.

#include <cstdint>
#include <string>
#include <vector>

#include "common/database.h"

namespace cfcore {

enum class SearchScope {
    current, // the meeting whose id is the session id; its key segments count more
    recent,  // the ended meetings of the last 90 days, at most the latest 50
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
    // A line of the meeting's note rather than a transcript segment; it has
    // no speaker and no time.
    bool note = false;
};

inline constexpr std::size_t kMaxHits = 5;

// The best hits scoring above 0, best first. The question is only ever
// passed to the index as quoted terms.
std::vector<SearchHit> searchMeetings(const Database& db, SearchScope scope, const std::string& sessionId,
                                      const std::string& question, std::int64_t nowMs,
                                      std::size_t maxHits = kMaxHits);

// The MATCH expression for meetings and terms: (any meeting) AND (any term),
// in FTS4's standard syntax, where OR binds tighter than the implicit AND.
std::string searchExpression(const std::vector<std::string>& meetingIds, const std::vector<std::string>& terms);

} // namespace cfcore
