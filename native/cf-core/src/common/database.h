#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace cfcore {

class StorageKey;

class DatabaseError final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One SQLCipher connection: the file, its WAL and its journals are
// encrypted with the key the database is opened with, and temporary tables
// stay in memory. Values only ever reach SQL through bound parameters;
// `exec` is for fixed statements of the core's own.
class Database final {
public:
    // Opens or creates the file (mode 0600, folder 0700) with `key`, turns
    // on WAL and foreign keys, and brings the schema up to date. A plain
    // SQLite file found there is first encrypted in place, all or nothing.
    // A key that does not open the file is a DatabaseError.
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

    void exec(const char* sql);

private:
    void migrate();

    std::string m_path;
    sqlite3* m_db = nullptr;
};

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
