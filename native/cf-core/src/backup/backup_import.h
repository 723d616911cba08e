#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "backup/backup_export.h"
#include "cfcore/generated/core_types.h"

namespace cfcore {

// Opens the backup with the password and reads it through to its end, so a
// damaged file or one from a newer version is found before anything is
// restored; gives its summary. Stops (backupError(refused)) as soon as it
// can once `superseded` says a newer preview wants to run. Throws
// backupError.
BackupPreviewInfo readBackupPreview(const std::string& path, std::string_view password,
                                    const std::function<bool()>& superseded = {});

// Decrypts and checks the whole backup into a staging folder of the account
// and marks it ready for the next start (applyStagedRestore), with the
// progress stages "import_db" (bytes) and "import_recording" (one per file).
// `onOpened` learns the counts as soon as the password is known to be right.
// On any failure the staging folder is removed and the account's data is
// as it was. Throws backupError, FileError.
BackupImportResult stageBackup(const std::string& path, std::string_view password, const std::string& accountFolder,
                               const BackupProgress& progress,
                               const std::function<void(const BackupImportResult&)>& onOpened);

} // namespace cfcore
