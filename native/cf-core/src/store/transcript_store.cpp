/*
 * Reads and writes the transcript_segments, speakers and network_gaps tables with one Statement
 * per call. Lists come back in start order, with row_id breaking ties so that equal starts keep
 * arrival order. Writes that must report whether they hit a row read SQLite's changes() right
 * after the statement. replaceInSegments scans once, checks every length limit before writing,
 * then updates the found rows by row_id and answers their old texts, which restoreSegmentTexts can
 * later put back.
 */
#include "store/transcript_store.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "common/core_error.h"
#include "common/text_limits.h"

namespace cfcore {

namespace {

// changes() counts the rows touched by the connection's latest INSERT, UPDATE or DELETE. This must
// run right after the write it measures; a SELECT in between does not alter it.
int changes(const Database& db)
{
    Statement st(db, "SELECT changes();");
    st.step();
    return static_cast<int>(st.integer(0));
}

// Left to right, each search going on after the previous match, so
// matches never overlap.
std::uint64_t occurrencesOf(const std::string& text, const std::string& find)
{
    // Callers pass a non-empty find, since an empty one matches at the same place every time.
    // Example: 'aaaa' with 'aa' counts 2, and 'aaa' with 'aa' counts 1.
    std::uint64_t count = 0;
    for (std::size_t at = text.find(find); at != std::string::npos; at = text.find(find, at + find.size()))
        ++count;
    return count;
}

// Matches as occurrencesOf counts them, each replaced: exact bytes, as
// SQLite's replace() does.
std::string replacedText(const std::string& text, const std::string& find, const std::string& replacement)
{
    // Copies the text before each match, then the replacement, then the tail after the last match.
    // Example: 'aXbXc' with 'X' replaced by '--' gives 'a--b--c'. With no match, the text comes
    // back unchanged.
    std::string replaced;
    std::size_t from = 0;
    for (std::size_t at = text.find(find); at != std::string::npos; at = text.find(find, from)) {
        replaced.append(text, from, at - from).append(replacement);
        from = at + find.size();
    }
    return replaced.append(text, from);
}

} // namespace

void insertFinalSegment(const Database& db, const TranscriptSegment& s)
{
    // OR IGNORE keeps the stored row when the new one clashes on a unique key, so a repeated final
    // does not overwrite it. The source is stored as the text 'final' or 'draft'.
    Statement st(db, "INSERT OR IGNORE INTO transcript_segments (meeting_id, segment_id, speaker_id, text, start_ms,"
                     " end_ms, source, created_at_ms) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8);");
    st.bind(1, s.meetingId).bind(2, s.segmentId).bind(3, static_cast<std::int64_t>(s.speakerId)).bind(4, s.text);
    st.bind(5, s.startMs).bind(6, s.endMs);
    st.bind(7, std::string(s.source == SegmentSource::final_ ? "final" : "draft")).bind(8, s.createdAtMs);
    st.run();
    // Ids below 0 mean no speaker yet and get no speakers row. A known id is listed once with no
    // label, and OR IGNORE keeps any label it already has.
    if (s.speakerId < 0)
        return;
    Statement speaker(db, "INSERT OR IGNORE INTO speakers (meeting_id, speaker_id, label) VALUES (?1, ?2, NULL);");
    speaker.bind(1, s.meetingId).bind(2, static_cast<std::int64_t>(s.speakerId)).run();
}

std::optional<TranscriptSegment> reviseSegmentSpeaker(const Database& db, const std::string& meetingId,
                                                      const std::string& segmentId, std::int32_t speakerId)
{
    if (speakerId < 0)
        return std::nullopt;
    // The speaker_id < 0 condition makes this a one-time fill. A segment that already has a
    // speaker is left alone, changes() reads 0, and the answer is none.
    Statement update(db, "UPDATE transcript_segments SET speaker_id = ?3"
                         " WHERE meeting_id = ?1 AND segment_id = ?2 AND speaker_id < 0;");
    update.bind(1, meetingId).bind(2, segmentId).bind(3, static_cast<std::int64_t>(speakerId)).run();
    if (changes(db) == 0)
        return std::nullopt;
    // The speaker is listed only after a row actually changed, and an existing entry keeps its
    // label.
    Statement speaker(db, "INSERT OR IGNORE INTO speakers (meeting_id, speaker_id, label) VALUES (?1, ?2, NULL);");
    speaker.bind(1, meetingId).bind(2, static_cast<std::int64_t>(speakerId)).run();
    Statement st(db, "SELECT speaker_id, text, start_ms, end_ms, source, created_at_ms FROM transcript_segments"
                     " WHERE meeting_id = ?1 AND segment_id = ?2;");
    st.bind(1, meetingId).bind(2, segmentId);
    if (!st.step())
        return std::nullopt;
    // The segment is read back so the caller gets it as stored. Any source text other than 'draft'
    // reads as final.
    return TranscriptSegment{segmentId,
                             meetingId,
                             static_cast<std::int32_t>(st.integer(0)),
                             st.text(1),
                             st.integer(2),
                             st.integer(3),
                             st.text(4) == "draft" ? SegmentSource::draft : SegmentSource::final_,
                             st.integer(5)};
}

std::vector<TranscriptSegment> finalSegmentsOf(const Database& db, const std::string& meetingId)
{
    // There is no source filter. row_id orders segments that share a start time by arrival.
    Statement st(db, "SELECT segment_id, speaker_id, text, start_ms, end_ms, source, created_at_ms"
                     " FROM transcript_segments WHERE meeting_id = ?1 ORDER BY start_ms, row_id;");
    st.bind(1, meetingId);
    std::vector<TranscriptSegment> segments;
    while (st.step()) {
        segments.push_back({st.text(0), meetingId, static_cast<std::int32_t>(st.integer(1)), st.text(2),
                            st.integer(3), st.integer(4),
                            st.text(5) == "draft" ? SegmentSource::draft : SegmentSource::final_, st.integer(6)});
    }
    return segments;
}

std::int64_t finalSegmentCountOf(const Database& db, const std::string& meetingId)
{
    Statement st(db, "SELECT count(*) FROM transcript_segments WHERE meeting_id = ?1;");
    st.bind(1, meetingId).step();
    return st.integer(0);
}

std::vector<KeySegment> keySegmentsOf(const Database& db, const std::string& meetingId)
{
    Statement st(db, "SELECT segment_id, start_ms, speaker_id, text FROM transcript_segments"
                     " WHERE meeting_id = ?1 AND keyed = 1 ORDER BY start_ms, row_id;");
    st.bind(1, meetingId);
    std::vector<KeySegment> keys;
    while (st.step())
        keys.push_back({meetingId, st.text(0), st.integer(1), static_cast<std::int32_t>(st.integer(2)), st.text(3)});
    return keys;
}

bool setSegmentKeyed(const Database& db, const std::string& meetingId, const std::string& segmentId, bool keyed)
{
    // Checked apart from the update so that a missing segment answers false. Setting the flag it
    // already has still answers true.
    Statement exists(db, "SELECT 1 FROM transcript_segments WHERE meeting_id = ?1 AND segment_id = ?2;");
    exists.bind(1, meetingId).bind(2, segmentId);
    if (!exists.step())
        return false;
    Statement st(db, "UPDATE transcript_segments SET keyed = ?3 WHERE meeting_id = ?1 AND segment_id = ?2;");
    st.bind(1, meetingId).bind(2, segmentId).bind(3, static_cast<std::int64_t>(keyed ? 1 : 0)).run();
    return true;
}

void insertNetworkGap(const Database& db, const NetworkGap& gap)
{
    Statement st(db, "INSERT INTO network_gaps (meeting_id, start_ms, end_ms) VALUES (?1, ?2, ?3);");
    st.bind(1, gap.meetingId).bind(2, gap.startMs).bind(3, gap.endMs).run();
}

std::vector<NetworkGap> networkGapsOf(const Database& db, const std::string& meetingId)
{
    Statement st(db, "SELECT start_ms, end_ms FROM network_gaps WHERE meeting_id = ?1 ORDER BY start_ms, row_id;");
    st.bind(1, meetingId);
    std::vector<NetworkGap> gaps;
    while (st.step())
        gaps.push_back({meetingId, st.integer(0), st.integer(1)});
    return gaps;
}

std::vector<Speaker> speakersOf(const Database& db, const std::string& meetingId)
{
    Statement st(db, "SELECT speaker_id, label FROM speakers WHERE meeting_id = ?1 AND speaker_id >= 0"
                     " ORDER BY speaker_id;");
    st.bind(1, meetingId);
    std::vector<Speaker> speakers;
    while (st.step())
        speakers.push_back({static_cast<std::int32_t>(st.integer(0)), meetingId, st.optionalText(1)});
    return speakers;
}

void setSpeakerLabel(const Database& db, const std::string& meetingId, std::int64_t speakerId,
                     const std::optional<std::string>& label)
{
    // An empty string counts as no label and is stored as NULL.
    const bool named = label && !label->empty();
    Statement update(db, "UPDATE speakers SET label = ?3 WHERE meeting_id = ?1 AND speaker_id = ?2;");
    update.bind(1, meetingId).bind(2, speakerId);
    if (named)
        update.bind(3, *label);
    else
        update.bindNull(3);
    update.run();
    // If no row was updated, the speaker was never listed. A name then inserts the row, and
    // clearing an unlisted speaker has nothing to do.
    if (changes(db) > 0 || !named)
        return;
    Statement insert(db, "INSERT INTO speakers (meeting_id, speaker_id, label) VALUES (?1, ?2, ?3);");
    insert.bind(1, meetingId).bind(2, speakerId).bind(3, *label).run();
}

ReplaceAllResult replaceInSegments(const Database& db, const std::string& meetingId, const std::string& find,
                                   const std::string& replacement)
{
    ReplaceAllResult result{0, {}};
    // An empty find answers 0 replacements and no texts. It also keeps occurrencesOf from being
    // called with an empty pattern.
    if (find.empty())
        return result;
    std::uint64_t count = 0;
    // Measured before anything is written: each new text is its old length
    // plus, per match, the difference in length of the two texts.
    const auto growth =
        static_cast<std::int64_t>(utf8CodePoints(replacement)) - static_cast<std::int64_t>(utf8CodePoints(find));
    std::int64_t resultLength = 0;
    // The rows the scan found, beside their texts in the result: the writes
    // go to them by key, so the meeting's transcript is read and decrypted
    // once, not a second time by an UPDATE that searches it again.
    std::vector<std::int64_t> rows;
    {
        // instr keeps rows without a match out of the scan. occurrencesOf then counts matches in
        // the same non-overlapping way that replacedText replaces them.
        Statement st(db, "SELECT row_id, segment_id, text FROM transcript_segments"
                         " WHERE meeting_id = ?1 AND instr(text, ?2) > 0 ORDER BY start_ms, row_id;");
        st.bind(1, meetingId).bind(2, find);
        while (st.step()) {
            std::string text = st.text(2);
            const std::uint64_t matches = occurrencesOf(text, find);
            // Example: find 'ab' has 2 code points and replacement 'xyz' has 3, so growth is 1.
            // The 5-code-point text 'abcab' has 2 matches and becomes 5 + 2×1 = 7 long.
            const std::int64_t length =
                static_cast<std::int64_t>(utf8CodePoints(text)) + static_cast<std::int64_t>(matches) * growth;
            resultLength += length;
            // Each segment is checked against its own limit, and the running sum against the
            // whole-result limit. Throwing here writes nothing, since every update comes after the
            // scan.
            if (length > static_cast<std::int64_t>(kMaxSegmentTextCodePoints)
                || resultLength > static_cast<std::int64_t>(kMaxReplaceResultCodePoints))
                throw CoreError(CoreErrorCode::contentTooLong, replacementResultTooLongMessage());
            count += matches;
            // rows[i] and previousTexts[i] describe the same segment, and the update loop depends
            // on that pairing.
            rows.push_back(st.integer(0));
            result.previousTexts.push_back({st.text(1), std::move(text)});
        }
    }
    Statement update(db, "UPDATE transcript_segments SET text = ?2 WHERE row_id = ?1;");
    for (std::size_t i = 0; i < rows.size(); ++i) {
        update.bind(1, rows[i]).bind(2, replacedText(result.previousTexts[i].previousText, find, replacement)).run();
        // Reset lets the one prepared update run again with new bindings.
        update.reset();
    }
    // Clamped so that a count above UINT32_MAX answers UINT32_MAX instead of wrapping.
    result.replacedCount = static_cast<std::uint32_t>(std::min<std::uint64_t>(count, UINT32_MAX));
    return result;
}

std::uint32_t setSegmentText(const Database& db, const std::string& meetingId, const std::string& segmentId,
                             const std::string& text)
{
    Statement st(db, "UPDATE transcript_segments SET text = ?3 WHERE meeting_id = ?1 AND segment_id = ?2;");
    st.bind(1, meetingId).bind(2, segmentId).bind(3, text).run();
    // 0 when no segment of the meeting has that id.
    return static_cast<std::uint32_t>(changes(db));
}

std::uint32_t restoreSegmentTexts(const Database& db, const std::string& meetingId,
                                  const std::vector<SegmentTextOriginal>& originals)
{
    Statement st(db, "UPDATE transcript_segments SET text = ?3 WHERE meeting_id = ?1 AND segment_id = ?2;");
    // One prepared changes() query is stepped after each update and reset for the next, adding 1
    // per segment found. The meeting_id condition makes ids from other meetings add 0.
    Statement changed(db, "SELECT changes();");
    std::uint32_t restored = 0;
    for (const SegmentTextOriginal& original : originals) {
        st.bind(1, meetingId).bind(2, original.segmentId).bind(3, original.previousText).run();
        st.reset();
        changed.step();
        restored += static_cast<std::uint32_t>(changed.integer(0));
        changed.reset();
    }
    return restored;
}

} // namespace cfcore
