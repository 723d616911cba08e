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
// More candidates than hits, so that merged duplicates leave room.
constexpr std::size_t kCandidatesPerHit = 4;
constexpr std::size_t kMaxPassageCodePoints = 200;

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

// What matchinfo 'pcnalx' tells of one row: its bm25 over the question's
// terms and which terms it holds, leaving out the first `skipped` phrases
// (the meeting tokens). The idf is never negative, so every matching term
// adds to the score.
struct RowMatch {
    double score = 0;
    std::vector<bool> matched;
};

RowMatch rowMatch(const std::uint32_t* info, std::size_t words, std::size_t skipped, std::size_t termCount)
{
    RowMatch row;
    row.matched.assign(termCount, false);
    if (!info || words < 3)
        return row;
    const std::size_t phrases = info[0];
    const std::size_t columns = info[1];
    if (columns == 0 || words < 3 + 2 * columns + 3 * phrases * columns || phrases != skipped + termCount)
        return row;
    const double documents = info[2];
    const std::uint32_t* average = info + 3;
    const std::uint32_t* length = average + columns;
    const std::uint32_t* hits = length + columns;
    for (std::size_t p = skipped; p < phrases; ++p) {
        for (std::size_t c = 0; c < columns; ++c) {
            const std::uint32_t* x = hits + 3 * (p * columns + c);
            const double frequency = x[0];
            if (frequency <= 0)
                continue;
            row.matched[p - skipped] = true;
            const double withTerm = x[2];
            const double idf = std::log(1.0 + (documents - withTerm + 0.5) / (withTerm + 0.5));
            const double lengthRatio = average[c] > 0 ? static_cast<double>(length[c]) / average[c] : 1.0;
            row.score += idf * frequency * (kK1 + 1) / (frequency + kK1 * (1 - kB + kB * lengthRatio));
        }
    }
    return row;
}

// A statement run to its end, one row at a time, failing as DatabaseError
// with `what`.
class Query final {
public:
    Query(const Database& db, const char* sql, const char* what)
        : m_db(db)
        , m_what(what)
    {
        if (sqlite3_prepare_v2(db.raw(), sql, -1, &m_st, nullptr) != SQLITE_OK)
            throw DatabaseError(std::string("cannot prepare the ") + what + ": " + sqlite3_errmsg(db.raw()));
    }
    ~Query() { sqlite3_finalize(m_st); }
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    void bind(int index, const std::string& value)
    {
        sqlite3_bind_text(m_st, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
    }
    bool step()
    {
        const int rc = sqlite3_step(m_st);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            throw DatabaseError(std::string(m_what) + " failed: " + sqlite3_errmsg(m_db.raw()));
        return false;
    }
    std::string text(int column) const
    {
        const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(m_st, column));
        return data ? std::string(data, static_cast<std::size_t>(sqlite3_column_bytes(m_st, column))) : std::string();
    }
    std::int64_t integer(int column) const { return sqlite3_column_int64(m_st, column); }
    RowMatch match(int column, std::size_t skipped, std::size_t termCount) const
    {
        const auto* blob = static_cast<const std::uint32_t*>(sqlite3_column_blob(m_st, column));
        const auto words = static_cast<std::size_t>(sqlite3_column_bytes(m_st, column)) / sizeof(std::uint32_t);
        return rowMatch(blob, words, skipped, termCount);
    }

private:
    const Database& m_db;
    const char* m_what;
    sqlite3_stmt* m_st = nullptr;
};

struct Candidate {
    std::int64_t rowId;
    double score;
    bool keyed;
};

// Keeps the best `limit` candidates seen.
class BestCandidates final {
public:
    explicit BestCandidates(std::size_t limit)
        : m_limit(limit)
    {
    }
    void offer(const Candidate& candidate)
    {
        if (m_best.size() < m_limit) {
            m_best.push_back(candidate);
            std::push_heap(m_best.begin(), m_best.end(), better);
        } else if (!m_best.empty() && better(candidate, m_best.front())) {
            std::pop_heap(m_best.begin(), m_best.end(), better);
            m_best.back() = candidate;
            std::push_heap(m_best.begin(), m_best.end(), better);
        }
    }
    std::vector<Candidate> sorted()
    {
        std::sort(m_best.begin(), m_best.end(), better);
        return m_best;
    }

private:
    static bool better(const Candidate& a, const Candidate& b)
    {
        return a.score != b.score ? a.score > b.score : a.rowId < b.rowId;
    }
    std::size_t m_limit;
    std::vector<Candidate> m_best;
};

bool isHeading(const std::string& line)
{
    const auto first = line.find_first_not_of(" \t");
    return first != std::string::npos && line[first] == '#';
}

// The line of a note that covers the most of the question, never a
// heading (it only repeats the title's words), without its Markdown marks;
// none when no line covers enough.
std::optional<std::string> bestNoteLine(const std::string& note, const QuestionTerms& question)
{
    std::optional<std::string> best;
    double bestCoverage = 0;
    std::size_t from = 0;
    while (from <= note.size()) {
        const std::size_t end = std::min(note.find('\n', from), note.size());
        const std::string line = note.substr(from, end - from);
        from = end + 1;
        if (isHeading(line))
            continue;
        const double coverage = question.coverageOf(line);
        if (coverage >= kMinCoverage && coverage > bestCoverage) {
            const std::string text = previewOfAnswer(line);
            if (text.empty())
                continue;
            bestCoverage = coverage;
            best = firstCodePoints(text, kMaxPassageCodePoints);
        }
    }
    return best;
}

std::vector<SearchHit> searchNotes(const Database& db, const std::string& expression, std::size_t scopeTokens,
                                   const QuestionTerms& question)
{
    Query st(db,
             "SELECT note_search.meeting_id, matchinfo(note_search, 'pcnalx'), n.content, m.title,"
             " m.started_at_ms FROM note_search JOIN meeting_notes n ON n.meeting_id = note_search.meeting_id"
             " JOIN meetings m ON m.id = note_search.meeting_id WHERE note_search MATCH ?1;",
             "note search");
    st.bind(1, expression);
    std::vector<SearchHit> hits;
    while (st.step()) {
        const RowMatch row = st.match(1, scopeTokens, question.terms().size());
        // The whole note first: a note that does not cover the question
        // has no line that does.
        if (!(row.score > 0) || question.coverage(row.matched) < kMinCoverage)
            continue;
        std::optional<std::string> line = bestNoteLine(st.text(2), question);
        if (!line)
            continue;
        SearchHit hit;
        hit.meetingId = st.text(0);
        hit.meetingTitle = st.text(3);
        hit.meetingStartedAtMs = st.integer(4);
        hit.text = std::move(*line);
        hit.score = row.score;
        hit.source = SearchHitSource::note;
        hits.push_back(std::move(hit));
    }
    return hits;
}

std::vector<SearchHit> searchMaterials(const Database& db, const std::string& expression, std::size_t scopeTokens,
                                       const QuestionTerms& question, std::size_t limit)
{
    Query st(db, "SELECT docid, matchinfo(material_search, 'pcnalx') FROM material_search WHERE material_search MATCH ?1;",
             "material search");
    st.bind(1, expression);
    BestCandidates best(limit);
    while (st.step()) {
        const RowMatch row = st.match(1, scopeTokens, question.terms().size());
        if (row.score > 0 && question.coverage(row.matched) >= kMinCoverage)
            best.offer({st.integer(0), row.score, false});
    }
    std::vector<SearchHit> hits;
    for (const Candidate& c : best.sorted()) {
        Statement one(db, "SELECT c.meeting_id, m.title, m.started_at_ms, c.text, c.file_name FROM material_chunks c"
                          " JOIN meetings m ON m.id = c.meeting_id WHERE c.row_id = ?1;");
        one.bind(1, c.rowId);
        if (!one.step())
            continue;
        SearchHit hit;
        hit.meetingId = one.text(0);
        hit.meetingTitle = one.text(1);
        hit.meetingStartedAtMs = one.integer(2);
        hit.text = firstCodePoints(one.text(3), kMaxPassageCodePoints);
        hit.fileName = one.text(4);
        hit.score = c.score;
        hit.source = SearchHitSource::material;
        hits.push_back(std::move(hit));
    }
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

std::vector<SearchHit> searchSegments(const Database& db, SearchScope scope, const std::string& expression,
                                      std::size_t scopeTokens, const QuestionTerms& question, std::size_t limit)
{
    Query st(db,
             "SELECT segment_search.docid, matchinfo(segment_search, 'pcnalx'), t.keyed"
             " FROM segment_search JOIN transcript_segments t ON t.row_id = segment_search.docid"
             " WHERE segment_search MATCH ?1;",
             "search");
    st.bind(1, expression);
    BestCandidates best(limit);
    while (st.step()) {
        const RowMatch row = st.match(1, scopeTokens, question.terms().size());
        if (!(row.score > 0) || question.coverage(row.matched) < kMinCoverage)
            continue;
        const bool keyed = st.integer(2) != 0;
        const double score = keyed && scope == SearchScope::current ? row.score * kKeySegmentBoost : row.score;
        best.offer({st.integer(0), score, keyed});
    }
    std::vector<SearchHit> hits;
    for (const Candidate& c : best.sorted()) {
        Statement one(db, "SELECT t.meeting_id, m.title, m.started_at_ms, t.text, t.speaker_id, s.label, t.start_ms,"
                          " t.end_ms, t.segment_id FROM transcript_segments t JOIN meetings m ON m.id = t.meeting_id"
                          " LEFT JOIN speakers s ON s.meeting_id = t.meeting_id AND s.speaker_id = t.speaker_id"
                          " WHERE t.row_id = ?1;");
        one.bind(1, c.rowId);
        if (!one.step())
            continue;
        SearchHit hit;
        hit.meetingId = one.text(0);
        hit.meetingTitle = one.text(1);
        hit.meetingStartedAtMs = one.integer(2);
        hit.text = one.text(3);
        hit.speaker = speakerName(one.integer(4), one.optionalText(5));
        hit.startMs = one.integer(6);
        hit.endMs = one.integer(7);
        hit.score = c.score;
        hit.keyed = c.keyed;
        hit.segmentId = one.text(8);
        hits.push_back(std::move(hit));
    }
    return hits;
}

// Best first; a passage of a meeting that holds another kept passage of
// it (or is held by it) is merged into that one. A segment wins the merge,
// as it has a place in the meeting to show; the better score stays.
std::vector<SearchHit> mergedHits(std::vector<SearchHit> hits, std::size_t maxHits)
{
    std::stable_sort(hits.begin(), hits.end(), [](const SearchHit& a, const SearchHit& b) { return a.score > b.score; });
    std::vector<SearchHit> kept;
    std::vector<std::string> keys;
    for (SearchHit& hit : hits) {
        const std::string key = comparableText(hit.text);
        bool merged = false;
        for (std::size_t k = 0; k < kept.size() && !merged; ++k) {
            if (kept[k].meetingId != hit.meetingId)
                continue;
            const bool same = keys[k].find(key) != std::string::npos || key.find(keys[k]) != std::string::npos;
            if (!same)
                continue;
            merged = true;
            if (kept[k].source != SearchHitSource::segment && hit.source == SearchHitSource::segment) {
                const double score = kept[k].score;
                kept[k] = std::move(hit);
                kept[k].score = score;
                keys[k] = key;
            }
        }
        if (!merged && !key.empty()) {
            kept.push_back(std::move(hit));
            keys.push_back(key);
        }
    }
    if (kept.size() > maxHits)
        kept.resize(maxHits);
    return kept;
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
    const QuestionTerms terms(question, kMaxTerms);
    if (terms.terms().empty() || maxHits == 0)
        return {};
    const std::vector<std::string> meetings = scopeMeetings(db, scope, sessionId, nowMs);
    if (meetings.empty())
        return {};
    const std::string expression = searchExpression(meetings, terms.terms());
    const std::size_t candidates = maxHits * kCandidatesPerHit;

    std::vector<SearchHit> hits = searchSegments(db, scope, expression, meetings.size(), terms, candidates);
    for (SearchHit& hit : searchNotes(db, expression, meetings.size(), terms))
        hits.push_back(std::move(hit));
    for (SearchHit& hit : searchMaterials(db, expression, meetings.size(), terms, candidates))
        hits.push_back(std::move(hit));
    return mergedHits(std::move(hits), maxHits);
}

} // namespace cfcore
