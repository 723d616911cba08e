/*
 * Builds an encrypted backup file of one account. takeExportSnapshot first seals leftover live
 * recordings, then copies the database into an in-memory plain SQLite image with the stored login
 * deleted, and hard-links each recording into a temporary snapshot folder. writeBackupFile checks
 * every recording, writes a manifest giving each entry's size, and streams the database image and
 * each recording through BackupFileWriter. It commits the PartialFile only after the writer has
 * finished. The BackupReport it returns lists recordings that were left out or cut short, and
 * backupDoneMessage turns that into the closing text.
 */
#include "backup/backup_export.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include "backup/backup_crypto.h"
#include "backup/backup_error.h"
#include "backup/backup_file.h"
#include "backup/staged_restore.h"
#include "cfcore/generated/core_types_wire.h"
#include "cfcore/generated/user_texts.h"
#include "common/core_error.h"
#include "common/database.h"
#include "common/memory_database.h"
#include "common/partial_file.h"
#include "recordings/live_recording.h"
#include "recordings/recording_cipher.h"
#include "recordings/recording_store.h"

namespace cfcore {

namespace {

// Byte progress is reported at most once per MiB of an entry.
constexpr std::uint64_t kProgressStep = 1024 * 1024;
// The folder of the signed-out account; userIdOfAccountFolder gives it an empty user id.
constexpr const char* kUnauthFolder = "_unauth";

// Reads only the first column of the first row, and gives 0 when the query returns no row.
std::int64_t queryInteger(sqlite3* db, const char* sql)
{
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK)
        throw DatabaseError(std::string("snapshot query failed: ") + sqlite3_errmsg(db));
    std::int64_t value = 0;
    if (sqlite3_step(statement) == SQLITE_ROW)
        value = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    return value;
}

void execute(sqlite3* db, const char* sql)
{
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        throw sqliteError(db, rc, "snapshot statement failed: ");
}

// True only when sqlite_master lists a table of exactly that name.
bool hasTable(sqlite3* db, const char* name)
{
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = ?1;", -1, &statement,
                           nullptr)
        != SQLITE_OK)
        throw DatabaseError(std::string("snapshot query failed: ") + sqlite3_errmsg(db));
    sqlite3_bind_text(statement, 1, name, -1, SQLITE_STATIC);
    const bool found = sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_int64(statement, 0) > 0;
    sqlite3_finalize(statement);
    return found;
}

// Read from the copy after the login has been removed.
struct SnapshotFacts {
    std::uint32_t schemaVersion = 0;
    std::uint64_t meetingCount = 0;
};

// Copies the whole database in one step, so the copy is one consistent
// state whatever tables exist. The copy is a plain SQLite image, so it is
// made in memory and never touches the disk.
SnapshotFacts copyDatabase(sqlite3* source, std::vector<std::uint8_t>* image)
{
    // The guard releases the named memory database whether copyDatabase returns or throws.
    const MemoryDatabaseGuard memory(newMemoryDatabaseName());
    // The account's connection opens existing files only.
    putMemoryDatabase(memory.name(), {});
    // sqlcipher_export writes a plain image from the encrypted database (an
    // empty key attaches it unencrypted).
    {
        sqlite3_stmt* attach = nullptr;
        if (sqlite3_prepare_v2(source, "ATTACH DATABASE ?1 AS snapshot KEY '';", -1, &attach, nullptr) != SQLITE_OK)
            throw DatabaseError(std::string("cannot attach the snapshot: ") + sqlite3_errmsg(source));
        const std::string uri = memoryDatabaseUri(memory.name());
        // SQLITE_TRANSIENT makes SQLite copy the URI, since uri is a local string.
        sqlite3_bind_text(attach, 1, uri.c_str(), -1, SQLITE_TRANSIENT);
        const int rc = sqlite3_step(attach);
        sqlite3_finalize(attach);
        if (rc != SQLITE_DONE)
            throw DatabaseError(std::string("cannot attach the snapshot: ") + sqlite3_errmsg(source));
    }
    try {
        // The attached image keeps its journal in memory, so nothing about it is written to disk.
        execute(source, "PRAGMA snapshot.journal_mode = MEMORY;");
        // The export and the user_version change are committed together, so the snapshot gets both
        // or neither.
        Transaction transaction(source, false);
        execute(source, "SELECT sqlcipher_export('snapshot');");
        // The schema version is copied explicitly from main's user_version, so the snapshot
        // carries the same number.
        execute(source, ("PRAGMA snapshot.user_version = " + std::to_string(queryInteger(source, "PRAGMA main.user_version;"))
                         + ";").c_str());
        transaction.commit();
    } catch (...) {
        // The detach result is ignored here so that the original exception is the one rethrown.
        sqlite3_exec(source, "DETACH DATABASE snapshot;", nullptr, nullptr, nullptr);
        throw;
    }
    execute(source, "DETACH DATABASE snapshot;");
    sqlite3* copy = openMemoryDatabase(memory.name());
    SnapshotFacts facts;
    try {
        execute(copy, "PRAGMA journal_mode = MEMORY;");
        // The login is removed from the copy only; the live database keeps it.
        forgetStoredLogin(copy);
        facts.schemaVersion = static_cast<std::uint32_t>(queryInteger(copy, "PRAGMA user_version;"));
        // Later versions add the meetings; until then there are none to count.
        if (hasTable(copy, "meetings"))
            facts.meetingCount = static_cast<std::uint64_t>(queryInteger(copy, "SELECT count(*) FROM meetings;"));
    } catch (...) {
        sqlite3_close(copy);
        throw;
    }
    // A failed close counts as an error because the image is taken from the memory database only
    // afterwards.
    if (sqlite3_close(copy) != SQLITE_OK)
        throw DatabaseError("cannot close the snapshot database");
    *image = takeMemoryDatabase(memory.name());
    return facts;
}

// "「<title>」的录音", or as the recordings page labels a recording whose
// meeting has no title (or is gone).
std::string recordingNameOf(sqlite3* db, const std::string& meetingId)
{
    std::string title;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT title FROM meetings WHERE id = ?1;", -1, &statement, nullptr) == SQLITE_OK) {
        sqlite3_bind_text(statement, 1, meetingId.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_text(statement, 0))
            title = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    }
    sqlite3_finalize(statement);
    if (!title.empty())
        return "「" + title + "」的录音";
    // Without a title, the label is the fixed prefix and the first eight characters of the meeting
    // id, so an id starting with 3f2a9c10 shows those eight characters.
    return "录音 " + meetingId.substr(0, 8);
}

ExportSnapshot::Recording linkRecording(const RecordingInfo& info, const std::string& accountFolder,
                                        const std::string& snapshotFolder)
{
    const std::string original = recordingPathOf(accountFolder, info.meetingId);
    // The link takes the original's base name inside the snapshot's recordings folder.
    const std::string linked = snapshotFolder + "/recordings/" + baseNameOf(original);
    // A hard link keeps the file as it is now even if it is deleted before
    // the export reaches it; where links are not possible the original is
    // read and must still have its size then.
    if (::link(original.c_str(), linked.c_str()) == 0) {
        const int fd = ::open(linked.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            UniqueFd file(fd);
            struct stat st{};
            // plainSizeOfRecording is tried first, and the file's own size is used only when it
            // gives nothing.
            std::optional<std::uint64_t> size = plainSizeOfRecording(fd);
            if (!size && ::fstat(fd, &st) == 0)
                size = static_cast<std::uint64_t>(st.st_size);
            if (size)
                return {info.meetingId, linked, *size, info.createdAtMs, {}};
        }
    }
    // If the link, the open or every size lookup fails, the entry points at the original file with
    // the size it was listed with.
    return {info.meetingId, original, info.sizeBytes, info.createdAtMs, {}};
}

// A sealed leftover is taken up again by the meeting's next recording, so
// sealing it loses nothing of what the meeting goes on with.
void sealLeftRecordings(const std::string& accountFolder, const std::string& recordingMeetingId)
{
    for (const std::string& meetingId : LiveRecording::meetingsWithLeftovers(accountFolder)) {
        // The meeting being recorded right now keeps its leftover untouched.
        if (meetingId == recordingMeetingId)
            continue;
        try {
            LiveRecording::finishLeftover(accountFolder, meetingId);
        } catch (const std::exception&) {
            // Left as it was for the meeting; the backup goes without it.
        }
    }
}

class EntryCopier final {
public:
    EntryCopier(BackupFileWriter& writer, const BackupProgress& progress)
        : m_writer(writer)
        , m_progress(progress)
    {
    }

    // Packs exactly `size` bytes of `path`; `stage` names the byte events,
    // empty for none.
    void copy(const std::string& path, std::uint64_t size, const std::string& stage)
    {
        UniqueFd input = openForReading(path);
        std::vector<std::uint8_t> buffer(kBackupChunkSize);
        std::uint64_t done = 0;
        std::uint64_t reported = 0;
        while (done < size) {
            // Each read asks for at most one chunk: with 100 bytes left, want is 100.
            const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size - done));
            const std::size_t got = readUpTo(input.get(), buffer.data(), want);
            // A short read means the file shrank after it was measured, so the export stops
            // instead of packing fewer bytes than the manifest promised.
            if (got != want)
                throw backupError(BackupFailure::failed, "文件在导出过程中发生了变化：" + baseNameOf(path));
            m_writer.writeChunk(buffer.data(), got);
            done += got;
            // No event is sent for the last bytes; the caller reports an entry's completion
            // itself.
            if (!stage.empty() && done - reported >= kProgressStep && done < size) {
                reported = done;
                m_progress({stage, done, size, ""});
            }
        }
    }

    // Packs `bytes` held in memory.
    void copy(const std::vector<std::uint8_t>& bytes, const std::string& stage)
    {
        const std::uint64_t size = bytes.size();
        std::uint64_t done = 0;
        std::uint64_t reported = 0;
        while (done < size) {
            // Same chunking as the file copy, taken straight from memory, so it cannot come up
            // short.
            const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kBackupChunkSize, size - done));
            m_writer.writeChunk(bytes.data() + done, want);
            done += want;
            if (done - reported >= kProgressStep && done < size) {
                reported = done;
                m_progress({stage, done, size, ""});
            }
        }
    }

    // Packs the readable part of an encrypted recording, as the plan found
    // it.
    void copyReadable(const std::string& path, const ReadableRecording& readable, const StorageKey& key)
    {
        UniqueFd input = openForReading(path);
        // Each readable piece is written as it is produced; the total must equal wavBytes as
        // measured when the recordings were planned.
        const std::uint64_t given = readReadableRecording(
            input.get(), key, readable, [&](const std::uint8_t* data, std::size_t size) { m_writer.writeChunk(data, size); });
        if (given != readable.wavBytes)
            throw backupError(BackupFailure::failed, "文件在导出过程中发生了变化：" + baseNameOf(path));
    }

private:
    BackupFileWriter& m_writer;
    const BackupProgress& m_progress;
};

// A recording as the backup packs it: a WAV kept from before encryption
// as it is, an encrypted one as far as it can be read.
struct PackedRecording {
    // Points into snapshot.recordings, so the snapshot must outlive the plan.
    const ExportSnapshot::Recording* source = nullptr;
    std::optional<ReadableRecording> readable; // absent: a plain WAV
    // The size the manifest records: wavBytes for an encrypted recording, the listed size for a
    // plain WAV.
    std::uint64_t size = 0;
};

// Reads every recording through before anything is written, since the
// manifest, written first, gives each entry's size: a damaged one goes in
// up to its damage, one of which nothing can be read stays out.
std::vector<PackedRecording> planRecordings(const ExportSnapshot& snapshot, BackupReport& report,
                                            const BackupProgress& progress)
{
    std::vector<PackedRecording> packed;
    if (!snapshot.recordings.empty())
        progress({"verify", 0, 0, "检查录音文件…"});
    for (const ExportSnapshot::Recording& recording : snapshot.recordings) {
        UniqueFd input = openForReading(recording.path);
        const auto leaveOut = [&] { report.damaged.push_back({recording.meetingId, recording.name, true, std::nullopt}); };
        // A recording for which storedSizeOfRecording gives a value is measured through the
        // recordings key; other files are accepted only as plain WAVs.
        if (storedSizeOfRecording(input.get())) {
            ReadableRecording readable;
            try {
                // When measuring throws, the recording is reported as left out and packs nothing.
                readable = measureReadableRecording(input.get(), snapshot.recordingsKey);
            } catch (const CoreError&) {
                leaveOut();
                continue;
            }
            // An incomplete recording is still packed up to its damage and reported with the audio
            // length it keeps.
            if (!readable.complete)
                report.damaged.push_back({recording.meetingId, recording.name, false, readable.audioMs});
            packed.push_back({&recording, readable, readable.wavBytes});
        } else if (isPlainRecordingFile(recording.path)) {
            packed.push_back({&recording, std::nullopt, recording.size});
        } else {
            leaveOut();
        }
    }
    return packed;
}

BackupManifest manifestOf(const ExportSnapshot& snapshot, const std::vector<PackedRecording>& recordings,
                          const BackupLabel& label)
{
    BackupManifest manifest;
    manifest.info = {label.userId,
                     label.phoneMasked,
                     label.createdAtMs,
                     snapshot.schemaVersion,
                     snapshot.meetingCount,
                     recordings.size(),
                     CF_APP_VERSION};
    // The database is always the first entry, with the size of its in-memory image.
    manifest.entries.push_back({BackupEntryKind::database, "database", snapshot.databaseSize, label.createdAtMs});
    for (const PackedRecording& recording : recordings)
        manifest.entries.push_back(
            {BackupEntryKind::recording, recording.source->meetingId, recording.size, recording.source->modifiedMs});
    return manifest;
}

BackupReport writeContents(int fd, const ExportSnapshot& snapshot, std::string_view password, const BackupLabel& label,
                           const KdfParams& kdf, const BackupProgress& progress)
{
    BackupReport report;
    // Planning comes before the writer is created because the manifest, the first thing written,
    // needs every size.
    const std::vector<PackedRecording> recordings = planRecordings(snapshot, report, progress);
    BackupFileWriter writer(fd, password, kdf);
    writer.writeManifest(manifestOf(snapshot, recordings, label));
    EntryCopier copier(writer, progress);

    // A start event and an end event bracket the database; the copier adds the steps in between.
    progress({"db", 0, snapshot.databaseSize, ""});
    copier.copy(snapshot.databaseImage, "db");
    progress({"db", snapshot.databaseSize, snapshot.databaseSize, ""});

    for (const PackedRecording& recording : recordings) {
        // One start event per recording, named after its meeting; plain copies pass an empty stage
        // and so send no byte events.
        progress({"recording", 0, recording.size, recording.source->meetingId + ".wav"});
        if (recording.readable)
            copier.copyReadable(recording.source->path, *recording.readable, snapshot.recordingsKey);
        else
            copier.copy(recording.source->path, recording.size, "");
    }
    // Closes the stream after the last entry; writeBackupFile commits the file only after this
    // returns.
    writer.finish();
    return report;
}

} // namespace

void forgetStoredLogin(sqlite3* db)
{
    // A schema without the settings table has no stored login to remove.
    if (!hasTable(db, "settings"))
        return;
    // secure_delete overwrites deleted content, so the removed login leaves no bytes behind in the
    // image.
    execute(db, "PRAGMA secure_delete = ON;");
    // The underscore is escaped, so the pattern matches the literal prefix core.auth_:
    // core.auth_token matches, core.authx does not.
    execute(db, "DELETE FROM settings WHERE key LIKE 'core.auth\\_%' ESCAPE '\\';");
}

ExportSnapshot takeExportSnapshot(const Database& db, const std::string& accountFolder,
                                  const std::string& recordingMeetingId)
{
    // Sealing happens first, so that leftovers are listed as finished recordings below.
    sealLeftRecordings(accountFolder, recordingMeetingId);
    ExportSnapshot snapshot;
    snapshot.folder = std::make_unique<OwnedFolder>(createTempFolder(accountFolder, kExportSnapshotPrefix));
    const std::string& folder = snapshot.folder->path();
    createPrivateFolder(folder + "/recordings");

    const SnapshotFacts facts = copyDatabase(db.raw(), &snapshot.databaseImage);
    snapshot.schemaVersion = facts.schemaVersion;
    snapshot.meetingCount = facts.meetingCount;
    // The manifest and the progress events use this size for the database entry.
    snapshot.databaseSize = snapshot.databaseImage.size();

    snapshot.recordingsKey = recordingsKeyOf(accountFolder);
    // Checked on the live database; without a meetings table every recording gets the id-based
    // label.
    const bool hasMeetings = hasTable(db.raw(), "meetings");
    for (const RecordingInfo& info : listRecordingFiles(accountFolder)) {
        snapshot.recordings.push_back(linkRecording(info, accountFolder, folder));
        snapshot.recordings.back().name =
            hasMeetings ? recordingNameOf(db.raw(), info.meetingId) : "录音 " + info.meetingId.substr(0, 8);
    }
    return snapshot;
}

std::string userIdOfAccountFolder(const std::string& accountFolder)
{
    const std::string name = baseNameOf(accountFolder);
    // An account folder ending in _unauth gives "", and one ending in u123 gives "u123".
    return name == kUnauthFolder ? std::string() : name;
}

std::unique_ptr<PartialFile> openBackupTarget(const std::string& targetPath, const std::string& recordFolder)
{
    // The path must be absolute and name a file: "/tmp/a.cfb" passes, while "a.cfb" and "/tmp/"
    // are rejected.
    if (targetPath.empty() || targetPath.front() != '/' || targetPath.back() == '/')
        throw backupError(BackupFailure::failed, "备份文件路径无效");
    struct stat st{};
    // A path that does not exist yet passes, since only a stat that succeeds on a folder is
    // rejected.
    if (::stat(targetPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        throw backupError(BackupFailure::failed, "备份文件路径是一个文件夹");
    try {
        return std::make_unique<PartialFile>(targetPath, recordFolder);
    } catch (const FileError& e) {
        // A folder that cannot be written becomes targetNotWritable; other file errors propagate
        // unchanged.
        if (isFolderNotWritable(e))
            throw backupError(BackupFailure::targetNotWritable, user_texts::folderNotWritable, e.what());
        throw;
    }
}

BackupReport writeBackupFile(const ExportSnapshot& snapshot, PartialFile& target, std::string_view password,
                             const BackupLabel& label, const KdfParams& kdf, const BackupProgress& progress)
{
    // If writing throws, commit is never reached.
    BackupReport report = writeContents(target.fd(), snapshot, password, label, kdf, progress);
    target.commit();
    return report;
}

BackupReport writeBackupFile(const ExportSnapshot& snapshot, const std::string& targetPath,
                             const std::string& recordFolder, std::string_view password, const BackupLabel& label,
                             const KdfParams& kdf, const BackupProgress& progress)
{
    // The PartialFile is owned here and destroyed on return or on an exception.
    const std::unique_ptr<PartialFile> target = openBackupTarget(targetPath, recordFolder);
    return writeBackupFile(snapshot, *target, password, label, kdf, progress);
}

std::string backupDoneMessage(const BackupReport& report)
{
    if (report.damaged.empty())
        return "备份完成";
    // One line a recording, its name first.
    std::string text(user_texts::backupRecordingsDamaged);
    text.append("：");
    for (const DamagedRecording& damaged : report.damaged) {
        text.append("\n").append(damaged.name);
        // An id ends the name of a recording without a title.
        if (!damaged.name.empty() && static_cast<unsigned char>(damaged.name.back()) < 0x80)
            text += " ";
        // There are three outcomes: left out entirely, kept up to a known audio length, or kept up
        // to the damage with no length known.
        if (damaged.leftOut)
            text += "无法读取，未放入备份";
        else if (damaged.keptMs)
            text += "只备份了损坏处之前的 " + recordingDurationText(*damaged.keptMs);
        else
            text += "只备份了损坏处之前可读取的部分";
    }
    return text;
}

} // namespace cfcore
