#pragma once

// SQLite files that live in this process's memory only, for the plain
// database images a backup carries: they must never reach the disk in the
// clear. A file stays after its connection closes, until it is taken or
// removed, so its bytes can be read once SQLite is done with it.

#include <cstdint>
#include <string>
#include <vector>

struct sqlite3;

namespace cfcore {

// A name no other memory file has.
std::string newMemoryDatabaseName();

// The URI that opens or attaches the memory file `name` (for a connection
// opened with SQLITE_OPEN_URI).
std::string memoryDatabaseUri(const std::string& name);

// The URI of the file at the absolute `path` on the disk, for attaching it
// from a memory connection.
std::string diskDatabaseUri(const std::string& path);

// Opens `name` on the memory VFS as a plain database, with URIs allowed;
// the caller closes it.
// Throws DatabaseError.
sqlite3* openMemoryDatabase(const std::string& name);

// Puts `bytes` as the memory file `name`, replacing one there.
void putMemoryDatabase(const std::string& name, std::vector<std::uint8_t> bytes);

// Takes the memory file `name` out (its journals go too); empty if none.
std::vector<std::uint8_t> takeMemoryDatabase(const std::string& name);

// Removes the memory file `name` and its journals.
void removeMemoryDatabase(const std::string& name) noexcept;

// Removes the memory file `name` when it goes.
class MemoryDatabaseGuard final {
public:
    explicit MemoryDatabaseGuard(std::string name)
        : m_name(std::move(name))
    {
    }
    ~MemoryDatabaseGuard() { removeMemoryDatabase(m_name); }
    MemoryDatabaseGuard(const MemoryDatabaseGuard&) = delete;
    MemoryDatabaseGuard& operator=(const MemoryDatabaseGuard&) = delete;

    const std::string& name() const { return m_name; }

private:
    std::string m_name;
};

} // namespace cfcore
