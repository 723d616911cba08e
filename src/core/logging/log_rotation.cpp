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

} // namespace

void rotateFiles(const QString& path)
{
    const QString oldest = backupPath(path, kBackupCount);
    if (QFileInfo::exists(oldest) && !QFile::remove(oldest))
        return;
    for (int number = kBackupCount - 1; number >= 1; --number) {
        const QString from = backupPath(path, number);
        if (QFileInfo::exists(from) && !QFile::rename(from, backupPath(path, number + 1)))
            return;
    }
    QFile::rename(path, backupPath(path, 1));
}

} // namespace cf
