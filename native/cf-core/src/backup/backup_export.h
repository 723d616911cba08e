#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backup/backup_format.h"
#include "cfcore/generated/core_types.h"
#include "common/file_ops.h"
#include "common/partial_file.h"
#include "common/storage_keys.h"

struct sqlite3;

namespace cfcore {

class Database;

using BackupProgress = std::function<void(const BackupProgressEvent&)>;

// Deletes the stored login from a plain database image: a login stays on
// the computer it was made on, so a backup neither carries one nor brings
// one in. secure_delete overwrites the freed bytes, so the token is not
// left in the image's free pages either.
void forgetStoredLogin(sqlite3* db);

// What one export packs, frozen at one instant: a plain image of the
// database, kept in memory only, and links to the (encrypted) recordings as
// they were, in a private folder of the account that goes with the
// snapshot.
struct ExportSnapshot {
    struct Recording {
        std::string meetingId;
        std::string path;
        std::uint64_t size = 0;
        std::int64_t modifiedMs = 0;
        // How the user knows its meeting: "「<title>」的录音", or the
        // recordings page's "录音 <first 8 of the id>" without a title.
        std::string name;
    };

    std::unique_ptr<OwnedFolder> folder;
    std::vector<std::uint8_t> databaseImage;
    std::uint64_t databaseSize = 0;
    std::uint32_t schemaVersion = 0;
    std::uint64_t meetingCount = 0;
    // The recordings are encrypted with it; the backup holds them plain
    // inside its own encryption.
    StorageKey recordingsKey;
    std::vector<Recording> recordings;
};

// On the thread that owns `db`: the copy is quick and nothing writes
// meanwhile. The audio a meeting left unfinished by a crash keeps becomes
// its recording first, as the meeting would make it when it resumes, so
// the backup carries it; `recordingMeetingId` is the meeting recording now
// (empty: none), whose audio is still being written.
ExportSnapshot takeExportSnapshot(const Database& db, const std::string& accountFolder,
                                  const std::string& recordingMeetingId = {});

struct BackupLabel {
    std::string userId;
    std::string phoneMasked;
    std::int64_t createdAtMs = 0;
};

// The user id a backup of this account folder carries: the folder's name,
// empty for the folder of no account.
std::string userIdOfAccountFolder(const std::string& accountFolder);

// The file an export writes into, beside `targetPath`, recorded in
// `recordFolder` (partial_file.h). Throws backupError: failed for a path
// that cannot name a file, targetNotWritable for a folder that cannot be
// written; FileError for anything else.
std::unique_ptr<PartialFile> openBackupTarget(const std::string& targetPath, const std::string& recordFolder);

// A recording a backup could not carry whole.
struct DamagedRecording {
    std::string meetingId;
    std::string name; // as ExportSnapshot::Recording::name
    // Nothing of it could be read: the backup goes without it.
    bool leftOut = false;
    // The audio kept before the damage; nullopt when its header does not say.
    std::optional<std::int64_t> keptMs;

    bool operator==(const DamagedRecording&) const = default;
};

// What a written backup holds less than the account: its damaged
// recordings, in the order packed.
struct BackupReport {
    std::vector<DamagedRecording> damaged;
};

// The message of the export's "done" event: "备份完成", or the declared
// text naming every damaged recording and what of it was kept.
std::string backupDoneMessage(const BackupReport& report);

// Encrypts the snapshot into `target` and renames it onto its target at the
// end, with the progress stages "verify" (the recordings read through
// first, so that a damaged one goes in up to its damage), "db" (bytes) and
// "recording" (one per file, named in the message). On failure nothing is
// left at the target once `target` goes.
BackupReport writeBackupFile(const ExportSnapshot& snapshot, PartialFile& target, std::string_view password,
                             const BackupLabel& label, const KdfParams& kdf, const BackupProgress& progress);
// Both steps at once.
BackupReport writeBackupFile(const ExportSnapshot& snapshot, const std::string& targetPath,
                             const std::string& recordFolder, std::string_view password, const BackupLabel& label,
                             const KdfParams& kdf, const BackupProgress& progress);

} // namespace cfcore
