#include "common/database.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <vector>

#include <fcntl.h>
#include <sodium.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cfcore/generated/user_texts.h"
#include "common/disk_fault_seam.h"
#include "common/file_ops.h"
#include "common/material_index.h"
#include "common/memory_database.h"
#include "common/search_text.h"
#include "common/storage_keys.h"
#include "common/wal_file.h"

namespace cfcore {

namespace {

// Each entry moves the schema one version up; never edit a shipped entry,
// append a new one.
const char* const kMigrations[] = {
    // 1: settings of the key-value store.
    "CREATE TABLE settings (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL);",
    // 2: usage events kept while statistics are switched on.
    "CREATE TABLE telemetry_events (id INTEGER PRIMARY KEY AUTOINCREMENT, recorded_at_ms INTEGER NOT NULL,"
    " event TEXT NOT NULL, dims TEXT NOT NULL, count INTEGER NOT NULL, app_version TEXT NOT NULL,"
    " anon_id TEXT NOT NULL);",
    // 3: meetings and what a live meeting leaves: its final segments (with
    // their stars), its speakers and the gaps of its speech link.
    "CREATE TABLE meetings (id TEXT PRIMARY KEY NOT NULL, title TEXT NOT NULL, agenda TEXT, status TEXT NOT NULL,"
    " source TEXT NOT NULL, started_at_ms INTEGER NOT NULL, ended_at_ms INTEGER, resume_count INTEGER NOT NULL,"
    " participants TEXT, hotwords TEXT, phrase_id TEXT, title_generated INTEGER NOT NULL,"
    " reserved_flag INTEGER NOT NULL, position_ms INTEGER NOT NULL);"
    "CREATE INDEX meetings_by_start ON meetings (started_at_ms);"
    "CREATE TABLE transcript_segments (row_id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " meeting_id TEXT NOT NULL REFERENCES meetings (id) ON DELETE CASCADE, segment_id TEXT NOT NULL,"
    " speaker_id INTEGER NOT NULL, text TEXT NOT NULL, start_ms INTEGER NOT NULL, end_ms INTEGER NOT NULL,"
    " source TEXT NOT NULL, created_at_ms INTEGER NOT NULL, keyed INTEGER NOT NULL DEFAULT 0,"
    " UNIQUE (meeting_id, segment_id));"
    "CREATE TABLE speakers (meeting_id TEXT NOT NULL REFERENCES meetings (id) ON DELETE CASCADE,"
    " speaker_id INTEGER NOT NULL, label TEXT, PRIMARY KEY (meeting_id, speaker_id));"
    "CREATE TABLE network_gaps (row_id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " meeting_id TEXT NOT NULL REFERENCES meetings (id) ON DELETE CASCADE, start_ms INTEGER NOT NULL,"
    " end_ms INTEGER NOT NULL);",
    // 4: the reference materials of a meeting, once per content, and the
    // phrase tables made from a meeting's hotwords before it starts.
    "CREATE TABLE pre_meeting_materials (meeting_id TEXT NOT NULL REFERENCES meetings (id) ON DELETE CASCADE,"
    " material_id TEXT NOT NULL, file_name TEXT NOT NULL, file_type TEXT NOT NULL, markdown TEXT NOT NULL,"
    " content_hash TEXT NOT NULL, status TEXT NOT NULL, created_at_ms INTEGER NOT NULL,"
    " PRIMARY KEY (meeting_id, material_id));"
    "CREATE TABLE phrase_tables (id TEXT PRIMARY KEY NOT NULL, meeting_id TEXT NOT NULL, hotwords TEXT NOT NULL,"
    " created_at_ms INTEGER NOT NULL) WITHOUT ROWID;",
    // 5: a meeting's note, the open action items taken from it, and the
    // share links of notes (only hashes of their token and password).
    "CREATE TABLE meeting_notes (meeting_id TEXT PRIMARY KEY NOT NULL REFERENCES meetings (id) ON DELETE CASCADE,"
    " content TEXT NOT NULL, style TEXT NOT NULL, updated_at_ms INTEGER NOT NULL) WITHOUT ROWID;"
    "CREATE TABLE action_items (row_id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " meeting_id TEXT NOT NULL REFERENCES meetings (id) ON DELETE CASCADE, position INTEGER NOT NULL,"
    " text TEXT NOT NULL, owner TEXT NOT NULL, deadline TEXT NOT NULL, priority TEXT NOT NULL,"
    " done INTEGER NOT NULL DEFAULT 0, created_at_ms INTEGER NOT NULL);"
    "CREATE INDEX action_items_by_meeting ON action_items (meeting_id, position);"
    "CREATE TABLE note_shares (token_hash TEXT PRIMARY KEY NOT NULL,"
    " meeting_id TEXT NOT NULL REFERENCES meetings (id) ON DELETE CASCADE, password_hash TEXT NOT NULL,"
    " created_at_ms INTEGER NOT NULL, expires_at_ms INTEGER NOT NULL) WITHOUT ROWID;",
    // Question answering: its topics and the messages of every session
    // (a topic or a meeting), and the full-text index of the transcripts,
    // kept in step by triggers. An index row's docid is its segment's row_id.
    "CREATE TABLE chat_topics (id TEXT PRIMARY KEY NOT NULL, title TEXT NOT NULL, created_at_ms INTEGER NOT NULL,"
    " updated_at_ms INTEGER NOT NULL, last_message_at_ms INTEGER NOT NULL, preview TEXT NOT NULL DEFAULT '');"
    "CREATE TABLE chat_messages (id INTEGER PRIMARY KEY AUTOINCREMENT, session_id TEXT NOT NULL,"
    " role TEXT NOT NULL, content TEXT NOT NULL, created_at_ms INTEGER NOT NULL);"
    "CREATE INDEX chat_messages_by_session ON chat_messages (session_id, id);"
    "CREATE TRIGGER chat_topics_drop_messages AFTER DELETE ON chat_topics"
    " BEGIN DELETE FROM chat_messages WHERE session_id = old.id; END;"
    "CREATE TRIGGER meetings_drop_chat AFTER DELETE ON meetings"
    " BEGIN DELETE FROM chat_messages WHERE session_id = old.id; END;"
    "CREATE VIRTUAL TABLE segment_search USING fts4(tokens);"
    "INSERT INTO segment_search (docid, tokens) SELECT row_id, cf_search_tokens(meeting_id, text)"
    " FROM transcript_segments;"
    "CREATE TRIGGER transcript_segments_index_insert AFTER INSERT ON transcript_segments BEGIN"
    " INSERT INTO segment_search (docid, tokens) VALUES (new.row_id, cf_search_tokens(new.meeting_id, new.text));"
    " END;"
    "CREATE TRIGGER transcript_segments_index_update AFTER UPDATE OF meeting_id, text ON transcript_segments BEGIN"
    " DELETE FROM segment_search WHERE docid = old.row_id;"
    " INSERT INTO segment_search (docid, tokens) VALUES (new.row_id, cf_search_tokens(new.meeting_id, new.text));"
    " END;"
    "CREATE TRIGGER transcript_segments_index_delete AFTER DELETE ON transcript_segments BEGIN"
    " DELETE FROM segment_search WHERE docid = old.row_id; END;",
    // Meeting notes in the full-text index beside the transcripts. A note is
    // written with INSERT OR REPLACE, which fires no delete trigger, so an
    // insert drops the meeting's old index row itself.
    "CREATE VIRTUAL TABLE note_search USING fts4(tokens, meeting_id, notindexed=meeting_id);"
    "INSERT INTO note_search (tokens, meeting_id) SELECT cf_search_tokens(meeting_id, content), meeting_id"
    " FROM meeting_notes;"
    "CREATE TRIGGER meeting_notes_index_insert AFTER INSERT ON meeting_notes BEGIN"
    " DELETE FROM note_search WHERE meeting_id = new.meeting_id;"
    " INSERT INTO note_search (tokens, meeting_id) VALUES (cf_search_tokens(new.meeting_id, new.content),"
    " new.meeting_id); END;"
    "CREATE TRIGGER meeting_notes_index_update AFTER UPDATE OF meeting_id, content ON meeting_notes BEGIN"
    " DELETE FROM note_search WHERE meeting_id = old.meeting_id;"
    " INSERT INTO note_search (tokens, meeting_id) VALUES (cf_search_tokens(new.meeting_id, new.content),"
    " new.meeting_id); END;"
    "CREATE TRIGGER meeting_notes_index_delete AFTER DELETE ON meeting_notes BEGIN"
    " DELETE FROM note_search WHERE meeting_id = old.meeting_id; END;",
    // The words a user corrected in a transcript, once each, for the
    // hotwords of later meetings; the meeting it was first corrected in.
    "CREATE TABLE user_hotwords (word TEXT PRIMARY KEY NOT NULL, meeting_id TEXT NOT NULL,"
    " created_at_ms INTEGER NOT NULL) WITHOUT ROWID;",
    // Note generations under way, so that one the process did not live to
    // finish is started again when the account opens next.
    "CREATE TABLE note_generations (meeting_id TEXT PRIMARY KEY NOT NULL REFERENCES meetings (id) ON DELETE CASCADE,"
    " style TEXT NOT NULL, started_at_ms INTEGER NOT NULL) WITHOUT ROWID;",
    // Reference materials in the full-text index as chunks beside the
    // transcripts and notes; the materials stored before are indexed by
    // the step that follows this entry (kMaterialIndexVersion).
    "CREATE TABLE material_chunks (row_id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " meeting_id TEXT NOT NULL REFERENCES meetings (id) ON DELETE CASCADE, material_id TEXT NOT NULL,"
    " file_name TEXT NOT NULL, position INTEGER NOT NULL, text TEXT NOT NULL);"
    "CREATE INDEX material_chunks_by_material ON material_chunks (meeting_id, material_id, position);"
    "CREATE VIRTUAL TABLE material_search USING fts4(tokens);"
    "CREATE TRIGGER material_chunks_index_insert AFTER INSERT ON material_chunks BEGIN"
    " INSERT INTO material_search (docid, tokens) VALUES (new.row_id, cf_search_tokens(new.meeting_id, new.text));"
    " END;"
    "CREATE TRIGGER material_chunks_index_delete AFTER DELETE ON material_chunks BEGIN"
    " DELETE FROM material_search WHERE docid = old.row_id; END;"
    "CREATE TRIGGER pre_meeting_materials_drop_chunks AFTER DELETE ON pre_meeting_materials BEGIN"
    " DELETE FROM material_chunks WHERE meeting_id = old.meeting_id AND material_id = old.material_id; END;",
    // A second index of the transcripts holding only the meetings a search
    // across recent meetings takes (recent_search_meetings, brought up to
    // date by that search), so that it walks their doclists, not those of
    // every meeting; triggers keep the rows of those meetings in step.
    "CREATE TABLE recent_search_meetings (meeting_id TEXT PRIMARY KEY NOT NULL) WITHOUT ROWID;"
    "CREATE VIRTUAL TABLE recent_segment_search USING fts4(tokens);"
    "CREATE TRIGGER transcript_segments_recent_insert AFTER INSERT ON transcript_segments"
    " WHEN EXISTS (SELECT 1 FROM recent_search_meetings WHERE meeting_id = new.meeting_id) BEGIN"
    " INSERT INTO recent_segment_search (docid, tokens) VALUES (new.row_id, cf_search_tokens(new.meeting_id, new.text));"
    " END;"
    "CREATE TRIGGER transcript_segments_recent_update AFTER UPDATE OF meeting_id, text ON transcript_segments"
    " WHEN EXISTS (SELECT 1 FROM recent_search_meetings WHERE meeting_id IN (old.meeting_id, new.meeting_id)) BEGIN"
    " DELETE FROM recent_segment_search WHERE docid = old.row_id;"
    " INSERT INTO recent_segment_search (docid, tokens) SELECT new.row_id, cf_search_tokens(new.meeting_id, new.text)"
    " WHERE EXISTS (SELECT 1 FROM recent_search_meetings WHERE meeting_id = new.meeting_id); END;"
    "CREATE TRIGGER transcript_segments_recent_delete AFTER DELETE ON transcript_segments"
    " WHEN EXISTS (SELECT 1 FROM recent_search_meetings WHERE meeting_id = old.meeting_id) BEGIN"
    " DELETE FROM recent_segment_search WHERE docid = old.row_id; END;"
    // Filled here for the meetings recent now, so that the first question
    // after the update does not wait for it; the search keeps it up to date.
    "INSERT INTO recent_search_meetings (meeting_id) SELECT id FROM meetings WHERE status IN ('ended', 'archived')"
    " AND ended_at_ms >= CAST((julianday('now') - 2440587.5) * 86400000 AS INTEGER) - 7776000000"
    " ORDER BY ended_at_ms DESC LIMIT 50;"
    "INSERT INTO recent_segment_search (docid, tokens) SELECT row_id, cf_search_tokens(meeting_id, text)"
    " FROM transcript_segments WHERE meeting_id IN (SELECT meeting_id FROM recent_search_meetings);",
    // Why an import failed, with its meeting: the reason outlives the run
    // that heard it, and a backup carries it.
    "CREATE TABLE import_failures (meeting_id TEXT PRIMARY KEY NOT NULL REFERENCES meetings (id) ON DELETE CASCADE,"
    " reason TEXT NOT NULL) WITHOUT ROWID;",
    // A title the core made from a file's name: not the AI's, yet a note may
    // replace it. Imports without a note were marked generated until now.
    "ALTER TABLE meetings ADD COLUMN title_placeholder INTEGER NOT NULL DEFAULT 0;"
    "UPDATE meetings SET title_placeholder = 1, title_generated = 0 WHERE source = 'imported'"
    " AND title_generated = 1 AND NOT EXISTS (SELECT 1 FROM meeting_notes n WHERE n.meeting_id = meetings.id);",
};

// The version whose entry made the material index: the materials stored
// until then are chunked into it in the same transaction.
constexpr int kMaterialIndexVersion = 10;

// What a failed call met. SQLCipher checks every page it reads: a page that
// does not authenticate is SQLITE_CORRUPT (or SQLITE_NOTADB for the first),
// and the transaction it happened in goes on failing with a bare
// SQLITE_ERROR, which no statement of the core's gives otherwise.
StorageFailure failureOf(sqlite3* db, int rc)
{
    const int primary = rc & 0xFF;
    if (primary == SQLITE_FULL)
        return StorageFailure::diskFull;
    if (primary == SQLITE_IOERR && isNoSpaceError(sqlite3_system_errno(db)))
        return StorageFailure::diskFull;
    if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB)
        return StorageFailure::damaged;
    if (rc == SQLITE_ERROR && std::strcmp(sqlite3_errmsg(db), sqlite3_errstr(SQLITE_ERROR)) == 0)
        return StorageFailure::damaged;
    return StorageFailure::other;
}

std::string parentOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return {};
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

constexpr char kPlainHeader[16] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f', 'o', 'r', 'm', 'a', 't', ' ', '3', '\0'};

std::function<void(const char*)>& encryptionStepHook()
{
    static std::function<void(const char*)> hook;
    return hook;
}

void step(const char* name)
{
    reportEncryptionStep(name);
}

// The key as SQLCipher's raw-key text, x'<64 hex digits>', which skips its
// passphrase derivation: the key is random already.
std::string rawKeyText(const StorageKey& key)
{
    std::array<char, StorageKey::kSize * 2 + 1> hex{};
    sodium_bin2hex(hex.data(), hex.size(), key.data(), StorageKey::kSize);
    std::string text = "x'" + std::string(hex.data(), StorageKey::kSize * 2) + "'";
    sodium_memzero(hex.data(), hex.size());
    return text;
}

void wipe(std::string& text)
{
    sodium_memzero(text.data(), text.size());
    text.clear();
}

void run(sqlite3* db, const std::string& sql)
{
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        throw sqliteError(db, rc, "");
}

void applyKey(sqlite3* db, const StorageKey& key)
{
    std::string sql = "PRAGMA key = \"" + rawKeyText(key) + "\";";
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    wipe(sql);
    if (rc != SQLITE_OK)
        throw DatabaseError(std::string("cannot set the database key: ") + sqlite3_errmsg(db));
}

// The header of the first page is all that PRAGMA user_version reads: it
// decrypts with the right key whatever the rest of the file holds. The
// schema is read next, from pages of its own.
enum class Probe { opens, wrongKey, damaged };

Probe probeKey(sqlite3* db)
{
    int rc = sqlite3_exec(db, "PRAGMA user_version;", nullptr, nullptr, nullptr);
    if ((rc & 0xFF) == SQLITE_NOTADB)
        return Probe::wrongKey;
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master;", nullptr, nullptr, nullptr);
    return rc == SQLITE_OK || failureOf(db, rc) != StorageFailure::damaged ? Probe::opens : Probe::damaged;
}

// A connection that reads only: it never writes into the file, and closing
// it never checkpoints the WAL into it.
sqlite3* openReadOnly(const std::string& path)
{
    installDiskFaultSeam();
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return nullptr;
    }
    return db;
}

std::string wrongKeyMessage(const std::string& path)
{
    return std::string(user_texts::databaseNotOpened) + " " + path
           + "：本机的数据加密密钥无法解密它的首页（密钥不符，或文件开头已损坏）";
}

std::string damagedFileMessage(const std::string& path)
{
    return std::string(user_texts::databaseDamaged) + "，无法打开 " + path
           + "：密钥正确，但文件中有页面无法读取（可能因磁盘故障或异常断电）。文件已保持原样，可从备份文件（.cfb）恢复数据";
}

void throwUnlessOpens(Probe probe, const std::string& path)
{
    switch (probe) {
    case Probe::opens:
        return;
    case Probe::wrongKey:
        throw DatabaseError(wrongKeyMessage(path));
    case Probe::damaged:
        throw DatabaseError(damagedFileMessage(path), StorageFailure::damaged);
    }
}

std::int64_t queryInteger(sqlite3* db, const std::string& sql)
{
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
        throw DatabaseError(sqlite3_errmsg(db));
    const int rc = sqlite3_step(st);
    const std::int64_t value = rc == SQLITE_ROW ? sqlite3_column_int64(st, 0) : 0;
    sqlite3_finalize(st);
    if (rc != SQLITE_ROW)
        throw DatabaseError(sqlite3_errmsg(db));
    return value;
}

std::vector<std::string> columnTexts(sqlite3* db, const char* sql)
{
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK)
        throw DatabaseError(sqlite3_errmsg(db));
    std::vector<std::string> texts;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        texts.emplace_back(text ? text : "");
    }
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE)
        throw DatabaseError(sqlite3_errmsg(db));
    return texts;
}

std::string quotedName(const std::string& name)
{
    std::string quoted = "\"";
    for (char c : name) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

// Copies the open plain database into the encrypted file `target` and
// checks the copy: intact, every table with as many rows.
void exportEncrypted(sqlite3* plain, const std::string& target, const StorageKey& key)
{
    // No WAL of the plain file may outlive it and meet the encrypted one.
    run(plain, "PRAGMA journal_mode=DELETE;");
    {
        sqlite3_stmt* attach = nullptr;
        if (sqlite3_prepare_v2(plain, "ATTACH DATABASE ?1 AS enc KEY ?2;", -1, &attach, nullptr) != SQLITE_OK)
            throw DatabaseError(sqlite3_errmsg(plain));
        std::string text = rawKeyText(key);
        sqlite3_bind_text(attach, 1, target.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(attach, 2, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        wipe(text);
        const int rc = sqlite3_step(attach);
        sqlite3_finalize(attach);
        if (rc != SQLITE_DONE)
            throw DatabaseError(std::string("cannot create the encrypted copy: ") + sqlite3_errmsg(plain));
    }
    step("attached");
    run(plain, "SELECT sqlcipher_export('enc');");
    run(plain, "PRAGMA enc.user_version = " + std::to_string(queryInteger(plain, "PRAGMA main.user_version;")) + ";");
    step("exported");
    if (columnTexts(plain, "PRAGMA enc.integrity_check;") != std::vector<std::string>{"ok"})
        throw DatabaseError("the encrypted copy failed its integrity check");
    // A virtual table (the full-text index) is only a schema entry that this
    // connection does not see in the copy until it reopens it; its rows are
    // in its shadow tables, which are compared.
    for (const std::string& table : columnTexts(plain, "SELECT name FROM main.sqlite_master WHERE type = 'table'"
                                                       " AND rootpage > 0 AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\';")) {
        const std::string name = quotedName(table);
        if (queryInteger(plain, "SELECT count(*) FROM main." + name + ";")
            != queryInteger(plain, "SELECT count(*) FROM enc." + name + ";"))
            throw DatabaseError("the encrypted copy of table " + table + " differs");
    }
    run(plain, "DETACH DATABASE enc;");
    step("verified");
}

// Copies the file at `from` into the new file `to` (mode 0600), synced.
// false, with nothing made, when `to` exists already.
bool copyIntoNewFile(const std::string& from, const std::string& to)
{
    UniqueFd source = openForReading(from);
    const int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        if (errno == EEXIST)
            return false;
        throw FileError("cannot create " + to, errno);
    }
    UniqueFd target(fd);
    try {
        std::vector<std::uint8_t> buffer(1 << 16);
        for (;;) {
            const std::size_t got = readUpTo(source.get(), buffer.data(), buffer.size());
            if (got == 0)
                break;
            writeAll(target.get(), buffer.data(), got);
        }
        syncFile(target.get());
        target.close();
    } catch (...) {
        removeTree(to);
        throw;
    }
    return true;
}

// Keeps the database at `path` and its WAL as they are, beside them, under
// a name no earlier copy has: "<file>.damaged-<local time>[-<n>]" and that
// name with "-wal". The copy's path.
std::string keepCopyWithWal(const std::string& path)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32] = {};
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    const std::string base = path + ".damaged-" + stamp;
    for (int n = 1; n < 1000; ++n) {
        const std::string copy = n == 1 ? base : base + "-" + std::to_string(n);
        if (pathExists(copy + "-wal"))
            continue;
        if (!copyIntoNewFile(path, copy))
            continue;
        try {
            if (!copyIntoNewFile(path + "-wal", copy + "-wal")) {
                removeTree(copy);
                continue;
            }
        } catch (...) {
            removeTree(copy);
            throw;
        }
        syncFolder(parentFolderOf(path));
        return copy;
    }
    throw FileError("no free name for a copy of " + path, EEXIST);
}

} // namespace

bool isPlainDatabaseFile(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    char header[sizeof kPlainHeader] = {};
    const ssize_t got = ::read(fd, header, sizeof header);
    ::close(fd);
    return got == static_cast<ssize_t>(sizeof header) && std::memcmp(header, kPlainHeader, sizeof header) == 0;
}

DatabaseError::DatabaseError(const std::string& what, StorageFailure failure)
    : std::runtime_error(what)
    , m_failure(failure)
{
}

DatabaseError sqliteError(sqlite3* db, int rc, const std::string& context)
{
    switch (failureOf(db, rc)) {
    case StorageFailure::diskFull:
        return DatabaseError(user_texts::diskFullNotSaved, StorageFailure::diskFull);
    case StorageFailure::damaged:
        return DatabaseError(user_texts::databasePartlyUnreadable, StorageFailure::damaged);
    case StorageFailure::other:
        break;
    }
    return DatabaseError(context + sqlite3_errmsg(db));
}

StorageFailure storageFailureOf(const std::exception& failure)
{
    if (const auto* database = dynamic_cast<const DatabaseError*>(&failure))
        return database->failure();
    if (const auto* file = dynamic_cast<const FileError*>(&failure))
        return isNoSpaceError(file->errorNumber()) ? StorageFailure::diskFull : StorageFailure::other;
    return StorageFailure::other;
}

std::string failureText(const std::string& context, const std::exception& failure)
{
    switch (storageFailureOf(failure)) {
    case StorageFailure::diskFull:
        return user_texts::diskFullNotSaved;
    case StorageFailure::damaged:
        return user_texts::databasePartlyUnreadable;
    case StorageFailure::other:
        break;
    }
    return context + failure.what();
}

bool databaseKeyOpens(const std::string& path, const StorageKey& key)
{
    sqlite3* db = openReadOnly(path);
    if (!db)
        return false;
    bool opens = false;
    try {
        applyKey(db, key);
        opens = probeKey(db) != Probe::wrongKey;
    } catch (const DatabaseError&) {
    }
    sqlite3_close(db);
    return opens;
}

void reportEncryptionStep(const char* step)
{
    if (encryptionStepHook())
        encryptionStepHook()(step);
}

void setDatabaseEncryptionStepHook(std::function<void(const char* step)> hook)
{
    encryptionStepHook() = std::move(hook);
}

void encryptPlainDatabase(const std::string& path, const StorageKey& key)
{
    const std::string target = path + ".encrypting";
    const auto removeCopy = [&target] {
        removeTree(target);
        removeTree(target + "-journal");
    };
    removeCopy();
    sqlite3* plain = nullptr;
    try {
        step("start");
        // Made here so that it is private from the start; the attach does
        // not create files.
        const int fd = ::open(target.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0)
            throw FileError("cannot create " + target, errno);
        ::close(fd);
        installDiskFaultSeam();
        if (sqlite3_open_v2(path.c_str(), &plain, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            throw DatabaseError(plain ? sqlite3_errmsg(plain) : "out of memory");
        sqlite3_busy_timeout(plain, 5000);
        exportEncrypted(plain, target, key);
        if (sqlite3_close(plain) != SQLITE_OK)
            throw DatabaseError("cannot close the plain database");
        plain = nullptr;
        {
            UniqueFd copy = openForReading(target);
            syncFile(copy.get());
        }
        step("synced");
        renameDurably(target, path);
    } catch (const std::exception& e) {
        sqlite3_close(plain);
        removeCopy();
        throw DatabaseError("无法加密数据库 " + path + "：" + e.what());
    }
    removeTree(path + "-wal");
    removeTree(path + "-shm");
    removeTree(path + "-journal");
}

void encryptDatabaseInto(sqlite3* plain, const std::string& target, const StorageKey& key)
{
    try {
        const int fd = ::open(target.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0)
            throw FileError("cannot create " + target, errno);
        ::close(fd);
        exportEncrypted(plain, diskDatabaseUri(target), key);
        UniqueFd copy = openForReading(target);
        syncFile(copy.get());
    } catch (const std::exception& e) {
        removeTree(target);
        removeTree(target + "-journal");
        throw DatabaseError("无法加密数据库 " + target + "：" + e.what());
    }
}

void createPrivateFolders(const std::string& path)
{
    if (path.empty() || path == "/")
        return;
    struct stat st{};
    if (::stat(path.c_str(), &st) == 0) {
        if (!S_ISDIR(st.st_mode))
            throw DatabaseError(path + " exists and is not a folder");
        return;
    }
    createPrivateFolders(parentOf(path));
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        throw DatabaseError("cannot create folder " + path + ": " + std::strerror(errno));
}

Database::Database(const std::string& path)
    : Database(path, accountDatabaseKey(parentOf(parentOf(path)), baseNameOf(parentOf(path))))
{
}

Database::Database(const std::string& path, const StorageKey& key)
    : m_path(path)
{
    installDiskFaultSeam();
    createPrivateFolders(parentOf(path));
    if (isPlainDatabaseFile(path))
        encryptPlainDatabase(path, key);
    // Create the file ourselves so it is private from the start; SQLite gives
    // its -wal and -shm files the same mode.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        throw DatabaseError("cannot open database file " + path + ": " + std::strerror(errno));
    ::close(fd);

    // The key and the file are tried on a connection that reads only, and it
    // stays open until the writing one has opened: while it is open, a
    // failed open's close finds the file in use and does not checkpoint the
    // WAL into it. What the probe made of a WAL that was not there (an empty
    // one and its index) goes again, so a file that fails to open is left
    // exactly as it was.
    const bool hadWal = pathExists(path + "-wal");
    const bool hadShm = pathExists(path + "-shm");
    // SQLite would read the WAL up to a damaged frame and silently drop the
    // changes after it, and the first checkpoint would lose them for good:
    // the file and its WAL are kept as they are first.
    if (hadWal && findWalDamageInFile(path + "-wal")) {
        try {
            m_unreadChangesCopy = keepCopyWithWal(path);
        } catch (const std::exception& e) {
            throw DatabaseError(std::string(user_texts::databaseNotOpened) + " " + path
                                + "：数据库日志文件已损坏，且无法保存它的副本（" + e.what()
                                + "）。文件已保持原样");
        }
    }
    sqlite3* probe = openReadOnly(path);
    const auto leaveAsItWas = [&] {
        sqlite3_close(m_db);
        m_db = nullptr;
        sqlite3_close(probe);
        probe = nullptr;
        // The files themselves are left as they were: no copy is needed.
        if (m_unreadChangesCopy) {
            removeTree(*m_unreadChangesCopy);
            removeTree(*m_unreadChangesCopy + "-wal");
            m_unreadChangesCopy.reset();
        }
        struct stat wal{};
        if (!hadWal && ::stat((path + "-wal").c_str(), &wal) == 0 && wal.st_size == 0) {
            removeTree(path + "-wal");
            if (!hadShm)
                removeTree(path + "-shm");
        }
    };
    try {
        if (probe) {
            applyKey(probe, key);
            throwUnlessOpens(probeKey(probe), path);
        }
        // URIs let a backup attach a database kept in memory; the core's own
        // paths are absolute, so none of them reads as one.
        if (sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX | SQLITE_OPEN_URI,
                            nullptr)
            != SQLITE_OK)
            throw DatabaseError("cannot open database " + path + ": "
                                + (m_db ? sqlite3_errmsg(m_db) : "out of memory"));
        sqlite3_busy_timeout(m_db, 5000);
        applyKey(m_db, key);
        throwUnlessOpens(probeKey(m_db), path);
        exec("PRAGMA temp_store=MEMORY;");
        exec("PRAGMA journal_mode=WAL;");
        exec("PRAGMA foreign_keys=ON;");
        exec("PRAGMA synchronous=NORMAL;");
        registerSearchFunctions(m_db);
        migrate();
    } catch (const DatabaseError& e) {
        leaveAsItWas();
        // Damage met by the schema's update is the file's damage too.
        if (e.failure() == StorageFailure::damaged)
            throw DatabaseError(damagedFileMessage(path), StorageFailure::damaged);
        throw;
    } catch (...) {
        leaveAsItWas();
        throw;
    }
    sqlite3_close(probe);
}

Database::~Database()
{
    if (m_db)
        sqlite3_close(m_db);
}

void Database::checkpoint() const
{
    const int rc = sqlite3_wal_checkpoint_v2(m_db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    if (rc != SQLITE_OK)
        throw sqliteError(m_db, rc, "cannot checkpoint the WAL: ");
}

std::string unreadChangesMessage(const std::string& copyPath)
{
    std::string message = user_texts::databaseChangesUnread;
    message.append("：数据库日志文件已损坏，账号中缺少最后保存的部分内容。损坏前的数据库及其日志已另存为 ");
    message.append(copyPath).append(" 和 ").append(copyPath).append("-wal");
    return message;
}

void Database::exec(const char* sql) const
{
    const int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        throw sqliteError(m_db, rc, "");
}

Transaction::Transaction(const Database& db)
    : Transaction(db.raw(), true)
{
}

Transaction::Transaction(sqlite3* db, bool immediate)
    : m_db(db)
{
    const int rc = sqlite3_exec(m_db, immediate ? "BEGIN IMMEDIATE;" : "BEGIN;", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        throw sqliteError(m_db, rc, "cannot begin a transaction: ");
}

Transaction::~Transaction()
{
    if (!m_done && sqlite3_get_autocommit(m_db) == 0)
        sqlite3_exec(m_db, "ROLLBACK;", nullptr, nullptr, nullptr);
}

void Transaction::commit()
{
    m_done = true;
    const int rc = sqlite3_exec(m_db, "COMMIT;", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK)
        return;
    // A commit that failed with the transaction still open (a busy reader)
    // is rolled back here; one SQLite ended on its own is not.
    DatabaseError error = sqliteError(m_db, rc, "cannot commit: ");
    if (sqlite3_get_autocommit(m_db) == 0)
        sqlite3_exec(m_db, "ROLLBACK;", nullptr, nullptr, nullptr);
    throw error;
}

Savepoint::Savepoint(const Database& db, const char* name)
    : m_db(db.raw())
    , m_name(name)
{
    const int rc = sqlite3_exec(m_db, ("SAVEPOINT " + m_name + ";").c_str(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        throw sqliteError(m_db, rc, "cannot open a savepoint: ");
}

Savepoint::~Savepoint()
{
    if (m_done || sqlite3_get_autocommit(m_db) != 0)
        return;
    sqlite3_exec(m_db, ("ROLLBACK TO " + m_name + ";").c_str(), nullptr, nullptr, nullptr);
    sqlite3_exec(m_db, ("RELEASE " + m_name + ";").c_str(), nullptr, nullptr, nullptr);
}

void Savepoint::release()
{
    const int rc = sqlite3_exec(m_db, ("RELEASE " + m_name + ";").c_str(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        throw sqliteError(m_db, rc, "cannot release a savepoint: ");
    m_done = true;
}

bool transactionActive(const Database& db)
{
    return sqlite3_get_autocommit(db.raw()) == 0;
}

int Database::schemaVersion() const
{
    Statement st(*this, "PRAGMA user_version;");
    st.step();
    return static_cast<int>(st.integer(0));
}

int latestSchemaVersion()
{
    return static_cast<int>(sizeof(kMigrations) / sizeof(kMigrations[0]));
}

void Database::migrate()
{
    constexpr int latest = static_cast<int>(sizeof(kMigrations) / sizeof(kMigrations[0]));
    int version = schemaVersion();
    if (version > latest)
        throw DatabaseError("database schema version " + std::to_string(version) + " is newer than this core ("
                            + std::to_string(latest) + ")");
    while (version < latest) {
        Transaction transaction(*this);
        exec(kMigrations[version]);
        ++version;
        if (version == kMaterialIndexVersion)
            indexAllMaterials(*this);
        exec(("PRAGMA user_version=" + std::to_string(version) + ";").c_str());
        transaction.commit();
    }
}

Statement::Statement(const Database& db, const char* sql)
    : m_db(db.raw())
{
    const int rc = sqlite3_prepare_v2(m_db, sql, -1, &m_stmt, nullptr);
    if (rc != SQLITE_OK)
        throw sqliteError(m_db, rc, "cannot prepare statement: ");
}

Statement::~Statement()
{
    sqlite3_finalize(m_stmt);
}

Statement& Statement::bind(int index, const std::string& value)
{
    sqlite3_bind_text(m_stmt, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
    return *this;
}

Statement& Statement::bind(int index, std::int64_t value)
{
    sqlite3_bind_int64(m_stmt, index, value);
    return *this;
}

Statement& Statement::bindNull(int index)
{
    sqlite3_bind_null(m_stmt, index);
    return *this;
}

bool Statement::step()
{
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    throw sqliteError(m_db, rc, "statement failed: ");
}

void Statement::run()
{
    while (step()) {
    }
}

void Statement::reset()
{
    sqlite3_reset(m_stmt);
}

std::string Statement::text(int column) const
{
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    const int size = sqlite3_column_bytes(m_stmt, column);
    return data ? std::string(data, static_cast<std::size_t>(size)) : std::string();
}

std::optional<std::string> Statement::optionalText(int column) const
{
    if (sqlite3_column_type(m_stmt, column) == SQLITE_NULL)
        return std::nullopt;
    return text(column);
}

std::int64_t Statement::integer(int column) const
{
    return sqlite3_column_int64(m_stmt, column);
}

} // namespace cfcore
