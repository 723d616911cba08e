#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace cfcore {

class DatabaseError final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One SQLite connection. Values only ever reach SQL through bound
// parameters; `exec` is for fixed statements of the core's own.
class Database final {
public:
    // Opens or creates the file (mode 0600, folder 0700), turns on WAL and
    // foreign keys, and brings the schema up to date.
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

    std::string text(int column) const;
    std::optional<std::string> optionalText(int column) const;
    std::int64_t integer(int column) const;

private:
    sqlite3* m_db;
    sqlite3_stmt* m_stmt = nullptr;
};

// Creates `path` and its missing parents with mode 0700.
void createPrivateFolders(const std::string& path);

// The schema version this core brings a database up to.
int latestSchemaVersion();

} // namespace cfcore
