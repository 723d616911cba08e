#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "common/file_ops.h"

struct sqlite3;
struct sqlite3_stmt;

namespace cfcore {

class StorageKey;

// What a failed read or write of the core's storage met, beyond its text: a
// full disk and a damaged database file are told to the user as they are,
// whatever step they stopped.
enum class StorageFailure { other, diskFull, damaged };

class DatabaseError final : public std::runtime_error {
public:
    explicit DatabaseError(const std::string& what, StorageFailure failure = StorageFailure::other);
    StorageFailure failure() const { return m_failure; }

private:
    StorageFailure m_failure;
};

// The error for a failed SQLite call on `db` with result `rc`: the full disk
// or the damaged file it met in those words, else `context` and SQLite's
// text.
DatabaseError sqliteError(sqlite3* db, int rc, const std::string& context);

// A DatabaseError's failure; a FileError with no space left is a full disk.
StorageFailure storageFailureOf(const std::exception& failure);
// `context` followed by the failure's text, except that a full disk or a
// damaged database file is told in its own words, which the user reads.
std::string failureText(const std::string& context, const std::exception& failure);

// One SQLCipher connection: the file, its WAL and its journals are
// encrypted with the key the database is opened with, and temporary tables
// stay in memory. Values only ever reach SQL through bound parameters;
// `exec` is for fixed statements of the core's own.
class Database final {
public:
    // Opens or creates the file (mode 0600, folder 0700) with `key`, turns
    // on WAL and foreign keys, and brings the schema up to date. A plain
    // SQLite file found there is first encrypted in place, all or nothing.
    // A key that does not open the file's first page, or a file damaged
    // after it, is a DatabaseError saying which; a file that fails to open
    // is left exactly as it was, its WAL included.
    Database(const std::string& path, const StorageKey& key);
    // An account's database, "<data root>/<account folder>/<file>", with
    // that account's key.
    explicit Database(const std::string& path);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    const std::string& path() const { return m_path; }
    sqlite3* raw() const { return m_db; }
    int schemaVersion() const;

    void exec(const char* sql) const;

    // Writes every change of the WAL into the file and empties the WAL, so
    // that damage to the WAL can cost only what was written after this.
    void checkpoint() const;
    // Where the open kept a copy of the file and its WAL (the copy's WAL
    // is "<copy>-wal") because the WAL held changes that SQLite could not
    // read; nullopt when it held none.
    const std::optional<std::string>& unreadChangesCopy() const { return m_unreadChangesCopy; }

private:
    void migrate();

    std::string m_path;
    sqlite3* m_db = nullptr;
    std::optional<std::string> m_unreadChangesCopy;
};

// What the user is told when an open kept the copy at `copyPath`.
std::string unreadChangesMessage(const std::string& copyPath);

// A prepared statement with positional parameters starting at 1.
class Statement final {
public:
    Statement(const Database& db, const char* sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(int index, const std::string& value);
    Statement& bind(int index, std::int64_t value);
    Statement& bindNull(int index);

    // true while a row is available.
    bool step();
    void run();
    // Ready to run again with new bindings.
    void reset();

    std::string text(int column) const;
    std::optional<std::string> optionalText(int column) const;
    std::int64_t integer(int column) const;

private:
    sqlite3* m_db;
    sqlite3_stmt* m_stmt = nullptr;
};

// One write transaction: begun at once (BEGIN IMMEDIATE unless `immediate`
// is false), committed by commit(), rolled back when it goes uncommitted.
// A full disk or a damaged page can end the transaction inside SQLite
// already; the rollback is then skipped, and a rollback never throws, so
// the failure that ended the work is the one reported.
class Transaction final {
public:
    explicit Transaction(const Database& db);
    Transaction(sqlite3* db, bool immediate);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void commit();

private:
    sqlite3* m_db;
    bool m_done = false;
};

// A savepoint inside (or opening) a transaction: released by release(),
// rolled back to and released when it goes unreleased, under the same rule
// as a Transaction's rollback. `name` is a fixed name of the caller's.
class Savepoint final {
public:
    Savepoint(const Database& db, const char* name);
    ~Savepoint();
    Savepoint(const Savepoint&) = delete;
    Savepoint& operator=(const Savepoint&) = delete;

    void release();

private:
    sqlite3* m_db;
    std::string m_name;
    bool m_done = false;
};

// Whether a transaction is open on `db`: false after SQLite ended one on
// its own.
bool transactionActive(const Database& db);

// Runs `work` in one write transaction, rolled back when it throws; what
// `work` returns.
template <typename Work>
auto inTransaction(const Database& db, Work work)
{
    Transaction transaction(db);
    if constexpr (std::is_void_v<decltype(work())>) {
        work();
        transaction.commit();
    } else {
        auto result = work();
        transaction.commit();
        return result;
    }
}

// Creates `path` and its missing parents with mode 0700.
void createPrivateFolders(const std::string& path);

// Whether the file starts as an unencrypted SQLite database does.
bool isPlainDatabaseFile(const std::string& path);
// Whether `key` opens the encrypted database at `path`; nothing is written.
bool databaseKeyOpens(const std::string& path, const StorageKey& key);
// Encrypts the plain database at `path` with `key` in place: the plain file
// stays as it was until the verified encrypted copy replaces it.
void encryptPlainDatabase(const std::string& path, const StorageKey& key);
// Writes the plain database open on `plain` (a connection that allows URIs)
// encrypted with `key` into the new file `target` (mode 0600), checked and
// synced. Throws DatabaseError; the target is removed on failure.
void encryptDatabaseInto(sqlite3* plain, const std::string& target, const StorageKey& key);
// Called with the name of each step of encrypting a plain database or
// recording; a throw there stands for a failure at that point. For tests;
// empty for none.
void setDatabaseEncryptionStepHook(std::function<void(const char* step)> hook);
void reportEncryptionStep(const char* step);
// The schema version this core brings a database up to.
int latestSchemaVersion();

} // namespace cfcore
