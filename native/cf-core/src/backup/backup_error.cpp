/*
 * Turns a BackupFailure into a CoreError: each failure maps to an error code for the call and,
 * when no message is given, to a default user text. Failures about the file's shape or content
 * become importValidation, a failed authentication becomes wrongPassword, and the rest become
 * internalError.
 */
#include "backup/backup_error.h"

#include "cfcore/generated/user_texts.h"

namespace cfcore {

namespace {

const char* defaultMessage(BackupFailure failure)
{
    switch (failure) {
    case BackupFailure::notABackup:
        return "所选文件不是有效的备份文件（.cfb）";
    case BackupFailure::unsupportedVersion:
        return user_texts::backupFromNewerVersion;
    case BackupFailure::wrongPasswordOrDamaged:
        return user_texts::backupDamaged;
    case BackupFailure::invalidContent:
        return "备份文件内容无效";
    case BackupFailure::refused:
        return "当前无法进行此操作";
    case BackupFailure::targetNotWritable:
        return user_texts::folderNotWritable;
    case BackupFailure::failed:
        break;
    }
    // failed breaks out of the switch, so it and any value outside the enum get the generic text.
    return "备份操作失败";
}

CoreErrorCode codeOf(BackupFailure failure)
{
    switch (failure) {
    case BackupFailure::notABackup:
    case BackupFailure::unsupportedVersion:
    case BackupFailure::invalidContent:
        return CoreErrorCode::importValidation;
    case BackupFailure::wrongPasswordOrDamaged:
        return CoreErrorCode::wrongPassword;
    case BackupFailure::refused:
    case BackupFailure::targetNotWritable:
    case BackupFailure::failed:
        break;
    }
    return CoreErrorCode::internalError;
}

} // namespace

CoreError backupError(BackupFailure failure)
{
    return CoreError(codeOf(failure), defaultMessage(failure));
}

CoreError backupError(BackupFailure failure, const std::string& message, const std::string& detail)
{
    // Detail is appended only to failed: message M with detail "No space" gives "M（No space）". For
    // any other failure the detail is dropped.
    if (failure != BackupFailure::failed || detail.empty())
        return CoreError(codeOf(failure), message);
    return CoreError(codeOf(failure), message + "（" + detail + "）");
}

} // namespace cfcore
