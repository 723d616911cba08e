#include "backup/backup_error.h"

#include "cfcore/generated/user_texts.h"
#include "common/core_error.h"

namespace cfcore {

namespace {

const char* defaultMessage(BackupFailure failure)
{
    switch (failure) {
    case BackupFailure::notABackup:
        return "所选文件不是有效的备份文件（.cfb）";
    case BackupFailure::unsupportedVersion:
        return "备份文件来自更新版本的应用，请升级后再导入";
    case BackupFailure::wrongPasswordOrDamaged:
        return "备份密码错误或备份文件已损坏";
    case BackupFailure::invalidContent:
        return "备份文件内容无效";
    case BackupFailure::refused:
        return "当前无法进行此操作";
    case BackupFailure::targetNotWritable:
        return user_texts::folderNotWritable;
    case BackupFailure::failed:
        break;
    }
    return "备份操作失败";
}

} // namespace

BackupError::BackupError(BackupFailure failure, const std::string& message, std::string detail)
    : std::runtime_error(message)
    , m_failure(failure)
    , m_detail(std::move(detail))
{
}

BackupError::BackupError(BackupFailure failure)
    : BackupError(failure, defaultMessage(failure))
{
}

const char* BackupError::code() const
{
    switch (m_failure) {
    case BackupFailure::notABackup:
    case BackupFailure::unsupportedVersion:
    case BackupFailure::invalidContent:
        return wireCode(CoreErrorCode::importValidation);
    case BackupFailure::wrongPasswordOrDamaged:
        return wireCode(CoreErrorCode::wrongPassword);
    case BackupFailure::refused:
    case BackupFailure::targetNotWritable:
    case BackupFailure::failed:
        break;
    }
    return wireCode(CoreErrorCode::internalError);
}

std::string BackupError::logText() const
{
    return m_detail.empty() ? std::string(what()) : std::string(what()) + "（" + m_detail + "）";
}

} // namespace cfcore
