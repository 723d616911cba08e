#pragma once

// A verified restore waits in the account folder until the core starts
// again; it replaces the database and the recordings before the database
// is opened, so nothing runs on data that is about to change.

#include <string>

namespace cfcore {

inline constexpr const char* kRestoreReadyName = ".restore-ready";
inline constexpr const char* kRestoreStagingPrefix = ".restore-staging-";
inline constexpr const char* kRestoreOldName = ".restore-old";
inline constexpr const char* kExportSnapshotPrefix = ".backup-export-";
inline constexpr const char* kStagedDatabaseName = "database.db";

// Marks a running export or import of this process, so the clean-up at
// start leaves its temporary folder alone.
class BackupJobScope final {
public:
    BackupJobScope();
    ~BackupJobScope();
    BackupJobScope(const BackupJobScope&) = delete;
    BackupJobScope& operator=(const BackupJobScope&) = delete;
};

// A new, empty staging folder in the account folder, with its "recordings"
// folder.
std::string createStagingFolder(const std::string& accountFolder);

// Makes a complete, verified staging folder the restore of the next start,
// replacing one that was not applied yet.
void markRestoreReady(const std::string& stagingFolder, const std::string& accountFolder);
bool isRestoreReady(const std::string& accountFolder);

// Run at start before the database at `dbPath` is opened: moves a ready
// restore into place (the old files are kept aside until every part has
// moved, then deleted) and removes what an interrupted export or import
// left. A start interrupted half-way continues where it stopped. Throws
// DatabaseError when the swap fails; the parts moved by this call are put
// back first.
void applyStagedRestore(const std::string& dbPath);

} // namespace cfcore
