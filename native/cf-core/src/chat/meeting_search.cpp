#include "chat/meeting_search.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include <sqlite3.h>

#include "chat/chat_store.h"
#include "common/search_text.h"

namespace cfcore {

namespace {

constexpr std::int64_t kRecentWindowMs = 90LL * 24 * 60 * 60 * 1000;
constexpr int kRecentMeetingLimit = 50;
// A long question is searched by its first terms; the rest add little but
// cost a doclist each.
constexpr std::size_t kMaxTerms = 64;
constexpr double kKeySegmentBoost = 2.0;
constexpr double kK1 = 1.2;
constexpr double kB = 0.75;

std::string quoted(const std::string& term)
{
    return "\"" + term + "\"";
}

std::string joinedWithOr(const std::vector<std::string>& quotedTerms)
{
    std::string out;
    for (const std::string& t : quotedTerms) {
        if (!out.empty())
            out += " OR ";
        out += t;
    }
    return out;
}

std::vector<std::string> scopeMeetings(const Database& db, SearchScope scope, const std::string& sessionId,
                                       std::int64_t nowMs)
{
    if (scope == SearchScope::current)
        return {sessionId};
    Statement st(db, "SELECT id FROM meetings WHERE status IN ('ended', 'archived') AND ended_at_ms >= ?1"
                     " ORDER BY ended_at_ms DESC LIMIT ?2;");
    st.bind(1, nowMs - kRecentWindowMs).bind(2, std::int64_t(kRecentMeetingLimit));
    std::vector<std::string> ids;
    while (st.step())
        ids.push_back(st.text(0));
    return ids;
}

// bm25 of one row from matchinfo 'pcnalx', leaving out the first `skipped`
// phrases (the meeting tokens). The idf is never negative, so every
// matching term adds to the score.
double bm25(const std::uint32_t* info, std::size_t words, std::size_t skipped)
{
    if (words < 3)
        return 0;
    const std::size_t phrases = info[0];
    const std::size_t columns = info[1];
    if (columns == 0 || words < 3 + 2 * columns + 3 * phrases * columns)
        return 0;
    const double documents = info[2];
    const std::uint32_t* average = info + 3;
    const std::uint32_t* length = average + columns;
    const std::uint32_t* hits = length + columns;
    double score = 0;
    for (std::size_t p = skipped; p < phrases; ++p) {
        for (std::size_t c = 0; c < columns; ++c) {
            const std::uint32_t* x = hits + 3 * (p * columns + c);
            const double frequency = x[0];
            if (frequency <= 0)
                continue;
            const double withTerm = x[2];
            const double idf = std::log(1.0 + (documents - withTerm + 0.5) / (withTerm + 0.5));
            const double lengthRatio = average[c] > 0 ? static_cast<double>(length[c]) / average[c] : 1.0;
            score += idf * frequency * (kK1 + 1) / (frequency + kK1 * (1 - kB + kB * lengthRatio));
        }
    }
    return score;
}

struct Candidate {
    std::int64_t rowId;
    double score;
    bool keyed;
};

constexpr std::size_t kMaxNoteLineCodePoints = 200;

// The line of a note that holds the most of the terms, without its
// Markdown marks.
std::string bestNoteLine(const std::string& note, const std::vector<std::string>& terms)
{
    std::string best;
    std::size_t bestCount = 0;
    std::size_t from = 0;
    while (from <= note.size()) {
        const std::size_t end = std::min(note.find('\n', from), note.size());
        const std::string line = note.substr(from, end - from);
        from = end + 1;
        const std::string tokens = " " + searchTokensOf(line) + " ";
        std::size_t count = 0;
        for (const std::string& term : terms)
            count += tokens.find(" " + term + " ") != std::string::npos ? 1 : 0;
        if (count > bestCount) {
            bestCount = count;
            best = line;
        }
    }
    return firstCodePoints(previewOfAnswer(best), kMaxNoteLineCodePoints);
}

std::vector<SearchHit> searchNotes(const Database& db, const std::string& expression, std::size_t scopeTokens,
                                   const std::vector<std::string>& terms)
{
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db.raw(),
                           "SELECT note_search.meeting_id, matchinfo(note_search, 'pcnalx'), n.content, m.title,"
                           " m.started_at_ms FROM note_search JOIN meeting_notes n ON n.meeting_id = note_search.meeting_id"
                           " JOIN meetings m ON m.id = note_search.meeting_id WHERE note_search MATCH ?1;",
                           -1, &st, nullptr)
        != SQLITE_OK)
        throw DatabaseError(std::string("cannot prepare the note search: ") + sqlite3_errmsg(db.raw()));
    sqlite3_bind_text(st, 1, expression.data(), static_cast<int>(expression.size()), SQLITE_TRANSIENT);
    const auto text = [st](int column) {
        const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(st, column));
        return data ? std::string(data, static_cast<std::size_t>(sqlite3_column_bytes(st, column))) : std::string();
    };
    std::vector<SearchHit> hits;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        const auto* blob = static_cast<const std::uint32_t*>(sqlite3_column_blob(st, 1));
        const auto words = static_cast<std::size_t>(sqlite3_column_bytes(st, 1)) / sizeof(std::uint32_t);
        const double score = blob ? bm25(blob, words, scopeTokens) : 0;
        if (!(score > 0))
            continue;
        SearchHit hit;
        hit.meetingId = text(0);
        hit.meetingTitle = text(3);
        hit.meetingStartedAtMs = sqlite3_column_int64(st, 4);
        hit.text = bestNoteLine(text(2), terms);
        hit.score = score;
        hit.note = true;
        hits.push_back(std::move(hit));
    }
    const std::string why = sqlite3_errmsg(db.raw());
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE)
        throw DatabaseError("note search failed: " + why);
    return hits;
}

std::string speakerName(std::int64_t speakerId, const std::optional<std::string>& label)
{
    if (speakerId < 0)
        return "未知发言人";
    if (label && !label->empty())
        return *label;
    return "发言人 " + std::to_string(speakerId + 1);
}

} // namespace

std::string searchExpression(const std::vector<std::string>& meetingIds, const std::vector<std::string>& terms)
{
    std::vector<std::string> scope;
    for (const std::string& id : meetingIds)
        scope.push_back(quoted(meetingScopeToken(id)));
    std::vector<std::string> quotedTerms;
    for (const std::string& term : terms) {
        // Terms come from the tokenizer and hold no quote; never let one through.
        if (term.find('"') == std::string::npos)
            quotedTerms.push_back(quoted(term));
    }
    return joinedWithOr(scope) + " " + joinedWithOr(quotedTerms);
}

std::vector<SearchHit> searchMeetings(const Database& db, SearchScope scope, const std::string& sessionId,
                                      const std::string& question, std::int64_t nowMs, std::size_t maxHits)
{
    std::vector<std::string> terms = searchTermsOf(question);
    if (terms.size() > kMaxTerms)
        terms.resize(kMaxTerms);
    if (terms.empty() || maxHits == 0)
        return {};
    const std::vector<std::string> meetings = scopeMeetings(db, scope, sessionId, nowMs);
    if (meetings.empty())
        return {};

    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db.raw(),
                           "SELECT segment_search.docid, matchinfo(segment_search, 'pcnalx'), t.keyed"
                           " FROM segment_search JOIN transcript_segments t ON t.row_id = segment_search.docid"
                           " WHERE segment_search MATCH ?1;",
                           -1, &st, nullptr)
        != SQLITE_OK)
        throw DatabaseError(std::string("cannot prepare the search: ") + sqlite3_errmsg(db.raw()));
    const std::string expression = searchExpression(meetings, terms);
    sqlite3_bind_text(st, 1, expression.data(), static_cast<int>(expression.size()), SQLITE_TRANSIENT);

    std::vector<Candidate> best;
    const auto better = [](const Candidate& a, const Candidate& b) {
        return a.score != b.score ? a.score > b.score : a.rowId < b.rowId;
    };
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        const auto* blob = static_cast<const std::uint32_t*>(sqlite3_column_blob(st, 1));
        const auto words = static_cast<std::size_t>(sqlite3_column_bytes(st, 1)) / sizeof(std::uint32_t);
        const bool keyed = sqlite3_column_int64(st, 2) != 0;
        double score = blob ? bm25(blob, words, meetings.size()) : 0;
        if (keyed && scope == SearchScope::current)
            score *= kKeySegmentBoost;
        if (!(score > 0))
            continue;
        const Candidate candidate{sqlite3_column_int64(st, 0), score, keyed};
        if (best.size() < maxHits) {
            best.push_back(candidate);
            std::push_heap(best.begin(), best.end(), better);
        } else if (better(candidate, best.front())) {
            std::pop_heap(best.begin(), best.end(), better);
            best.back() = candidate;
            std::push_heap(best.begin(), best.end(), better);
        }
    }
    const std::string why = sqlite3_errmsg(db.raw());
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE)
        throw DatabaseError("search failed: " + why);
    std::sort(best.begin(), best.end(), better);

    std::vector<SearchHit> hits;
    for (const Candidate& c : best) {
        Statement one(db, "SELECT t.meeting_id, m.title, m.started_at_ms, t.text, t.speaker_id, s.label, t.start_ms,"
                          " t.end_ms FROM transcript_segments t JOIN meetings m ON m.id = t.meeting_id"
                          " LEFT JOIN speakers s ON s.meeting_id = t.meeting_id AND s.speaker_id = t.speaker_id"
                          " WHERE t.row_id = ?1;");
        one.bind(1, c.rowId);
        if (!one.step())
            continue;
        hits.push_back({one.text(0), one.text(1), one.integer(2), one.text(3), speakerName(one.integer(4), one.optionalText(5)),
                        one.integer(6), one.integer(7), c.score, c.keyed, false});
    }
    for (SearchHit& hit : searchNotes(db, expression, meetings.size(), terms))
        hits.push_back(std::move(hit));
    std::stable_sort(hits.begin(), hits.end(), [](const SearchHit& a, const SearchHit& b) { return a.score > b.score; });
    if (hits.size() > maxHits)
        hits.resize(maxHits);
    return hits;
}

} // namespace cfcore
