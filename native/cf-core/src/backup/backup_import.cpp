#include "backup/backup_import.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "backup/backup_crypto.h"
#include "backup/backup_error.h"
#include "backup/backup_file.h"
#include "backup/staged_restore.h"
#include "cfcore/generated/core_types_wire.h"
#include "common/database.h"
#include "common/file_ops.h"
#include "recordings/recording_store.h"

namespace cfcore {

namespace {

constexpr std::uint64_t kProgressStep = 1024 * 1024;

[[noreturn]] void stopSuperseded()
{
    throw BackupError(BackupFailure::refused, "已开始新的备份预览，此次预览已取消");
}

class DiscardingVisitor final : public BackupEntryVisitor {
public:
    explicit DiscardingVisitor(const std::function<bool()>& superseded) : m_superseded(superseded) {}

    void beginEntry(const BackupEntry&) override {}
    void entryData(const std::uint8_t*, std::size_t) override
    {
        if (m_superseded())
            stopSuperseded();
    }
    void endEntry() override {}

private:
    const std::function<bool()>& m_superseded;
};

// Caught before the preview says yes, not after the restore was staged.
void checkSchemaVersion(const BackupManifest& manifest)
{
    if (manifest.info.schemaVersion > static_cast<std::uint32_t>(latestSchemaVersion()))
        throw BackupError(BackupFailure::unsupportedVersion);
}

// Writes each entry into the staging folder as it is decrypted.
class StagingVisitor final : public BackupEntryVisitor {
public:
    StagingVisitor(std::string folder, const BackupProgress& progress)
        : m_folder(std::move(folder))
        , m_progress(progress)
    {
    }

    void beginEntry(const BackupEntry& entry) override
    {
        m_entry = entry;
        m_done = 0;
        m_reported = 0;
        const bool database = entry.kind == BackupEntryKind::database;
        const std::string path = database ? m_folder + "/" + kStagedDatabaseName
                                          : m_folder + "/recordings/" + entry.name + ".wav";
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0)
            throw FileError("cannot create " + path, errno);
        m_out = UniqueFd(fd);
        if (database)
            m_progress({"import_db", 0, entry.size, ""});
        else
            m_progress({"import_recording", 0, entry.size, entry.name + ".wav"});
    }

    void entryData(const std::uint8_t* data, std::size_t size) override
    {
        writeAll(m_out.get(), data, size);
        m_done += size;
        if (m_entry.kind == BackupEntryKind::database && m_done - m_reported >= kProgressStep && m_done < m_entry.size) {
            m_reported = m_done;
            m_progress({"import_db", m_done, m_entry.size, ""});
        }
    }

    void endEntry() override
    {
        if (m_entry.kind == BackupEntryKind::recording) {
            // The recording keeps its age, which deleting by age goes by.
            const std::int64_t ms = std::max<std::int64_t>(m_entry.modifiedMs, 0);
            const struct timespec times[2] = {{ms / 1000, (ms % 1000) * 1'000'000}, {ms / 1000, (ms % 1000) * 1'000'000}};
            ::futimens(m_out.get(), times);
        }
        syncFile(m_out.get());
        m_out.close();
        if (m_entry.kind == BackupEntryKind::database)
            m_progress({"import_db", m_entry.size, m_entry.size, ""});
    }

private:
    std::string m_folder;
    const BackupProgress& m_progress;
    BackupEntry m_entry;
    UniqueFd m_out;
    std::uint64_t m_done = 0;
    std::uint64_t m_reported = 0;
};

// The restored database must open in this version (which also brings its
// schema up to date) and pass SQLite's own check, or the next start would
// fail on it.
void checkStagedDatabase(const std::string& path)
{
    try {
        Database db(path);
        {
            Statement check(db, "PRAGMA quick_check;");
            if (!check.step() || check.text(0) != "ok")
                throw BackupError(BackupFailure::invalidContent, "备份中的数据库已损坏");
        }
        db.exec("PRAGMA wal_checkpoint(TRUNCATE);");
    } catch (const DatabaseError& e) {
        throw BackupError(BackupFailure::invalidContent, "备份中的数据库无法在此版本中使用", e.what());
    }
    if (pathExists(path + "-wal")) {
        struct stat st{};
        if (::stat((path + "-wal").c_str(), &st) == 0 && st.st_size > 0)
            throw BackupError(BackupFailure::failed, "恢复的数据库未能完整写入");
    }
    UniqueFd file = openForReading(path);
    syncFile(file.get());
}

} // namespace

BackupPreviewInfo readBackupPreview(const std::string& path, std::string_view password,
                                    const std::function<bool()>& superseded)
{
    const std::function<bool()> never = [] { return false; };
    const std::function<bool()>& stop = superseded ? superseded : never;
    BackupFileReader reader(path);
    // The key derivation cannot be interrupted: stop before and after it.
    if (stop())
        stopSuperseded();
    const BackupManifest manifest = reader.unlock(password);
    if (stop())
        stopSuperseded();
    checkSchemaVersion(manifest);
    DiscardingVisitor visitor(stop);
    reader.readEntries(manifest, visitor);
    return manifest.info;
}

BackupImportResult stageBackup(const std::string& path, std::string_view password, const std::string& accountFolder,
                               const BackupProgress& progress,
                               const std::function<void(const BackupImportResult&)>& onOpened)
{
    BackupFileReader reader(path);
    const BackupManifest manifest = reader.unlock(password);
    checkSchemaVersion(manifest);
    const BackupImportResult result{manifest.info.meetingCount, manifest.info.recordingCount};
    onOpened(result);

    OwnedFolder staging(createStagingFolder(accountFolder));
    StagingVisitor visitor(staging.path(), progress);
    reader.readEntries(manifest, visitor);
    checkStagedDatabase(staging.path() + "/" + kStagedDatabaseName);
    markRestoreReady(staging.path(), accountFolder);
    staging.release();
    return result;
}

} // namespace cfcore
