#include "common/database.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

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
};

std::string parentOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return {};
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

} // namespace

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
    : m_path(path)
{
    createPrivateFolders(parentOf(path));
    // Create the file ourselves so it is private from the start; SQLite gives
    // its -wal and -shm files the same mode.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        throw DatabaseError("cannot open database file " + path + ": " + std::strerror(errno));
    ::close(fd);

    if (sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, nullptr) != SQLITE_OK) {
        const std::string why = m_db ? sqlite3_errmsg(m_db) : "out of memory";
        sqlite3_close(m_db);
        m_db = nullptr;
        throw DatabaseError("cannot open database " + path + ": " + why);
    }
    sqlite3_busy_timeout(m_db, 5000);
    try {
        exec("PRAGMA journal_mode=WAL;");
        exec("PRAGMA foreign_keys=ON;");
        exec("PRAGMA synchronous=NORMAL;");
        migrate();
    } catch (...) {
        sqlite3_close(m_db);
        m_db = nullptr;
        throw;
    }
}

Database::~Database()
{
    if (m_db)
        sqlite3_close(m_db);
}

void Database::exec(const char* sql)
{
    char* error = nullptr;
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string why = error ? error : "unknown error";
        sqlite3_free(error);
        throw DatabaseError(why);
    }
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
        exec("BEGIN IMMEDIATE;");
        try {
            exec(kMigrations[version]);
            ++version;
            exec(("PRAGMA user_version=" + std::to_string(version) + ";").c_str());
            exec("COMMIT;");
        } catch (...) {
            exec("ROLLBACK;");
            throw;
        }
    }
}

Statement::Statement(const Database& db, const char* sql)
    : m_db(db.raw())
{
    if (sqlite3_prepare_v2(m_db, sql, -1, &m_stmt, nullptr) != SQLITE_OK)
        throw DatabaseError(std::string("cannot prepare statement: ") + sqlite3_errmsg(m_db));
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
    throw DatabaseError(std::string("statement failed: ") + sqlite3_errmsg(m_db));
}

void Statement::run()
{
    while (step()) {
    }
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
