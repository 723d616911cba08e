/*
 * Finds the passages of meetings that best answer a question: transcript segments, the best line
 * of a meeting note, and material chunks. For the current meeting, MeetingScan reads its segments
 * and scores bm25 itself, with the note line and material chunks as extra passages. For recent
 * meetings, scopeMeetings picks the window, syncRecentIndex brings a dedicated full-text table in
 * step with it, and MATCH queries return matchinfo blobs that rowMatch scores while BestCandidates
 * keeps the top rows. Passages below kMinCoverage of the question's terms are dropped everywhere.
 * mergedHits then sorts, folds overlapping passages of a meeting together and cuts to maxHits.
 */
#include "chat/meeting_search.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <set>
#include <string_view>

#include <sqlite3.h>

#include "chat/chat_store.h"
#include "common/search_text.h"
#include "text/speaker_caption.h"

namespace cfcore {

namespace {

// Ninety days in milliseconds, 7,776,000,000; the LL keeps the product out of int range.
constexpr std::int64_t kRecentWindowMs = 90LL * 24 * 60 * 60 * 1000;
// At most 50 meetings, the most recently ended first.
constexpr int kRecentMeetingLimit = 50;
// A long question is searched by its first terms; the rest add little but
// cost a doclist each.
constexpr std::size_t kMaxTerms = 64;
// Doubles a keyed segment's score, only in the one-meeting scan; across meetings keyed segments
// are not boosted.
constexpr double kKeySegmentBoost = 2.0;
// The usual bm25 term-saturation constant.
constexpr double kK1 = 1.2;
// The usual bm25 length-normalisation weight, 0 to 1.
constexpr double kB = 0.75;
// More candidates than hits, so that merged duplicates leave room.
constexpr std::size_t kCandidatesPerHit = 4;
// Note lines, material chunks and their passages are cut to this many code points.
constexpr std::size_t kMaxPassageCodePoints = 200;

// No escaping: a term holding a quote would break the phrase, which searchExpression guards
// against.
std::string quoted(const std::string& term)
{
    return "\"" + term + "\"";
}

// {"\"a\"", "\"b\""} gives "\"a\" OR \"b\""; an empty list gives an empty string.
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
    // The session id is taken as the meeting as it stands, without checking that the meeting
    // exists.
    if (scope == SearchScope::current)
        return {sessionId};
    Statement st(db, "SELECT id FROM meetings WHERE status IN ('ended', 'archived') AND ended_at_ms >= ?1"
                     " ORDER BY ended_at_ms DESC LIMIT ?2;");
    // The window starts 90 days before nowMs and holds only ended or archived meetings.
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

// bm25 of one term in one column: with 10 documents, 2 holding the term, frequency 1 and an
// average length, idf = ln(1 + 8.5/2.5) ≈ 1.48 and the term adds about 1.48.
double bm25Term(double frequency, double documents, double withTerm, double lengthRatio)
{
    const double idf = std::log(1.0 + (documents - withTerm + 0.5) / (withTerm + 0.5));
    return idf * frequency * (kK1 + 1) / (frequency + kK1 * (1 - kB + kB * lengthRatio));
}

// Reads SQLite's 'pcnalx' matchinfo layout: phrase count, column count, row count, per-column
// average lengths, this row's column lengths, then three words per phrase and column (hits in this
// row, hits in all rows, rows with a hit).
RowMatch rowMatch(const std::uint32_t* info, std::size_t words, std::size_t skipped, std::size_t termCount)
{
    RowMatch row;
    row.matched.assign(termCount, false);
    // A missing or short blob gives score 0 with nothing matched, which every caller drops.
    if (!info || words < 3)
        return row;
    const std::size_t phrases = info[0];
    const std::size_t columns = info[1];
    // A blob whose size or phrase count does not fit the expression built for it is treated as no
    // match.
    if (columns == 0 || words < 3 + 2 * columns + 3 * phrases * columns || phrases != skipped + termCount)
        return row;
    const double documents = info[2];
    const std::uint32_t* average = info + 3;
    const std::uint32_t* length = average + columns;
    const std::uint32_t* hits = length + columns;
    // Starting at `skipped` leaves the meeting scope tokens out of the score and the matched
    // flags.
    for (std::size_t p = skipped; p < phrases; ++p) {
        for (std::size_t c = 0; c < columns; ++c) {
            const std::uint32_t* x = hits + 3 * (p * columns + c);
            const double frequency = x[0];
            if (frequency <= 0)
                continue;
            row.matched[p - skipped] = true;
            // An average length of 0 counts as an average row.
            const double lengthRatio = average[c] > 0 ? static_cast<double>(length[c]) / average[c] : 1.0;
            row.score += bm25Term(frequency, documents, x[2], lengthRatio);
        }
    }
    return row;
}

// A statement run to its end, one row at a time, failing as DatabaseError
// with `what`.
class Query final {
public:
    // Throws DatabaseError naming `what` when the SQL cannot be prepared or a step fails.
    Query(const Database& db, const char* sql, const char* what)
        : m_db(db)
        , m_what(what)
    {
        if (sqlite3_prepare_v2(db.raw(), sql, -1, &m_st, nullptr) != SQLITE_OK)
            throw DatabaseError(std::string("cannot prepare the ") + what + ": " + sqlite3_errmsg(db.raw()));
    }
    // Owns the statement; copying is deleted so it is finalized exactly once.
    ~Query() { sqlite3_finalize(m_st); }
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    void bind(int index, const std::string& value)
    {
        // SQLITE_TRANSIENT makes SQLite copy the text, so `value` may go away right after the
        // bind.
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
        // A NULL column reads as an empty string; the byte count keeps any embedded NUL.
        return data ? std::string(data, static_cast<std::size_t>(sqlite3_column_bytes(m_st, column))) : std::string();
    }
    // Valid until the next step.
    std::string_view view(int column) const
    {
        const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(m_st, column));
        return data ? std::string_view(data, static_cast<std::size_t>(sqlite3_column_bytes(m_st, column)))
                    : std::string_view();
    }
    std::int64_t integer(int column) const { return sqlite3_column_int64(m_st, column); }
    RowMatch match(int column, std::size_t skipped, std::size_t termCount) const
    {
        // A matchinfo blob is a row of 32-bit words.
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
    // Keeps the best `limit` in a heap whose front is the worst kept, so each offer costs O(log
    // limit).
    explicit BestCandidates(std::size_t limit)
        : m_limit(limit)
    {
    }
    void offer(const Candidate& candidate)
    {
        // Scores 1, 3, 2 offered with limit 2: 1 and 3 are kept, then 2 beats the worst, 1, and
        // replaces it.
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
        // Best first: higher score, then the lower row id on a tie.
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
    // Leading spaces and tabs do not hide a heading mark.
    const auto first = line.find_first_not_of(" \t");
    return first != std::string::npos && line[first] == '#';
}

// The line of a note that covers the most of the question, never a
// heading (it only repeats the title's words), without its Markdown marks;
// none when no line covers enough.
std::optional<std::string> bestNoteLine(const std::string& note, const QuestionTerms& question)
{
    // On equal coverage the earlier line wins, as only a strictly higher coverage replaces it.
    std::optional<std::string> best;
    double bestCoverage = 0;
    std::size_t from = 0;
    while (from <= note.size()) {
        const std::size_t end = std::min(note.find('\n', from), note.size());
        const std::string line = note.substr(from, end - from);
        // A note ending in a line end yields one last empty line, which covers nothing.
        from = end + 1;
        if (isHeading(line))
            continue;
        const double coverage = question.coverageOf(line);
        if (coverage >= kMinCoverage && coverage > bestCoverage) {
            // A line that is only Markdown marks strips to empty and is skipped without taking the
            // lead.
            const std::string text = previewOfAnswer(line);
            if (text.empty())
                continue;
            bestCoverage = coverage;
            best = firstCodePoints(text, kMaxPassageCodePoints);
        }
    }
    return best;
}

// Scores a whole note through the index, then reads its content for its best line only when the
// note passes.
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
        // The expression's meeting tokens are its first `scopeTokens` phrases.
        const RowMatch row = st.match(1, scopeTokens, question.terms().size());
        // The whole note first: a note that does not cover the question
        // has no line that does.
        if (!(row.score > 0) || question.coverage(row.matched) < kMinCoverage)
            continue;
        // A note can pass as a whole yet have no single line covering enough, which gives no hit.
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

// A first pass ranks chunk ids by the index alone; only the kept candidates' rows are then read.
std::vector<SearchHit> searchMaterials(const Database& db, const std::string& expression, std::size_t scopeTokens,
                                       const QuestionTerms& question, std::size_t limit)
{
    Query st(db, "SELECT docid, matchinfo(material_search, 'pcnalx') FROM material_search WHERE material_search MATCH ?1;",
             "material search");
    st.bind(1, expression);
    BestCandidates best(limit);
    while (st.step()) {
        // Scored against the same scoped expression as the notes.
        const RowMatch row = st.match(1, scopeTokens, question.terms().size());
        if (row.score > 0 && question.coverage(row.matched) >= kMinCoverage)
            best.offer({st.integer(0), row.score, false});
    }
    std::vector<SearchHit> hits;
    const std::vector<Candidate> candidates = best.sorted();
    if (candidates.empty())
        return hits;
    Statement one(db, "SELECT c.meeting_id, m.title, m.started_at_ms, c.text, c.file_name FROM material_chunks c"
                      " JOIN meetings m ON m.id = c.meeting_id WHERE c.row_id = ?1;");
    for (const Candidate& c : candidates) {
        one.reset();
        one.bind(1, c.rowId);
        // A chunk gone between the two queries is skipped.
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

// Reads the rows of the kept candidates in their given order, best first.
std::vector<SearchHit> segmentHits(const Database& db, const std::vector<Candidate>& candidates)
{
    std::vector<SearchHit> hits;
    if (candidates.empty())
        return hits;
    Statement one(db, "SELECT t.meeting_id, m.title, m.started_at_ms, t.text, t.speaker_id, s.label, t.start_ms,"
                      " t.end_ms, t.segment_id, t.keyed FROM transcript_segments t JOIN meetings m ON m.id = t.meeting_id"
                      " LEFT JOIN speakers s ON s.meeting_id = t.meeting_id AND s.speaker_id = t.speaker_id"
                      " WHERE t.row_id = ?1;");
    for (const Candidate& c : candidates) {
        one.reset();
        one.bind(1, c.rowId);
        if (!one.step())
            continue;
        SearchHit hit;
        hit.meetingId = one.text(0);
        hit.meetingTitle = one.text(1);
        hit.meetingStartedAtMs = one.integer(2);
        hit.text = one.text(3);
        // The left join leaves the label empty when the speaker has no row.
        hit.speaker = speakerCaption(one.integer(4), one.optionalText(5));
        hit.startMs = one.integer(6);
        hit.endMs = one.integer(7);
        hit.score = c.score;
        // `keyed` comes from the segment row, whatever the candidate carried.
        hit.keyed = one.integer(9) != 0;
        hit.segmentId = one.text(8);
        hits.push_back(std::move(hit));
    }
    return hits;
}

// Brings the index of the recent meetings to hold exactly `meetings`: a
// meeting that left the window leaves it, one that came in is added (its
// rows from then on follow by trigger). Usually nothing or one meeting.
void syncRecentIndex(const Database& db, const std::vector<std::string>& meetings)
{
    // The meetings whose segments the recent index holds now.
    std::set<std::string> indexed;
    {
        Statement st(db, "SELECT meeting_id FROM recent_search_meetings;");
        while (st.step())
            indexed.insert(st.text(0));
    }
    const std::set<std::string> wanted(meetings.begin(), meetings.end());
    // The usual case: the window has not moved, and nothing is written.
    if (indexed == wanted)
        return;
    // A savepoint, so that it is all or nothing inside a caller's transaction too.
    Savepoint savepoint(db, "recent_index");
    for (const std::string& id : indexed) {
        if (wanted.count(id))
            continue;
        // The index rows are keyed by the segment's row_id, so a meeting's rows are found through
        // its segments.
        Statement rows(db, "DELETE FROM recent_segment_search WHERE docid IN"
                           " (SELECT row_id FROM transcript_segments WHERE meeting_id = ?1);");
        rows.bind(1, id).run();
        Statement member(db, "DELETE FROM recent_search_meetings WHERE meeting_id = ?1;");
        member.bind(1, id).run();
    }
    for (const std::string& id : wanted) {
        if (indexed.count(id))
            continue;
        Statement member(db, "INSERT INTO recent_search_meetings (meeting_id) VALUES (?1);");
        member.bind(1, id).run();
        // Tokens are built from the meeting id and the segment text by the SQL function
        // cf_search_tokens.
        Statement rows(db, "INSERT INTO recent_segment_search (docid, tokens)"
                           " SELECT row_id, cf_search_tokens(meeting_id, text) FROM transcript_segments"
                           " WHERE meeting_id = ?1;");
        rows.bind(1, id).run();
    }
    // Only a successful run reaches the release; until then the savepoint stays open.
    savepoint.release();
}

// Across meetings a key segment counts as any other, so the index alone
// ranks: no row of the transcript is read until the best are known.
std::vector<SearchHit> searchSegments(const Database& db, const std::string& expression, std::size_t scopeTokens,
                                      const QuestionTerms& question, std::size_t limit)
{
    // Matched with the question's terms only, so no scope phrases are skipped.
    Query st(db,
             "SELECT docid, matchinfo(recent_segment_search, 'pcnalx') FROM recent_segment_search"
             " WHERE recent_segment_search MATCH ?1;",
             "search");
    st.bind(1, expression);
    BestCandidates best(limit);
    while (st.step()) {
        const RowMatch row = st.match(1, scopeTokens, question.terms().size());
        if (row.score > 0 && question.coverage(row.matched) >= kMinCoverage)
            best.offer({st.integer(0), row.score, false});
    }
    return segmentHits(db, best.sorted());
}

// One meeting's passages scored without the index: its rows are few, and
// reading them alone is cheaper than walking the index's doclists of the
// question's terms across every meeting. bm25 takes its statistics from
// the meeting's segments; a note line or material chunk is scored as one
// more passage among them.
class MeetingScan final {
public:
    // Reads every segment of the meeting once, counting the question's terms per row with
    // TermCounter; bm25 takes its row count, per-term row counts and average length from this
    // pass.
    MeetingScan(const Database& db, const std::string& meetingId, const QuestionTerms& question)
        : m_db(db)
        , m_meetingId(meetingId)
        , m_question(question)
        , m_counter(question.terms())
    {
        // The meeting id and question are held by reference and must outlive the scan.
        Query st(db, "SELECT row_id, text, keyed FROM transcript_segments WHERE meeting_id = ?1;", "meeting search");
        st.bind(1, meetingId);
        m_withTerm.assign(question.terms().size(), 0);
        std::vector<std::uint32_t> counts;
        double totalLength = 0;
        while (st.step()) {
            Row row{st.integer(0), st.integer(2) != 0, {}, 0};
            // `counts` is refilled for each row and the row's length returned.
            row.length = m_counter.count(st.view(1), counts);
            bool any = false;
            for (std::size_t t = 0; t < counts.size(); ++t) {
                if (counts[t] > 0) {
                    ++m_withTerm[t];
                    any = true;
                }
            }
            totalLength += static_cast<double>(row.length);
            ++m_documents;
            // Rows holding no term can never score, so only their statistics are kept.
            if (any) {
                row.counts = counts;
                m_rows.push_back(std::move(row));
            }
        }
        // With no segments the average is 0, which score treats as a length ratio of 1.
        m_averageLength = m_documents > 0 ? totalLength / static_cast<double>(m_documents) : 0;
    }

    std::vector<SearchHit> segments(std::size_t limit) const
    {
        BestCandidates best(limit);
        for (const Row& row : m_rows) {
            const RowMatch match = score(row.counts, row.length);
            if (!(match.score > 0) || m_question.coverage(match.matched) < kMinCoverage)
                continue;
            // A keyed segment of score 1.5 competes as 3.0.
            best.offer({row.rowId, row.keyed ? match.score * kKeySegmentBoost : match.score, row.keyed});
        }
        return segmentHits(m_db, best.sorted());
    }

    // The note's best line as one hit, or none when the meeting has no note or no line covers
    // enough.
    std::vector<SearchHit> note() const
    {
        Statement st(m_db, "SELECT n.content, m.title, m.started_at_ms FROM meeting_notes n"
                           " JOIN meetings m ON m.id = n.meeting_id WHERE n.meeting_id = ?1;");
        st.bind(1, m_meetingId);
        if (!st.step())
            return {};
        std::optional<std::string> line = bestNoteLine(st.text(0), m_question);
        if (!line)
            return {};
        SearchHit hit;
        hit.meetingId = m_meetingId;
        hit.meetingTitle = st.text(1);
        hit.meetingStartedAtMs = st.integer(2);
        // Scored before the line is moved into the hit.
        hit.score = passageScore(*line);
        hit.text = std::move(*line);
        hit.source = SearchHitSource::note;
        return {std::move(hit)};
    }

    std::vector<SearchHit> materials(std::size_t limit) const
    {
        Statement st(m_db, "SELECT c.text, c.file_name, m.title, m.started_at_ms FROM material_chunks c"
                           " JOIN meetings m ON m.id = c.meeting_id WHERE c.meeting_id = ?1 ORDER BY c.row_id;");
        st.bind(1, m_meetingId);
        std::vector<SearchHit> hits;
        while (st.step()) {
            const std::string text = st.text(0);
            // Coverage is judged on the whole chunk; only the kept text is cut.
            if (m_question.coverageOf(text) < kMinCoverage)
                continue;
            SearchHit hit;
            hit.meetingId = m_meetingId;
            hit.meetingTitle = st.text(2);
            hit.meetingStartedAtMs = st.integer(3);
            hit.score = passageScore(text);
            hit.text = firstCodePoints(text, kMaxPassageCodePoints);
            hit.fileName = st.text(1);
            hit.source = SearchHitSource::material;
            hits.push_back(std::move(hit));
        }
        // The stable sort keeps row_id order among equal scores.
        std::stable_sort(hits.begin(), hits.end(), [](const SearchHit& a, const SearchHit& b) { return a.score > b.score; });
        if (hits.size() > limit)
            hits.resize(limit);
        return hits;
    }

private:
    struct Row {
        std::int64_t rowId;
        bool keyed;
        std::vector<std::uint32_t> counts;
        std::size_t length;
    };

    RowMatch score(const std::vector<std::uint32_t>& counts, std::size_t length) const
    {
        RowMatch match;
        match.matched.assign(counts.size(), false);
        // A term seen only in a note or material has 0 segment rows, so its idf is the largest the
        // meeting gives; with no segments at all it is ln 2.
        const double lengthRatio = m_averageLength > 0 ? static_cast<double>(length) / m_averageLength : 1.0;
        for (std::size_t t = 0; t < counts.size(); ++t) {
            if (counts[t] == 0)
                continue;
            match.matched[t] = true;
            match.score += bm25Term(counts[t], static_cast<double>(m_documents), m_withTerm[t], lengthRatio);
        }
        return match;
    }

    double passageScore(const std::string& text) const
    {
        std::vector<std::uint32_t> counts;
        const std::size_t length = m_counter.count(text, counts);
        return score(counts, length).score;
    }

    const Database& m_db;
    const std::string& m_meetingId;
    const QuestionTerms& m_question;
    TermCounter m_counter;
    std::vector<Row> m_rows;
    std::vector<double> m_withTerm;
    std::size_t m_documents = 0;
    double m_averageLength = 0;
};

// Best first; a passage of a meeting that holds another kept passage of
// it (or is held by it) is merged into that one. A segment wins the merge,
// as it has a place in the meeting to show; the better score stays.
std::vector<SearchHit> mergedHits(std::vector<SearchHit> hits, std::size_t maxHits)
{
    // Stable, so equal scores keep the order in which the sources were added.
    std::stable_sort(hits.begin(), hits.end(), [](const SearchHit& a, const SearchHit& b) { return a.score > b.score; });
    std::vector<SearchHit> kept;
    std::vector<std::string> keys;
    for (SearchHit& hit : hits) {
        // Texts are compared in a comparable form, so containment is judged on it and not on the
        // raw text.
        const std::string key = comparableText(hit.text);
        bool merged = false;
        for (std::size_t k = 0; k < kept.size() && !merged; ++k) {
            if (kept[k].meetingId != hit.meetingId)
                continue;
            // Either key inside the other counts as the same passage; the first kept match takes
            // it.
            const bool same = keys[k].find(key) != std::string::npos || key.find(keys[k]) != std::string::npos;
            if (!same)
                continue;
            merged = true;
            // The kept hit scored at least as high, as hits arrive best first, so its score stays
            // on the segment that replaces it.
            if (kept[k].source != SearchHitSource::segment && hit.source == SearchHitSource::segment) {
                const double score = kept[k].score;
                kept[k] = std::move(hit);
                kept[k].score = score;
                keys[k] = key;
            }
        }
        // An empty key is never kept: it would be contained in any other key.
        if (!merged && !key.empty()) {
            kept.push_back(std::move(hit));
            keys.push_back(key);
        }
    }
    // The cut comes after merging, so merged duplicates do not use up places.
    if (kept.size() > maxHits)
        kept.resize(maxHits);
    return kept;
}

} // namespace

// Meetings A and B with terms x and y give "tokA" OR "tokB" "x" OR "y"; in SQLite full-text syntax
// OR binds tighter than the implicit AND, so a row needs one scope token and one term.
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
    // Only the first 64 terms of the question are searched.
    const QuestionTerms terms(question, kMaxTerms);
    if (terms.terms().empty() || maxHits == 0)
        return {};
    // Four candidates per hit: 5 hits leave room for 20 before merging.
    const std::size_t candidates = maxHits * kCandidatesPerHit;
    if (scope == SearchScope::current) {
        const MeetingScan meeting(db, sessionId, terms);
        std::vector<SearchHit> hits = meeting.segments(candidates);
        for (SearchHit& hit : meeting.note())
            hits.push_back(std::move(hit));
        for (SearchHit& hit : meeting.materials(candidates))
            hits.push_back(std::move(hit));
        return mergedHits(std::move(hits), maxHits);
    }
    const std::vector<std::string> meetings = scopeMeetings(db, scope, sessionId, nowMs);
    // Synced even for an empty window, which empties the recent index before returning.
    syncRecentIndex(db, meetings);
    if (meetings.empty())
        return {};
    // The scoped expression is for notes and materials, whose index spans every meeting.
    const std::string expression = searchExpression(meetings, terms.terms());

    // The recent index holds the window's meetings alone: their terms need
    // no meeting tokens beside them.
    std::vector<SearchHit> hits = searchSegments(db, searchExpression({}, terms.terms()), 0, terms, candidates);
    // The note and material indexes report the meeting tokens as their first phrases, one per
    // meeting.
    for (SearchHit& hit : searchNotes(db, expression, meetings.size(), terms))
        hits.push_back(std::move(hit));
    for (SearchHit& hit : searchMaterials(db, expression, meetings.size(), terms, candidates))
        hits.push_back(std::move(hit));
    return mergedHits(std::move(hits), maxHits);
}

} // namespace cfcore
