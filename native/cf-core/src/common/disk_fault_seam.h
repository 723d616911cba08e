#pragma once

// A full disk for the application's tests, reached only through the core's
// test hooks. While a fault is set, every write of a database file and
// every write of the core's own files fails as on a disk with no space
// left; clearing it is freeing the space. The databases reach the disk
// through a VFS that hands everything on to SQLite's own, installed only
// when the test hooks are enabled: without them SQLite's default VFS is
// used as it is and no fault can be set.

namespace cfcore {

enum class DiskFault {
    none,
    // Writes fail as SQLite reports a full disk (SQLITE_FULL).
    full,
    // Writes fail with an I/O error whose errno is ENOSPC.
    noSpaceIoError,
};

// false (and nothing set) unless the test hooks are enabled.
bool setSimulatedDiskFault(DiskFault fault);

// Makes the pass-through VFS SQLite's default, once, when the test hooks
// are enabled; does nothing otherwise. Called before the core opens a
// database file.
void installDiskFaultSeam();

} // namespace cfcore
