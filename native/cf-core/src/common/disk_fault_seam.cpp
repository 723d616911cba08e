/*
 * Wraps SQLite's default VFS in a pass-through VFS so that tests can make database writes fail as
 * on a full disk. installed() registers it once, as the new default, and only when the test hooks
 * are enabled and the default VFS is at least version 2. Each open file is a SeamFile whose real
 * file lives in the same block. Every method hands on to the real file or VFS, except xWrite,
 * which reads the shared g_fault, and xGetLastError, which first reports the errno a simulated
 * failure left. setSimulatedDiskFault sets g_fault and gives the core's own file writes the same
 * fault.
 */
#include "common/disk_fault_seam.h"

#include <atomic>
#include <cerrno>

#include <sqlite3.h>

#include "common/file_ops.h"
#include "runtime/test_hooks.h"

namespace cfcore {

namespace {

// Shared by every connection on every thread: set by setSimulatedDiskFault and read on each write.
std::atomic<DiskFault> g_fault{DiskFault::none};
// The VFS that was the default before the seam registered. installed() sets it once, and every
// seam call hands on to it.
sqlite3_vfs* g_real = nullptr;
// The errno of the last write failed here, for SQLite's system error.
thread_local int t_lastErrno = 0;

// The real file lives right behind the seam's own part.
struct SeamFile {
    // Must come first, so that the sqlite3_file* SQLite passes to the seam can be cast to
    // SeamFile*.
    sqlite3_file base;
    // Points into the same allocation, just past this struct; seam.szOsFile reserves room for
    // both.
    sqlite3_file* real;
};

sqlite3_file* realOf(sqlite3_file* file)
{
    return reinterpret_cast<SeamFile*>(file)->real;
}

const sqlite3_io_methods& realMethods(sqlite3_file* file)
{
    return *realOf(file)->pMethods;
}

int seamClose(sqlite3_file* file)
{
    return realMethods(file).xClose(realOf(file));
}

int seamRead(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset)
{
    return realMethods(file).xRead(realOf(file), buffer, amount, offset);
}

// Only writes are faulted, so reads, syncs and truncates still work on a faulted database. `full`
// returns SQLITE_FULL directly. `noSpaceIoError` returns a write I/O error and leaves ENOSPC in
// t_lastErrno, where seamGetLastError picks it up.
int seamWrite(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset)
{
    switch (g_fault.load()) {
    case DiskFault::full:
        return SQLITE_FULL;
    case DiskFault::noSpaceIoError:
        t_lastErrno = ENOSPC;
        errno = ENOSPC;
        return SQLITE_IOERR_WRITE;
    case DiskFault::none:
        break;
    }
    return realMethods(file).xWrite(realOf(file), buffer, amount, offset);
}

int seamTruncate(sqlite3_file* file, sqlite3_int64 size)
{
    return realMethods(file).xTruncate(realOf(file), size);
}

int seamSync(sqlite3_file* file, int flags)
{
    return realMethods(file).xSync(realOf(file), flags);
}

int seamFileSize(sqlite3_file* file, sqlite3_int64* size)
{
    return realMethods(file).xFileSize(realOf(file), size);
}

int seamLock(sqlite3_file* file, int level)
{
    return realMethods(file).xLock(realOf(file), level);
}

int seamUnlock(sqlite3_file* file, int level)
{
    return realMethods(file).xUnlock(realOf(file), level);
}

int seamCheckReservedLock(sqlite3_file* file, int* reserved)
{
    return realMethods(file).xCheckReservedLock(realOf(file), reserved);
}

int seamFileControl(sqlite3_file* file, int op, void* arg)
{
    return realMethods(file).xFileControl(realOf(file), op, arg);
}

int seamSectorSize(sqlite3_file* file)
{
    return realMethods(file).xSectorSize(realOf(file));
}

int seamDeviceCharacteristics(sqlite3_file* file)
{
    return realMethods(file).xDeviceCharacteristics(realOf(file));
}

int seamShmMap(sqlite3_file* file, int region, int size, int extend, void volatile** memory)
{
    return realMethods(file).xShmMap(realOf(file), region, size, extend, memory);
}

int seamShmLock(sqlite3_file* file, int offset, int n, int flags)
{
    return realMethods(file).xShmLock(realOf(file), offset, n, flags);
}

void seamShmBarrier(sqlite3_file* file)
{
    realMethods(file).xShmBarrier(realOf(file));
}

int seamShmUnmap(sqlite3_file* file, int deleteFlag)
{
    return realMethods(file).xShmUnmap(realOf(file), deleteFlag);
}

int seamFetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** page)
{
    return realMethods(file).xFetch(realOf(file), offset, amount, page);
}

int seamUnfetch(sqlite3_file* file, sqlite3_int64 offset, void* page)
{
    return realMethods(file).xUnfetch(realOf(file), offset, page);
}

// One table per version of the real file's methods, so that SQLite asks
// the seam only for what the real file offers.
const sqlite3_io_methods* seamMethods(int version)
{
    static const auto make = [](int v) {
        sqlite3_io_methods m{};
        m.iVersion = v;
        m.xClose = seamClose;
        m.xRead = seamRead;
        m.xWrite = seamWrite;
        m.xTruncate = seamTruncate;
        m.xSync = seamSync;
        m.xFileSize = seamFileSize;
        m.xLock = seamLock;
        m.xUnlock = seamUnlock;
        m.xCheckReservedLock = seamCheckReservedLock;
        m.xFileControl = seamFileControl;
        m.xSectorSize = seamSectorSize;
        m.xDeviceCharacteristics = seamDeviceCharacteristics;
        if (v >= 2) {
            m.xShmMap = seamShmMap;
            m.xShmLock = seamShmLock;
            m.xShmBarrier = seamShmBarrier;
            m.xShmUnmap = seamShmUnmap;
        }
        if (v >= 3) {
            m.xFetch = seamFetch;
            m.xUnfetch = seamUnfetch;
        }
        return m;
    };
    // Built once, on the first call, and static, so the pointers stay valid for every open file.
    static const sqlite3_io_methods tables[] = {make(1), make(2), make(3)};
    // Versions 1, 2 and 3 select indexes 0, 1 and 2, and a version above 3 also gets the version-3
    // table. For example, a real file of version 2 gets shared-memory methods but no xFetch.
    return &tables[version <= 1 ? 0 : version == 2 ? 1 : 2];
}

int seamOpen(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags)
{
    auto* seam = reinterpret_cast<SeamFile*>(file);
    // The real file's storage is the bytes after SeamFile, in the block SQLite allocated with
    // szOsFile.
    seam->real = reinterpret_cast<sqlite3_file*>(seam + 1);
    // Cleared first, so that a failed open that never set methods shows up as null below.
    seam->real->pMethods = nullptr;
    const int rc = g_real->xOpen(g_real, name, seam->real, flags, outFlags);
    // SQLite closes a file whose open failed only when it has methods.
    seam->base.pMethods = seam->real->pMethods ? seamMethods(seam->real->pMethods->iVersion) : nullptr;
    return rc;
}

int seamDelete(sqlite3_vfs*, const char* name, int syncDir)
{
    return g_real->xDelete(g_real, name, syncDir);
}

int seamAccess(sqlite3_vfs*, const char* name, int flags, int* result)
{
    return g_real->xAccess(g_real, name, flags, result);
}

int seamFullPathname(sqlite3_vfs*, const char* name, int size, char* out)
{
    return g_real->xFullPathname(g_real, name, size, out);
}

void* seamDlOpen(sqlite3_vfs*, const char* name)
{
    return g_real->xDlOpen(g_real, name);
}

void seamDlError(sqlite3_vfs*, int size, char* message)
{
    g_real->xDlError(g_real, size, message);
}

void (*seamDlSym(sqlite3_vfs*, void* handle, const char* symbol))(void)
{
    return g_real->xDlSym(g_real, handle, symbol);
}

void seamDlClose(sqlite3_vfs*, void* handle)
{
    g_real->xDlClose(g_real, handle);
}

int seamRandomness(sqlite3_vfs*, int size, char* out)
{
    return g_real->xRandomness(g_real, size, out);
}

int seamSleep(sqlite3_vfs*, int microseconds)
{
    return g_real->xSleep(g_real, microseconds);
}

int seamCurrentTime(sqlite3_vfs*, double* now)
{
    return g_real->xCurrentTime(g_real, now);
}

// A pending simulated errno is returned once and then cleared, so a later real failure is reported
// by the real VFS.
int seamGetLastError(sqlite3_vfs*, int size, char* message)
{
    if (t_lastErrno != 0) {
        const int last = t_lastErrno;
        t_lastErrno = 0;
        return last;
    }
    return g_real->xGetLastError(g_real, size, message);
}

int seamCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* now)
{
    return g_real->xCurrentTimeInt64(g_real, now);
}

bool installed()
{
    // Runs once per process. A false result is also kept, so later calls never retry the
    // registration.
    static const bool done = [] {
        if (!testHooksEnabled())
            return false;
        g_real = sqlite3_vfs_find(nullptr);
        // Version 2 is required because the seam hands on xCurrentTimeInt64, which only version-2
        // VFS structures have.
        if (!g_real || g_real->iVersion < 2)
            return false;
        // Static because SQLite keeps the registered pointer, so the struct must outlive every
        // connection.
        static sqlite3_vfs seam{};
        seam.iVersion = 2;
        // Room for the seam's header plus whatever the real VFS needs for each file.
        seam.szOsFile = static_cast<int>(sizeof(SeamFile)) + g_real->szOsFile;
        seam.mxPathname = g_real->mxPathname;
        seam.zName = "confera-disk-fault-seam";
        seam.xOpen = seamOpen;
        seam.xDelete = seamDelete;
        seam.xAccess = seamAccess;
        seam.xFullPathname = seamFullPathname;
        seam.xDlOpen = seamDlOpen;
        seam.xDlError = seamDlError;
        seam.xDlSym = seamDlSym;
        seam.xDlClose = seamDlClose;
        seam.xRandomness = seamRandomness;
        seam.xSleep = seamSleep;
        seam.xCurrentTime = seamCurrentTime;
        seam.xGetLastError = seamGetLastError;
        seam.xCurrentTimeInt64 = seamCurrentTimeInt64;
        // The second argument 1 makes the seam the default, so every database opened without a VFS
        // name goes through it.
        return sqlite3_vfs_register(&seam, 1) == SQLITE_OK;
    }();
    return done;
}

} // namespace

// Returns false and changes nothing when the seam is not installed.
bool setSimulatedDiskFault(DiskFault fault)
{
    if (!installed())
        return false;
    g_fault.store(fault);
    // The core's own file writes meet the same full disk.
    setWriteFaultForTesting(fault == DiskFault::none ? -1 : 0, ENOSPC);
    return true;
}

// Forces the one-time registration. The result is ignored because, without test hooks, there is
// nothing to do.
void installDiskFaultSeam()
{
    (void)installed();
}

} // namespace cfcore
