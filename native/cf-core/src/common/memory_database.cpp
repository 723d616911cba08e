/*
 * Registers a SQLite VFS named by kVfsName whose files are byte vectors in a process-wide,
 * mutex-guarded map keyed by name, so databases opened through it never touch the disk. vfsOpen
 * finds or creates a vector and gives the open file a shared_ptr to it; reads, writes and
 * truncation then work on that vector, while locking and syncing do nothing. Because the map keeps
 * its own shared_ptr, a file's bytes outlive its connection until it is taken or removed.
 * Randomness, sleep and time come from the default VFS. Each exported helper that needs the VFS
 * registers it first.
 */
#include "common/memory_database.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include <sqlite3.h>

#include "common/database.h"

namespace cfcore {

namespace {

constexpr const char* kVfsName = "confera-memory";

using Bytes = std::vector<std::uint8_t>;

// The map holds one reference to each file's bytes, and each open connection holds another.
struct Store {
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<Bytes>> files;
};

Store& store()
{
    static Store instance;
    return instance;
}

// The lookup and the insert run under one lock, so two opens of the same name share one vector.
// Without `create`, a missing name gives nullptr.
std::shared_ptr<Bytes> fileNamed(const std::string& name, bool create)
{
    Store& s = store();
    const std::lock_guard lock(s.mutex);
    const auto found = s.files.find(name);
    if (found != s.files.end())
        return found->second;
    if (!create)
        return nullptr;
    auto file = std::make_shared<Bytes>();
    s.files.emplace(name, file);
    return file;
}

// A connection still open on the name keeps the bytes alive through its own shared_ptr.
void eraseFile(const std::string& name)
{
    Store& s = store();
    const std::lock_guard lock(s.mutex);
    s.files.erase(name);
}

// One connection reaches a memory file at a time, so a lock always holds.
struct MemoryFile {
    // base must stay the first member: SQLite allocates szOsFile bytes and passes them as a
    // sqlite3_file*, which the casts here turn back into a MemoryFile. SQLite runs no C++
    // constructors on that memory, so the shared_ptr and the name live on the heap behind raw
    // pointers.
    sqlite3_file base;
    std::shared_ptr<Bytes>* bytes;
    std::string* name;
    bool deleteOnClose;
};

Bytes& bytesOf(sqlite3_file* file)
{
    return **reinterpret_cast<MemoryFile*>(file)->bytes;
}

// A file opened without a name or with SQLITE_OPEN_DELETEONCLOSE leaves the store here; any other
// stays for takeMemoryDatabase.
int fileClose(sqlite3_file* file)
{
    auto* memory = reinterpret_cast<MemoryFile*>(file);
    if (memory->deleteOnClose)
        eraseFile(*memory->name);
    delete memory->bytes;
    delete memory->name;
    memory->bytes = nullptr;
    memory->name = nullptr;
    return SQLITE_OK;
}

// A read past the end zero-fills the rest of the buffer and returns SQLITE_IOERR_SHORT_READ, as
// SQLite expects. For a 4096-byte file, reading 4096 bytes at offset 2048 copies 2048 bytes and
// zeroes 2048.
int fileRead(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset)
{
    const Bytes& bytes = bytesOf(file);
    const auto start = static_cast<std::uint64_t>(offset);
    const std::size_t available = start < bytes.size() ? std::min<std::size_t>(bytes.size() - start, amount) : 0;
    if (available)
        std::memcpy(buffer, bytes.data() + start, available);
    if (available < static_cast<std::size_t>(amount)) {
        std::memset(static_cast<std::uint8_t*>(buffer) + available, 0, amount - available);
        return SQLITE_IOERR_SHORT_READ;
    }
    return SQLITE_OK;
}

// The vector grows to cover the written range, and resize zero-fills any gap between the old end
// and the offset. A failed allocation becomes SQLITE_NOMEM.
int fileWrite(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset)
{
    Bytes& bytes = bytesOf(file);
    const auto end = static_cast<std::size_t>(offset) + static_cast<std::size_t>(amount);
    try {
        if (bytes.size() < end)
            bytes.resize(end);
    } catch (const std::bad_alloc&) {
        return SQLITE_NOMEM;
    }
    std::memcpy(bytes.data() + offset, buffer, amount);
    return SQLITE_OK;
}

// Only shrinks; a size above the current one leaves the vector as it is.
int fileTruncate(sqlite3_file* file, sqlite3_int64 size)
{
    Bytes& bytes = bytesOf(file);
    if (static_cast<std::size_t>(size) < bytes.size())
        bytes.resize(static_cast<std::size_t>(size));
    return SQLITE_OK;
}

int fileSync(sqlite3_file*, int)
{
    return SQLITE_OK;
}

int fileSize(sqlite3_file* file, sqlite3_int64* size)
{
    *size = static_cast<sqlite3_int64>(bytesOf(file).size());
    return SQLITE_OK;
}

// One connection reaches a memory file at a time, so every lock and unlock succeeds at once.
int fileLock(sqlite3_file*, int)
{
    return SQLITE_OK;
}

int fileCheckReservedLock(sqlite3_file*, int* reserved)
{
    *reserved = 0;
    return SQLITE_OK;
}

// SQLITE_NOTFOUND tells SQLite that this file handles no file-control opcode.
int fileControl(sqlite3_file*, int, void*)
{
    return SQLITE_NOTFOUND;
}

int fileSectorSize(sqlite3_file*)
{
    return 4096;
}

// Declares writes atomic, appends safe and writes ordered, as they are on a plain vector.
int fileDeviceCharacteristics(sqlite3_file*)
{
    return SQLITE_IOCAP_ATOMIC | SQLITE_IOCAP_SAFE_APPEND | SQLITE_IOCAP_SEQUENTIAL;
}

const sqlite3_io_methods* fileMethods()
{
    static const sqlite3_io_methods methods = [] {
        sqlite3_io_methods m{};
        m.iVersion = 1;
        m.xClose = fileClose;
        m.xRead = fileRead;
        m.xWrite = fileWrite;
        m.xTruncate = fileTruncate;
        m.xSync = fileSync;
        m.xFileSize = fileSize;
        m.xLock = fileLock;
        m.xUnlock = fileLock;
        m.xCheckReservedLock = fileCheckReservedLock;
        m.xFileControl = fileControl;
        m.xSectorSize = fileSectorSize;
        m.xDeviceCharacteristics = fileDeviceCharacteristics;
        return m;
    }();
    return &methods;
}

std::atomic<std::uint64_t> g_nextName{1};

// pMethods is cleared first so that SQLite does not call xClose on a failed open. A null name is a
// SQLite temporary file: it gets a fresh "-temp" name and is deleted on close. Opening a missing
// name without SQLITE_OPEN_CREATE gives SQLITE_CANTOPEN.
int vfsOpen(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags)
{
    auto* memory = reinterpret_cast<MemoryFile*>(file);
    memory->base.pMethods = nullptr;
    const std::string fileName = name ? std::string(name) : newMemoryDatabaseName() + "-temp";
    std::shared_ptr<Bytes> bytes = fileNamed(fileName, (flags & SQLITE_OPEN_CREATE) != 0);
    if (!bytes)
        return SQLITE_CANTOPEN;
    memory->bytes = new std::shared_ptr<Bytes>(std::move(bytes));
    memory->name = new std::string(fileName);
    memory->deleteOnClose = !name || (flags & SQLITE_OPEN_DELETEONCLOSE) != 0;
    memory->base.pMethods = fileMethods();
    if (outFlags)
        *outFlags = flags;
    return SQLITE_OK;
}

// Erases only this name; a journal has a name of its own.
int vfsDelete(sqlite3_vfs*, const char* name, int)
{
    eraseFile(name);
    return SQLITE_OK;
}

int vfsAccess(sqlite3_vfs*, const char* name, int, int* result)
{
    *result = fileNamed(name, false) ? 1 : 0;
    return SQLITE_OK;
}

// Names are copied as given, with no path resolution.
int vfsFullPathname(sqlite3_vfs*, const char* name, int size, char* out)
{
    sqlite3_snprintf(size, out, "%s", name);
    return SQLITE_OK;
}

// Looked up once, at first use. registerVfs passes 0 as makeDflt, so the memory VFS never becomes
// the default found here.
sqlite3_vfs* defaultVfs()
{
    static sqlite3_vfs* const vfs = sqlite3_vfs_find(nullptr);
    return vfs;
}

int vfsRandomness(sqlite3_vfs*, int size, char* out)
{
    return defaultVfs()->xRandomness(defaultVfs(), size, out);
}

int vfsSleep(sqlite3_vfs*, int microseconds)
{
    return defaultVfs()->xSleep(defaultVfs(), microseconds);
}

int vfsCurrentTime(sqlite3_vfs*, double* now)
{
    return defaultVfs()->xCurrentTime(defaultVfs(), now);
}

int vfsGetLastError(sqlite3_vfs*, int, char*)
{
    return 0;
}

// The lambda runs on the first call only. If it throws, the static stays uninitialised, so a later
// call tries to register again.
void registerVfs()
{
    static const bool registered = [] {
        static sqlite3_vfs vfs{};
        vfs.iVersion = 1;
        vfs.szOsFile = sizeof(MemoryFile);
        vfs.mxPathname = 512;
        vfs.zName = kVfsName;
        vfs.xOpen = vfsOpen;
        vfs.xDelete = vfsDelete;
        vfs.xAccess = vfsAccess;
        vfs.xFullPathname = vfsFullPathname;
        vfs.xRandomness = vfsRandomness;
        vfs.xSleep = vfsSleep;
        vfs.xCurrentTime = vfsCurrentTime;
        vfs.xGetLastError = vfsGetLastError;
        if (sqlite3_vfs_register(&vfs, 0) != SQLITE_OK)
            throw DatabaseError("cannot register the in-memory database files");
        return true;
    }();
    (void)registered;
}

} // namespace

// The counter makes the names "/memory/1.db", "/memory/2.db", and so on.
std::string newMemoryDatabaseName()
{
    return "/memory/" + std::to_string(g_nextName.fetch_add(1)) + ".db";
}

std::string memoryDatabaseUri(const std::string& name)
{
    registerVfs();
    return "file:" + name + "?vfs=" + kVfsName;
}

// Percent-encodes every byte except letters, digits and / . _ -, so "/a b" becomes "file:/a%20b"
// and a '?' or '#' in a path cannot end the path part early.
std::string diskDatabaseUri(const std::string& path)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string uri = "file:";
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) || c == '/' || c == '.' || c == '_' || c == '-') {
            uri += c;
        } else {
            uri += '%';
            uri += kHex[byte >> 4];
            uri += kHex[byte & 0xF];
        }
    }
    return uri + "?vfs=" + defaultVfs()->zName;
}

// A failed open can still return a handle that must be closed; a null handle means SQLite could
// not allocate one.
sqlite3* openMemoryDatabase(const std::string& name)
{
    registerVfs();
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(name.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI, kVfsName) != SQLITE_OK) {
        const std::string why = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close(db);
        throw DatabaseError("cannot open an in-memory database: " + why);
    }
    return db;
}

// An existing vector is overwritten in place, so connections already open on the name see the new
// bytes.
void putMemoryDatabase(const std::string& name, std::vector<std::uint8_t> bytes)
{
    registerVfs();
    *fileNamed(name, true) = std::move(bytes);
}

// The bytes are moved out before the entries go. A connection still holding the vector then sees
// it empty.
std::vector<std::uint8_t> takeMemoryDatabase(const std::string& name)
{
    Bytes bytes;
    if (const std::shared_ptr<Bytes> file = fileNamed(name, false))
        bytes = std::move(*file);
    removeMemoryDatabase(name);
    return bytes;
}

// Drops the base name and the -journal, -wal and -shm names SQLite derives from it.
void removeMemoryDatabase(const std::string& name) noexcept
{
    Store& s = store();
    const std::lock_guard lock(s.mutex);
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
        s.files.erase(name + suffix);
}

} // namespace cfcore
