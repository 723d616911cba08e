/*
 * Keeps up to four numbered backups of a log by renaming, and guards rotation with a non-blocking
 * flock on a ".lock" file beside the log, so only one process rotates it. The lock is held from
 * tryAcquire until release or destruction.
 */
#include "core/logging/log_rotation.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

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
    // Works from the highest number down, so each target is already free: .3 moves to .4 only
    // after the old .4 was removed.
    for (int number = kBackupCount - 1; number >= 1; --number) {
        const QString from = backupPath(path, number);
        if (QFileInfo::exists(from) && !moveToBackup(from, backupPath(path, number + 1)))
            return;
    }
    moveToBackup(path, backupPath(path, 1));
}

LogFileLock::~LogFileLock()
{
    release();
}

bool LogFileLock::tryAcquire(const QString& logPath)
{
    if (m_fd >= 0)
        return true;
    const QByteArray lockPath = QFile::encodeName(logPath + QStringLiteral(".lock"));
    // O_CLOEXEC keeps the descriptor out of child processes, which would otherwise keep holding
    // the lock; closing the descriptor releases the flock, and the lock file itself stays.
    const int fd = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    return true;
}

void LogFileLock::release()
{
    if (m_fd < 0)
        return;
    ::close(m_fd);
    m_fd = -1;
}

} // namespace cf
