#pragma once

// Puts back parts of an account database's schema as earlier versions left
// them, for the tests of what opening such a file brings up to date.

#include "common/database.h"

namespace cfcore::test {

// The meetings table before a title could be marked as one the core made
// (its rows kept): SQLCipher's SQLite cannot drop a column, so the table is
// made again. Foreign keys stay off on the connection.
inline void rewindMeetingsBeforeTitlePlaceholder(const Database& db)
{
    db.exec("PRAGMA foreign_keys=OFF;"
            "CREATE TABLE meetings_before (id TEXT PRIMARY KEY NOT NULL, title TEXT NOT NULL, agenda TEXT,"
            " status TEXT NOT NULL, source TEXT NOT NULL, started_at_ms INTEGER NOT NULL, ended_at_ms INTEGER,"
            " resume_count INTEGER NOT NULL, participants TEXT, hotwords TEXT, phrase_id TEXT,"
            " title_generated INTEGER NOT NULL, reserved_flag INTEGER NOT NULL, position_ms INTEGER NOT NULL);"
            "INSERT INTO meetings_before SELECT id, title, agenda, status, source, started_at_ms, ended_at_ms,"
            " resume_count, participants, hotwords, phrase_id, title_generated, reserved_flag, position_ms"
            " FROM meetings;"
            "DROP TABLE meetings;"
            "ALTER TABLE meetings_before RENAME TO meetings;"
            "CREATE INDEX meetings_by_start ON meetings (started_at_ms);"
            "CREATE TRIGGER meetings_drop_chat AFTER DELETE ON meetings"
            " BEGIN DELETE FROM chat_messages WHERE session_id = old.id; END;");
}

} // namespace cfcore::test
