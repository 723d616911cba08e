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
    failed,                // the file system or the database failed
};

class BackupError final : public std::runtime_error {
public:
    BackupError(BackupFailure failure, const std::string& message);
    // The default message of the failure.
    explicit BackupError(BackupFailure failure);

    BackupFailure failure() const { return m_failure; }
    // The ApiError code a call is answered with.
    const char* code() const;

private:
    BackupFailure m_failure;
};

} // namespace cfcore
