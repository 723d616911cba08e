#include "backup/staged_restore.h"

#include <atomic>
#include <filesystem>
#include <mutex>
#include <utility>
#include <vector>

#include "common/database.h"
#include "common/file_ops.h"

namespace cfcore {

namespace {

std::atomic<int> g_runningJobs{0};

// Marking a restore ready and applying one never overlap.
std::mutex& restoreMutex()
{
    static std::mutex* mutex = new std::mutex;
    return *mutex;
}

void removeLeftovers(const std::string& accountFolder)
{
    std::error_code error;
    std::filesystem::directory_iterator it(accountFolder, error);
    if (error)
        return;
    for (const auto& entry : it) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(kRestoreStagingPrefix) || name.starts_with(kExportSnapshotPrefix))
            removeTree(entry.path().string());
    }
}

// The renames of one apply, so a failure can put them back.
class MoveLog final {
public:
    void move(const std::string& from, const std::string& to)
    {
        renamePath(from, to);
        m_moves.emplace_back(from, to);
    }

    void undo() noexcept
    {
        for (auto it = m_moves.rbegin(); it != m_moves.rend(); ++it) {
            std::error_code ignored;
            std::filesystem::rename(it->second, it->first, ignored);
        }
        m_moves.clear();
    }

private:
    std::vector<std::pair<std::string, std::string>> m_moves;
};

// Moves `current` aside into the old folder (when it exists), then the staged
// part into its place.
void swapIn(MoveLog& log, const std::string& staged, const std::string& current, const std::string& oldFolder)
{
    if (pathExists(current)) {
        const std::string aside = oldFolder + "/" + baseNameOf(current);
        removeTree(aside);
        log.move(current, aside);
    }
    log.move(staged, current);
}

void moveReadyRestore(const std::string& dbPath, const std::string& accountFolder)
{
    const std::string ready = accountFolder + "/" + kRestoreReadyName;
    const std::string oldFolder = accountFolder + "/" + kRestoreOldName;
    createPrivateFolder(oldFolder);

    MoveLog log;
    try {
        const std::string stagedDatabase = ready + "/" + kStagedDatabaseName;
        if (pathExists(stagedDatabase)) {
            // The old database's journal files must never meet the new one.
            for (const char* suffix : {"-wal", "-shm", "-journal"}) {
                const std::string companion = dbPath + suffix;
                if (pathExists(companion)) {
                    const std::string aside = oldFolder + "/" + baseNameOf(companion);
                    removeTree(aside);
                    log.move(companion, aside);
                }
            }
            swapIn(log, stagedDatabase, dbPath, oldFolder);
        }
        const std::string stagedRecordings = ready + "/recordings";
        if (pathExists(stagedRecordings))
            swapIn(log, stagedRecordings, accountFolder + "/recordings", oldFolder);
        syncFolder(accountFolder);
    } catch (const FileError& e) {
        log.undo();
        throw DatabaseError(std::string("恢复备份失败：") + e.what());
    }
    // Everything is in place: the restore and the old files can go.
    removeTree(ready);
    removeTree(oldFolder);
    try {
        syncFolder(accountFolder);
    } catch (const FileError&) {
        // The swap itself is durable already.
    }
}

} // namespace

BackupJobScope::BackupJobScope()
{
    ++g_runningJobs;
}

BackupJobScope::~BackupJobScope()
{
    --g_runningJobs;
}

std::string createStagingFolder(const std::string& accountFolder)
{
    const std::string folder = createTempFolder(accountFolder, kRestoreStagingPrefix);
    createPrivateFolder(folder + "/recordings");
    return folder;
}

void markRestoreReady(const std::string& stagingFolder, const std::string& accountFolder)
{
    std::lock_guard lock(restoreMutex());
    syncFolder(stagingFolder + "/recordings");
    syncFolder(stagingFolder);
    const std::string ready = accountFolder + "/" + kRestoreReadyName;
    if (pathExists(ready)) {
        // An earlier restore that was never applied: the newer one wins. In
        // one swap where the file system can, so that a kill in between
        // leaves one of the two ready, never neither; the older one then
        // lies under the staging name, which the next start clears anyway.
        if (exchangePaths(stagingFolder, ready)) {
            syncFolder(accountFolder);
            removeTree(stagingFolder);
            return;
        }
        const std::string superseded = createTempFolder(accountFolder, kRestoreStagingPrefix);
        renamePath(ready, superseded + "/ready");
        removeTree(superseded);
    }
    renameDurably(stagingFolder, ready);
}

bool isRestoreReady(const std::string& accountFolder)
{
    return pathExists(accountFolder + "/" + kRestoreReadyName);
}

void applyStagedRestore(const std::string& dbPath)
{
    const std::string accountFolder = parentFolderOf(dbPath);
    if (!pathExists(accountFolder))
        return;
    std::lock_guard lock(restoreMutex());
    if (g_runningJobs.load() == 0)
        removeLeftovers(accountFolder);
    if (!isRestoreReady(accountFolder)) {
        // A swap that finished but did not get to delete the old files.
        removeTree(accountFolder + "/" + kRestoreOldName);
        return;
    }
    try {
        moveReadyRestore(dbPath, accountFolder);
    } catch (const FileError& e) {
        throw DatabaseError(std::string("恢复备份失败：") + e.what());
    }
}

} // namespace cfcore
