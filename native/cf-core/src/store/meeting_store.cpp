/*
 * Maps Meeting records to rows of the meetings table and back. The status is stored as text,
 * participants and hotwords as JSON arrays, and absent optionals as NULL. Every read goes through
 * kColumns and readRow, so the column order of that query and the indexes in readRow must change
 * together. Several writes report success through changes(), which counts the rows touched by the
 * latest statement on the connection, so it is called right after the statement it is about.
 * deleteStoredMeeting runs in its own transaction and markImportFailed in a savepoint.
 */
#include "store/meeting_store.h"

#include <nlohmann/json.hpp>

#include "common/core_error.h"
#include "common/uuid.h"

namespace cfcore {

namespace {

// The index is the MeetingStatus value, both in statusFromText and in meetingStatusText, so the
// order must match the enum.
constexpr const char* kStatusTexts[] = {"recording", "planned", "importing", "ended", "archived", "aborted", "paused"};

MeetingStatus statusFromText(const std::string& text)
{
    for (std::int32_t i = 0; i < kMeetingStatusCount; ++i) {
        if (text == kStatusTexts[i])
            return static_cast<MeetingStatus>(i);
    }
    // An unknown status text throws, which fails the whole find or list that met the row.
    throw DatabaseError("unknown meeting status " + text);
}

// An absent list is stored as NULL and an empty list as "[]". The role key is written only when a
// role is present.
std::optional<std::string> participantsText(const std::optional<std::vector<Participant>>& participants)
{
    if (!participants)
        return std::nullopt;
    nlohmann::json list = nlohmann::json::array();
    for (const Participant& p : *participants) {
        nlohmann::json item{{"name", p.name}};
        if (p.role)
            item["role"] = *p.role;
        list.push_back(std::move(item));
    }
    return list.dump();
}

std::optional<std::string> hotwordsText(const std::optional<std::vector<Hotword>>& hotwords)
{
    if (!hotwords)
        return std::nullopt;
    return hotwordsJson(*hotwords);
}

std::optional<std::vector<Participant>> participantsOf(const std::optional<std::string>& text)
{
    if (!text)
        return std::nullopt;
    // Parsing with exceptions off turns malformed JSON into a non-array, so it reads as absent,
    // just like NULL. Items without a string name are skipped instead of failing the row.
    const nlohmann::json list = nlohmann::json::parse(*text, nullptr, false);
    if (!list.is_array())
        return std::nullopt;
    std::vector<Participant> participants;
    for (const auto& item : list) {
        if (!item.is_object() || !item.contains("name") || !item["name"].is_string())
            continue;
        Participant p{item["name"].get<std::string>(), std::nullopt};
        if (item.contains("role") && item["role"].is_string())
            p.role = item["role"].get<std::string>();
        participants.push_back(std::move(p));
    }
    return participants;
}

std::optional<std::vector<Hotword>> hotwordsOf(const std::optional<std::string>& text)
{
    if (!text)
        return std::nullopt;
    const nlohmann::json list = nlohmann::json::parse(*text, nullptr, false);
    if (!list.is_array())
        return std::nullopt;
    std::vector<Hotword> hotwords;
    for (const auto& item : list) {
        // An item needs both a string word and an integer weight. For example,
        // {"word":"x","weight":1.5} is skipped.
        if (item.is_object() && item.contains("word") && item["word"].is_string() && item.contains("weight")
            && item["weight"].is_number_integer())
            hotwords.push_back({item["word"].get<std::string>(), item["weight"].get<std::int32_t>()});
    }
    return hotwords;
}

// The EXISTS subquery is column 14 and yields 1 when the meeting has a note. title_placeholder is
// column 15.
constexpr char kColumns[] = "SELECT id, title, started_at_ms, ended_at_ms, agenda, status, source, resume_count,"
                            " participants, hotwords, phrase_id, title_generated, reserved_flag, position_ms,"
                            " EXISTS (SELECT 1 FROM meeting_notes n WHERE n.meeting_id = meetings.id),"
                            " title_placeholder FROM meetings";

StoredMeeting readRow(const Statement& st)
{
    StoredMeeting stored;
    Meeting& m = stored.meeting;
    m.id = st.text(0);
    m.title = st.text(1);
    m.startedAtMs = st.integer(2);
    // NULL in ended_at_ms is detected through optionalText; only then is the column read as an
    // integer.
    if (st.optionalText(3))
        m.endedAtMs = st.integer(3);
    m.agenda = st.optionalText(4);
    m.status = statusFromText(st.text(5));
    m.source = st.text(6);
    m.resumeCount = st.integer(7);
    m.participants = participantsOf(st.optionalText(8));
    m.hotwords = hotwordsOf(st.optionalText(9));
    m.phraseId = st.optionalText(10);
    m.titleGenerated = static_cast<std::int32_t>(st.integer(11));
    m.reservedFlag = static_cast<std::int32_t>(st.integer(12));
    stored.positionMs = st.integer(13);
    // Any nonzero value becomes 1.
    m.hasNote = st.integer(14) != 0 ? 1 : 0;
    stored.placeholderTitle = st.integer(15) != 0;
    return stored;
}

Statement& bindOptional(Statement& st, int index, const std::optional<std::string>& value)
{
    // Binds SQL NULL for an absent value, so the column reads back as absent.
    return value ? st.bind(index, *value) : st.bindNull(index);
}

int changes(const Database& db)
{
    // SQLite's changes() is the number of rows the latest INSERT, UPDATE or DELETE on this
    // connection touched.
    Statement st(db, "SELECT changes();");
    st.step();
    return static_cast<int>(st.integer(0));
}

} // namespace

std::string hotwordsJson(const std::vector<Hotword>& hotwords)
{
    nlohmann::json list = nlohmann::json::array();
    for (const Hotword& h : hotwords)
        list.push_back({{"word", h.word}, {"weight", h.weight}});
    return list.dump();
}

void requireMeetingId(const std::string& meetingId)
{
    // Only ids in UUID version 4 form are accepted; anything else is badRequest.
    if (!isUuidV4(meetingId))
        throw CoreError(CoreErrorCode::badRequest, "会议标识无效");
}

const char* meetingStatusText(MeetingStatus status)
{
    return kStatusTexts[static_cast<std::int32_t>(status)];
}

std::optional<StoredMeeting> findMeeting(const Database& db, const std::string& meetingId)
{
    // Returns the position and placeholder flag along with the meeting; listStoredMeetings keeps
    // only the meeting.
    Statement st(db, (std::string(kColumns) + " WHERE id = ?1;").c_str());
    st.bind(1, meetingId);
    if (!st.step())
        return std::nullopt;
    return readRow(st);
}

std::vector<Meeting> listStoredMeetings(const Database& db)
{
    // Newest start first, and among equal starts the row inserted last comes first.
    Statement st(db, (std::string(kColumns) + " ORDER BY started_at_ms DESC, rowid DESC;").c_str());
    std::vector<Meeting> meetings;
    while (st.step())
        meetings.push_back(readRow(st).meeting);
    return meetings;
}

void writeMeeting(const Database& db, const Meeting& m)
{
    // An update before an insert, not a replace: a replace deletes the row
    // first, and the foreign keys would take the draft's materials along.
    for (const char* sql :
         {"UPDATE meetings SET title = ?2, agenda = ?3, status = ?4, source = ?5, started_at_ms = ?6, ended_at_ms = ?7,"
          " resume_count = ?8, participants = ?9, hotwords = ?10, phrase_id = ?11, title_generated = ?12,"
          " reserved_flag = ?13, position_ms = 0, title_placeholder = 0 WHERE id = ?1;",
          "INSERT INTO meetings (id, title, agenda, status, source, started_at_ms, ended_at_ms, resume_count,"
          " participants, hotwords, phrase_id, title_generated, reserved_flag, position_ms)"
          " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, 0);"}) {
        // The UPDATE also resets position_ms and title_placeholder to 0, and the INSERT starts
        // position_ms at 0. Both paths therefore leave the same state.
        Statement st(db, sql);
        st.bind(1, m.id).bind(2, m.title);
        bindOptional(st, 3, m.agenda);
        st.bind(4, std::string(meetingStatusText(m.status))).bind(5, m.source).bind(6, m.startedAtMs);
        if (m.endedAtMs)
            st.bind(7, *m.endedAtMs);
        else
            st.bindNull(7);
        st.bind(8, m.resumeCount);
        bindOptional(st, 9, participantsText(m.participants));
        bindOptional(st, 10, hotwordsText(m.hotwords));
        bindOptional(st, 11, m.phraseId);
        st.bind(12, static_cast<std::int64_t>(m.titleGenerated)).bind(13, static_cast<std::int64_t>(m.reservedFlag));
        st.run();
        // When the UPDATE touched a row, the INSERT is skipped. Otherwise the loop runs the INSERT
        // with the same bindings.
        if (changes(db) > 0)
            return;
    }
}

void setMeetingStatus(const Database& db, const std::string& meetingId, MeetingStatus status,
                      std::optional<std::int64_t> endedAtMs)
{
    Statement st(db, "UPDATE meetings SET status = ?2, ended_at_ms = ?3 WHERE id = ?1;");
    st.bind(1, meetingId).bind(2, std::string(meetingStatusText(status)));
    if (endedAtMs)
        st.bind(3, *endedAtMs);
    else
        st.bindNull(3);
    st.run();
}

void markImportFailed(const Database& db, const std::string& meetingId, const std::string& reason,
                      std::int64_t endedAtMs)
{
    // Both or neither: an aborted import without its reason is told by a fallback.
    Savepoint savepoint(db, "import_failed");
    setMeetingStatus(db, meetingId, MeetingStatus::aborted, endedAtMs);
    // The INSERT ... SELECT writes a reason only when the meeting exists. For an unknown id,
    // neither statement changes a row.
    Statement st(db, "INSERT OR REPLACE INTO import_failures (meeting_id, reason)"
                     " SELECT id, ?2 FROM meetings WHERE id = ?1;");
    st.bind(1, meetingId).bind(2, reason).run();
    savepoint.release();
}

std::vector<ImportFailure> storedImportFailures(const Database& db)
{
    // Only imported meetings that are still aborted are listed. A later status change hides the
    // stored reason without deleting it.
    Statement st(db, "SELECT m.id, f.reason FROM import_failures f JOIN meetings m ON m.id = f.meeting_id"
                     " WHERE m.status = 'aborted' AND m.source = 'imported' ORDER BY m.started_at_ms, m.rowid;");
    std::vector<ImportFailure> failures;
    while (st.step())
        failures.push_back({st.text(0), st.text(1)});
    return failures;
}

void setMeetingPosition(const Database& db, const std::string& meetingId, std::int64_t positionMs)
{
    Statement st(db, "UPDATE meetings SET position_ms = ?2 WHERE id = ?1;");
    st.bind(1, meetingId).bind(2, positionMs).run();
}

void countMeetingResume(const Database& db, const std::string& meetingId)
{
    Statement st(db, "UPDATE meetings SET resume_count = resume_count + 1 WHERE id = ?1;");
    st.bind(1, meetingId).run();
}

bool renameMeeting(const Database& db, const std::string& meetingId, const std::string& title)
{
    // A manual rename clears both the generated and the placeholder flags. The result is false
    // when no meeting has that id.
    Statement st(db, "UPDATE meetings SET title = ?2, title_generated = 0, title_placeholder = 0 WHERE id = ?1;");
    st.bind(1, meetingId).bind(2, title).run();
    return changes(db) > 0;
}

bool setGeneratedTitle(const Database& db, const std::string& meetingId, const std::string& title)
{
    // Same as renameMeeting, except that it marks the title as generated.
    Statement st(db, "UPDATE meetings SET title = ?2, title_generated = 1, title_placeholder = 0 WHERE id = ?1;");
    st.bind(1, meetingId).bind(2, title).run();
    return changes(db) > 0;
}

void markPlaceholderTitle(const Database& db, const std::string& meetingId)
{
    Statement st(db, "UPDATE meetings SET title_placeholder = 1 WHERE id = ?1;");
    st.bind(1, meetingId).run();
}

bool deleteStoredMeeting(Database& db, const std::string& meetingId)
{
    bool deleted = false;
    inTransaction(db, [&] {
        // The phrase tables are deleted inside the same transaction, so they go together with the
        // meeting or not at all.
        Statement phrases(db, "DELETE FROM phrase_tables WHERE meeting_id = ?1;");
        phrases.bind(1, meetingId).run();
        // The foreign keys take the segments, speakers, gaps, materials, the
        // note with its action items and the note's shares along.
        Statement st(db, "DELETE FROM meetings WHERE id = ?1;");
        st.bind(1, meetingId).run();
        deleted = changes(db) > 0;
    });
    return deleted;
}

bool setMeetingPhrases(const Database& db, const std::string& meetingId, const std::string& phraseId,
                       const std::optional<std::vector<Hotword>>& hotwords)
{
    Statement st(db, "UPDATE meetings SET phrase_id = ?2, hotwords = ?3 WHERE id = ?1;");
    st.bind(1, meetingId);
    // An empty phraseId is stored as NULL, and absent hotwords clear the column.
    bindOptional(st, 2, phraseId.empty() ? std::nullopt : std::optional<std::string>(phraseId));
    bindOptional(st, 3, hotwordsText(hotwords));
    st.run();
    return changes(db) > 0;
}

std::vector<std::string> unfinishedMeetingIds(const Database& db)
{
    // Meetings left recording or paused, oldest start first.
    Statement st(db, "SELECT id FROM meetings WHERE status IN ('recording', 'paused') ORDER BY started_at_ms;");
    std::vector<std::string> ids;
    while (st.step())
        ids.push_back(st.text(0));
    return ids;
}

} // namespace cfcore
