/*
 * Reads and writes the account database's notes, action items, pending note generations and note
 * shares, with one Statement per call and ?N placeholders bound by number. Action items are
 * written only as a whole list per meeting, by replaceActionItems, which deletes and reinserts
 * them in order while carrying creation times over; renameActionItemOwner then edits the open ones
 * in place. A generation is marked before it runs and cleared after, so pendingNoteGenerations
 * lists the ones left unfinished.
 */
#include "store/note_store.h"

#include <map>
#include <tuple>

namespace cfcore {

std::optional<MeetingNote> findNote(const Database& db, const std::string& meetingId)
{
    Statement st(db, "SELECT content, style, updated_at_ms FROM meeting_notes WHERE meeting_id = ?1;");
    st.bind(1, meetingId);
    if (!st.step())
        return std::nullopt;
    // No row means no note, so nullopt. The columns fill content, style and updatedAtMs in that
    // order.
    return MeetingNote{meetingId, st.text(0), st.text(1), st.integer(2)};
}

bool hasStoredNote(const Database& db, const std::string& meetingId)
{
    Statement st(db, "SELECT 1 FROM meeting_notes WHERE meeting_id = ?1;");
    st.bind(1, meetingId);
    return st.step();
}

void writeNote(const Database& db, const MeetingNote& note)
{
    // With OR REPLACE, a row that clashes on a unique key is replaced instead of making the insert
    // fail.
    Statement st(db, "INSERT OR REPLACE INTO meeting_notes (meeting_id, content, style, updated_at_ms)"
                     " VALUES (?1, ?2, ?3, ?4);");
    st.bind(1, note.meetingId).bind(2, note.content).bind(3, note.style).bind(4, note.updatedAtMs).run();
}

void replaceActionItems(const Database& db, const std::string& meetingId, const std::vector<NoteActionItem>& items,
                        std::int64_t nowMs)
{
    using Key = std::tuple<std::string, std::string, std::string>;
    // Creation times are keyed by text, owner and deadline only. Priority is not in the key, so an
    // item whose priority alone changed keeps its time. When two old items share a key, emplace
    // keeps the first one read.
    std::map<Key, std::int64_t> createdAt;
    {
        Statement st(db, "SELECT text, owner, deadline, created_at_ms FROM action_items WHERE meeting_id = ?1;");
        st.bind(1, meetingId);
        while (st.step())
            createdAt.emplace(Key{st.text(0), st.text(1), st.text(2)}, st.integer(3));
    }
    // The old rows go before the new ones are written, so positions restart at 0 and every item is
    // written as not done. Example: old ('send slides', 'A', 'Fri') created at 100, new list [that
    // item, ('book room', 'B', '')] gives positions 0 and 1, created at 100 and nowMs.
    Statement clear(db, "DELETE FROM action_items WHERE meeting_id = ?1;");
    clear.bind(1, meetingId).run();
    std::int64_t position = 0;
    for (const NoteActionItem& item : items) {
        const auto known = createdAt.find(Key{item.text, item.owner, item.deadline});
        Statement st(db, "INSERT INTO action_items (meeting_id, position, text, owner, deadline, priority, done,"
                         " created_at_ms) VALUES (?1, ?2, ?3, ?4, ?5, ?6, 0, ?7);");
        st.bind(1, meetingId).bind(2, position++).bind(3, item.text).bind(4, item.owner).bind(5, item.deadline);
        st.bind(6, item.priority).bind(7, known == createdAt.end() ? nowMs : known->second).run();
    }
}

std::vector<NoteActionItem> actionItemsOf(const Database& db, const std::string& meetingId)
{
    Statement st(db, "SELECT text, owner, deadline, priority FROM action_items WHERE meeting_id = ?1 ORDER BY position;");
    st.bind(1, meetingId);
    std::vector<NoteActionItem> items;
    while (st.step())
        items.push_back({st.text(0), st.text(1), st.text(2), st.text(3)});
    return items;
}

std::vector<ActionItemRow> openActionItems(const Database& db)
{
    // The join drops items whose meeting has no row in meetings. Ties on start time fall back to
    // the meeting's rowid, then to the item's position.
    Statement st(db, "SELECT a.meeting_id, a.text, a.owner, a.deadline, a.priority, a.done, a.created_at_ms"
                     " FROM action_items a JOIN meetings m ON m.id = a.meeting_id WHERE a.done = 0"
                     " ORDER BY m.started_at_ms DESC, m.rowid DESC, a.position;");
    std::vector<ActionItemRow> rows;
    while (st.step())
        rows.push_back({st.text(0), st.text(1), st.text(2), st.text(3), st.text(4), st.integer(5) != 0, st.integer(6)});
    return rows;
}

void renameActionItemOwner(const Database& db, const std::string& meetingId, const std::string& oldOwner,
                           const std::string& newOwner)
{
    // Only undone items whose owner equals oldOwner byte for byte change. Done items keep the
    // owner they were finished under.
    Statement st(db, "UPDATE action_items SET owner = ?3 WHERE meeting_id = ?1 AND done = 0 AND owner = ?2;");
    st.bind(1, meetingId).bind(2, oldOwner).bind(3, newOwner).run();
}

void markNoteGenerating(const Database& db, const std::string& meetingId, const std::string& style, std::int64_t nowMs)
{
    Statement st(db, "INSERT OR REPLACE INTO note_generations (meeting_id, style, started_at_ms) VALUES (?1, ?2, ?3);");
    st.bind(1, meetingId).bind(2, style).bind(3, nowMs).run();
}

void clearNoteGenerating(const Database& db, const std::string& meetingId)
{
    Statement st(db, "DELETE FROM note_generations WHERE meeting_id = ?1;");
    st.bind(1, meetingId).run();
}

std::vector<PendingNoteGeneration> pendingNoteGenerations(const Database& db)
{
    // Oldest first, so generations are found again in the order they began.
    Statement st(db, "SELECT meeting_id, style FROM note_generations ORDER BY started_at_ms;");
    std::vector<PendingNoteGeneration> pending;
    while (st.step())
        pending.push_back({st.text(0), st.text(1)});
    return pending;
}

void insertNoteShare(const Database& db, const NoteShareRow& share)
{
    Statement st(db, "INSERT INTO note_shares (token_hash, meeting_id, password_hash, created_at_ms, expires_at_ms)"
                     " VALUES (?1, ?2, ?3, ?4, ?5);");
    st.bind(1, share.tokenHash).bind(2, share.meetingId).bind(3, share.passwordHash).bind(4, share.createdAtMs);
    st.bind(5, share.expiresAtMs).run();
}

void deleteAllNoteShares(const Database& db)
{
    // There is no WHERE clause, so every share in this database goes, whatever its meeting.
    Statement st(db, "DELETE FROM note_shares;");
    st.run();
}

} // namespace cfcore
