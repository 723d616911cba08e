#include "backup/backup_import.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include "backup/backup_crypto.h"
#include "backup/backup_error.h"
#include "backup/backup_export.h"
#include "backup/backup_file.h"
#include "backup/staged_restore.h"
#include "cfcore/generated/core_types_wire.h"
#include "cfcore/generated/user_texts.h"
#include "common/core_error.h"
#include "common/database.h"
#include "common/file_ops.h"
#include "common/memory_database.h"
#include "common/storage_keys.h"
#include "recordings/recording_cipher.h"
#include "recordings/recording_store.h"

namespace cfcore {

namespace {

constexpr std::uint64_t kProgressStep = 1024 * 1024;

[[noreturn]] void stopSuperseded()
{
    throw backupError(BackupFailure::refused, "已开始新的备份预览，此次预览已取消");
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
        throw backupError(BackupFailure::unsupportedVersion);
}

// A restored recording on disk, encrypted as it is decrypted from the
// backup. One with the WAV header a meeting's recording has is written as
// a meeting records (GrowingRecordingFile), so a meeting resumed after the
// restore goes on after its audio; any other is kept as a whole.
class RestoredRecordingWriter final {
public:
    RestoredRecordingWriter(int fd, const StorageKey& key, std::uint64_t size)
        : m_fd(fd)
        , m_key(key)
        , m_size(size)
    {
        m_head.reserve(kWavHeaderBytes);
    }

    void write(const std::uint8_t* data, std::size_t size)
    {
        if (!m_growing && !m_whole) {
            const std::size_t take = std::min(size, kWavHeaderBytes - m_head.size());
            m_head.insert(m_head.end(), data, data + take);
            data += take;
            size -= take;
            if (m_head.size() < kWavHeaderBytes)
                return;
            begin();
        }
        if (size == 0)
            return;
        if (m_growing)
            m_growing->append(data, size);
        else
            m_whole->write(data, size);
    }

    void finish()
    {
        if (!m_growing && !m_whole)
            begin();
        if (!m_growing) {
            m_whole->finish();
            return;
        }
        if (m_growing->sampleBytes() + kWavHeaderBytes != m_size)
            throw CoreError(CoreErrorCode::internalError, "录音数据的长度不符");
        m_growing->seal();
    }

private:
    static constexpr std::size_t kWavHeaderBytes = 44;

    void begin()
    {
        const bool meetingAudio = m_size >= kWavHeaderBytes && m_size - kWavHeaderBytes <= 0xFFFF'FFFFull - 36
            && m_head == sampleWavHeader(static_cast<std::uint32_t>(m_size - kWavHeaderBytes));
        if (meetingAudio) {
            const int own = ::fcntl(m_fd, F_DUPFD_CLOEXEC, 0);
            if (own < 0)
                throw FileError("cannot write a restored recording", errno);
            m_growing.emplace(GrowingRecordingFile::create(UniqueFd(own), m_key));
            return;
        }
        m_whole = std::make_unique<RecordingWriter>(m_fd, m_key, m_size);
        m_whole->write(m_head.data(), m_head.size());
    }

    int m_fd;
    StorageKey m_key;
    std::uint64_t m_size;
    std::vector<std::uint8_t> m_head;
    std::optional<GrowingRecordingFile> m_growing;
    std::unique_ptr<RecordingWriter> m_whole;
};

// Writes each recording into the staging folder as it is decrypted, and
// keeps the plain database image in memory.
class StagingVisitor final : public BackupEntryVisitor {
public:
    StagingVisitor(std::string folder, const StorageKey& recordingsKey, const BackupProgress& progress)
        : m_folder(std::move(folder))
        , m_recordingsKey(recordingsKey)
        , m_progress(progress)
    {
    }

    void beginEntry(const BackupEntry& entry) override
    {
        m_entry = entry;
        m_done = 0;
        m_reported = 0;
        m_recording.reset();
        if (entry.kind == BackupEntryKind::database) {
            m_database.clear();
            m_database.reserve(static_cast<std::size_t>(entry.size));
            m_progress({"import_db", 0, entry.size, ""});
            return;
        }
        const std::string path = m_folder + "/recordings/" + entry.name + ".wav";
        // Read as well: sealing a recording reads its last record again.
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0)
            throw FileError("cannot create " + path, errno);
        m_out = UniqueFd(fd);
        // Recordings reach the disk encrypted only.
        m_recording = std::make_unique<RestoredRecordingWriter>(m_out.get(), m_recordingsKey, entry.size);
        m_progress({"import_recording", 0, entry.size, entry.name + ".wav"});
    }

    void entryData(const std::uint8_t* data, std::size_t size) override
    {
        if (m_recording)
            m_recording->write(data, size);
        else
            m_database.insert(m_database.end(), data, data + size);
        m_done += size;
        if (m_entry.kind == BackupEntryKind::database && m_done - m_reported >= kProgressStep && m_done < m_entry.size) {
            m_reported = m_done;
            m_progress({"import_db", m_done, m_entry.size, ""});
        }
    }

    void endEntry() override
    {
        if (m_entry.kind == BackupEntryKind::database) {
            m_progress({"import_db", m_entry.size, m_entry.size, ""});
            return;
        }
        if (m_recording) {
            m_recording->finish();
            m_recording.reset();
        }
        if (m_entry.kind == BackupEntryKind::recording) {
            // The recording keeps its age, which deleting by age goes by.
            const std::int64_t ms = std::max<std::int64_t>(m_entry.modifiedMs, 0);
            const struct timespec times[2] = {{ms / 1000, (ms % 1000) * 1'000'000}, {ms / 1000, (ms % 1000) * 1'000'000}};
            ::futimens(m_out.get(), times);
        }
        syncFile(m_out.get());
        m_out.close();
    }

    std::vector<std::uint8_t> takeDatabase() { return std::move(m_database); }

private:
    std::string m_folder;
    StorageKey m_recordingsKey;
    std::unique_ptr<RestoredRecordingWriter> m_recording;
    const BackupProgress& m_progress;
    BackupEntry m_entry;
    UniqueFd m_out;
    std::uint64_t m_done = 0;
    std::uint64_t m_reported = 0;
    std::vector<std::uint8_t> m_database;
};

[[noreturn]] void databaseUnusable(const std::string& detail)
{
    throw backupError(BackupFailure::invalidContent, user_texts::backupDatabaseUnusable, detail);
}

// The database as it came, before anything migrates it: one whose every
// page SQLite can check, with its schema version.
int inspectPlainDatabase(sqlite3* db)
{
    const auto single = [db](const char* sql, std::string* text, std::int64_t* number) {
        sqlite3_stmt* statement = nullptr;
        bool found = false;
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW) {
            found = true;
            if (text) {
                const auto* value = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
                *text = value ? value : "";
            }
            if (number)
                *number = sqlite3_column_int64(statement, 0);
            // integrity_check gives one row per problem.
            found = sqlite3_step(statement) == SQLITE_DONE;
        }
        sqlite3_finalize(statement);
        return found;
    };
    std::string check;
    std::int64_t version = 0;
    const bool checked = single("PRAGMA integrity_check;", &check, nullptr) && check == "ok";
    const bool versioned = single("PRAGMA user_version;", nullptr, &version);
    const std::string why = sqlite3_errmsg(db);
    if (!checked || !versioned)
        databaseUnusable("integrity check: " + (check.empty() ? why : check));
    return static_cast<int>(version);
}

// One row of sqlite_master each: its type, name, table and SQL (none for
// the indexes SQLite makes itself). The page a row starts on is left out,
// as it differs between any two files.
using SchemaObject = std::tuple<std::string, std::string, std::string, std::optional<std::string>>;
using Schema = std::set<SchemaObject>;

Schema schemaOf(const Database& db)
{
    Schema schema;
    Statement list(db, "SELECT type, name, tbl_name, sql FROM sqlite_master;");
    while (list.step())
        schema.emplace(list.text(0), list.text(1), list.text(2), list.optionalText(3));
    return schema;
}

// What a database of this version holds: one made fresh beside it.
Schema referenceSchema(const std::string& stagingFolder, const StorageKey& key)
{
    const std::string path = stagingFolder + "/schema-reference.db";
    Schema schema;
    {
        const Database reference(path, key);
        schema = schemaOf(reference);
    }
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        removeTree(path + suffix);
    return schema;
}

// The first object the two schemas do not share, by its type and name.
std::string firstDifference(const Schema& expected, const Schema& found)
{
    for (const auto& object : expected) {
        if (!found.contains(object))
            return "missing or different " + std::get<0>(object) + " " + std::get<1>(object);
    }
    for (const auto& object : found) {
        if (!expected.contains(object))
            return "unexpected " + std::get<0>(object) + " " + std::get<1>(object);
    }
    return {};
}

// The restored database must pass SQLite's own check, come from a version
// this core can read and, brought up to date, hold exactly the schema a
// database of this version has, or the next start would replace the
// account's data with it. Exactly: a trigger, view or index of the file's
// own would run inside this core's statements on the account's data from
// then on (a trigger on the notes that empties the meetings, say). Every
// version's schema comes from the migrations alone, so an older backup
// brought up to date matches too.
//
// The plain image stays in memory: only its encrypted copy reaches `path`.
void stageDatabase(std::vector<std::uint8_t> image, const std::string& path, const std::string& stagingFolder,
                   const StorageKey& key)
{
    {
        const MemoryDatabaseGuard memory(newMemoryDatabaseName());
        putMemoryDatabase(memory.name(), std::move(image));
        sqlite3* plain = nullptr;
        try {
            plain = openMemoryDatabase(memory.name());
        } catch (const DatabaseError& e) {
            databaseUnusable(e.what());
        }
        const auto closePlain = [&plain] {
            sqlite3_close(plain);
            plain = nullptr;
        };
        try {
            const int version = inspectPlainDatabase(plain);
            if (version > latestSchemaVersion())
                throw backupError(BackupFailure::unsupportedVersion);
            if (version < 1)
                databaseUnusable("no schema (user_version " + std::to_string(version) + ")");
            // A restored account logs in again, whatever the file carried.
            try {
                forgetStoredLogin(plain);
            } catch (const DatabaseError& e) {
                databaseUnusable(e.what());
            }
            encryptDatabaseInto(plain, path, key);
        } catch (const DatabaseError& e) {
            closePlain();
            throw backupError(BackupFailure::failed, "恢复的数据库未能完整写入", e.what());
        } catch (...) {
            closePlain();
            throw;
        }
        closePlain();
    }
    try {
        const Schema expected = referenceSchema(stagingFolder, key);
        Database db(path, key);
        const std::string difference = firstDifference(expected, schemaOf(db));
        if (!difference.empty())
            databaseUnusable(difference);
        db.exec("PRAGMA wal_checkpoint(TRUNCATE);");
    } catch (const DatabaseError& e) {
        databaseUnusable(e.what());
    }
    if (pathExists(path + "-wal")) {
        struct stat st{};
        if (::stat((path + "-wal").c_str(), &st) == 0 && st.st_size > 0)
            throw backupError(BackupFailure::failed, "恢复的数据库未能完整写入");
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
    StagingVisitor visitor(staging.path(), recordingsKeyOf(accountFolder), progress);
    reader.readEntries(manifest, visitor);
    stageDatabase(visitor.takeDatabase(), staging.path() + "/" + kStagedDatabaseName, staging.path(),
                  accountDatabaseKey(parentFolderOf(accountFolder), baseNameOf(accountFolder)));
    markRestoreReady(staging.path(), accountFolder);
    staging.release();
    return result;
}

} // namespace cfcore
