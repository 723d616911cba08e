#include "core/logging/log_rotation.h"

#include <QFile>
#include <QFileInfo>

namespace cf {

namespace {

constexpr int kBackupCount = 4;

QString backupPath(const QString& path, int number)
{
    return path + QLatin1Char('.') + QString::number(number);
}

// Backups written before logs were private keep their old mode otherwise.
bool moveToBackup(const QString& from, const QString& to)
{
    if (!QFile::rename(from, to))
        return false;
    QFile::setPermissions(to, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}

} // namespace

void rotateFiles(const QString& path)
{
    const QString oldest = backupPath(path, kBackupCount);
    if (QFileInfo::exists(oldest) && !QFile::remove(oldest))
        return;
    for (int number = kBackupCount - 1; number >= 1; --number) {
        const QString from = backupPath(path, number);
        if (QFileInfo::exists(from) && !moveToBackup(from, backupPath(path, number + 1)))
            return;
    }
    moveToBackup(path, backupPath(path, 1));
}

} // namespace cf
