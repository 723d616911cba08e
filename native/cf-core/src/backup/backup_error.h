#pragma once

#include <stdexcept>
#include <string>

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

// what() is the text a user may be shown; the detail, in the core's own
// words, is only for the log.
class BackupError final : public std::runtime_error {
public:
    BackupError(BackupFailure failure, const std::string& message, std::string detail = {});
    // The default message of the failure.
    explicit BackupError(BackupFailure failure);

    BackupFailure failure() const { return m_failure; }
    // The ApiError code a call is answered with.
    const char* code() const;
    const std::string& detail() const { return m_detail; }
    // The message and, when there is one, the detail: for texts that only
    // reach the log.
    std::string logText() const;

private:
    BackupFailure m_failure;
    std::string m_detail;
};

} // namespace cfcore
