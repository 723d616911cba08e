/*
 * Creates and opens folders and files that only their owner can use, comparing the current
 * permission bits with the wanted ones and changing them only when they differ.
 */
#include "core/private_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace cf {

namespace {

constexpr QFileDevice::Permissions kPrivateFolder =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
constexpr QFileDevice::Permissions kPrivateFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Qt reports the owner's bits twice, as "owner" and as "user".
QFileDevice::Permissions withoutUserBits(QFileDevice::Permissions permissions)
{
    return permissions & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
}

} // namespace

bool createPrivateFolderPath(const QString& folder)
{
    QStringList missing;
    QString current = QDir(folder).absolutePath();
    // Walks up to the nearest existing ancestor, collecting the missing folders from the top down.
    // The root check ends the loop when no ancestor exists.
    while (!QFileInfo::exists(current)) {
        missing.prepend(current);
        const QString parent = QFileInfo(current).path();
        if (parent == current)
            break;
        current = parent;
    }
    if (!QFileInfo(current).isDir())
        return false;
    for (const QString& path : missing) {
        // A folder that appeared meanwhile still counts as success when it is a directory.
        if (!QDir().mkdir(path, kPrivateFolder) && !QFileInfo(path).isDir())
            return false;
    }
    return true;
}

bool makeFolderPrivate(const QString& folder)
{
    const QFileInfo info(folder);
    if (!info.isDir())
        return false;
    // A folder whose bits, group and other included, already equal 0700 is left untouched.
    if (withoutUserBits(info.permissions()) == kPrivateFolder)
        return true;
    return QFile::setPermissions(folder, kPrivateFolder);
}

bool openPrivateFile(QFile& file, QIODevice::OpenMode mode)
{
    if (!file.open(mode, kPrivateFile))
        return false;
    if (withoutUserBits(file.permissions()) != kPrivateFile)
        file.setPermissions(kPrivateFile);
    return true;
}

} // namespace cf
