#pragma once

#include <string>

#include "common/core_error.h"

namespace cfcore {

enum class BackupFailure {
    notABackup,            // the file does not start like a backup
    unsupportedVersion,    // a backup of a newer format
    wrongPasswordOrDamaged,
    invalidContent,        // opens with the password but its content is unusable
    refused,               // not now: a meeting is recording, another restore runs
    targetNotWritable,     // the folder chosen for the backup cannot be written
    failed,                // the file system or the database failed
};

// A backup's failure as the core's error of every area: the code the call
// is answered with, and a message that the application may show where the
// code allows. `detail`, in the system's own words, is added only to a
// failure that has no words for the user anyway, for the log.
CoreError backupError(BackupFailure failure);
CoreError backupError(BackupFailure failure, const std::string& message, const std::string& detail = {});

} // namespace cfcore
