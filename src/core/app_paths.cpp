/*
 * Works out where the application keeps its data, and moves data that earlier versions left under
 * the home folder into that place. appDataRoot and legacyDataRoot read the environment on each
 * call. moveLegacyDataFolder checks that no entry clashes at the target and that no other instance
 * holds the old data lock. It then renames entries one by one and undoes them all if one fails,
 * logging each outcome under the data_root tag.
 */
#include "core/app_paths.h"

#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include "core/logging/cf_log.h"
#include "core/private_files.h"

namespace cf {

namespace {

const QString kTag = QStringLiteral("data_root");

// The core's own lock on its data folder, taken for the time of the move
// so that a running earlier version keeps its data where it is.
class DataFolderLock final {
public:
    // The lock is tried only if the lock file exists; it is never created, so a folder without one
    // counts as free.
    explicit DataFolderLock(const QString& dataFolder)
    {
        const QString path = dataFolder + QStringLiteral("/.core.lock");
        if (!QFileInfo::exists(path))
            return;
        m_fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
        // Any failure of the non-blocking exclusive flock counts as held by another. A success
        // stays held on the open descriptor until the destructor, covering the whole move.
        if (m_fd >= 0 && ::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(m_fd);
            m_fd = -1;
            m_held = true;
        }
    }
    ~DataFolderLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    DataFolderLock(const DataFolderLock&) = delete;
    DataFolderLock& operator=(const DataFolderLock&) = delete;

    bool heldByAnother() const { return m_held; }

private:
    int m_fd = -1;
    bool m_held = false;
};

// QFileInfo::exists follows links, so a dangling link reports false; isSymLink makes such a link
// at the target block the move too.
bool existsOrIsLink(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

} // namespace

QString appDataRoot()
{
    const QString appData = qEnvironmentVariable("APPDATA");
    // A relative APPDATA is resolved against the working directory, e.g. APPDATA=tmp started in
    // /work gives /work/tmp.
    if (!appData.isEmpty())
        return QDir(appData).absolutePath();
    const QString xdg = qEnvironmentVariable("XDG_DATA_HOME");
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg))
        return QDir::cleanPath(xdg);
    return QDir::homePath() + QStringLiteral("/.local/share");
}

QString legacyDataRoot()
{
    // An APPDATA that is set but empty still means no legacy root, although appDataRoot skips an
    // empty APPDATA.
    if (qEnvironmentVariableIsSet("APPDATA"))
        return {};
    const QString home = qEnvironmentVariable("HOME");
    if (home.isEmpty() || !QDir::isAbsolutePath(home))
        return {};
    return QDir::cleanPath(home);
}

LegacyDataMove moveLegacyDataFolder(const QString& legacyRoot, const QString& root)
{
    if (legacyRoot.isEmpty())
        return LegacyDataMove::nothingToMove;
    const QString legacy = QDir(legacyRoot).absoluteFilePath(QStringLiteral("Confera"));
    const QString target = QDir(root).absoluteFilePath(QStringLiteral("Confera"));
    const QFileInfo legacyInfo(legacy);
    if (!legacyInfo.isDir() || legacyInfo.isSymLink())
        return LegacyDataMove::nothingToMove;
    // Stops when both roots name one folder through links; a target that does not exist has an
    // empty canonical path and cannot match.
    if (legacyInfo.canonicalFilePath() == QFileInfo(target).canonicalFilePath())
        return LegacyDataMove::nothingToMove;
    const QStringList entries =
        QDir(legacy).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    if (entries.isEmpty())
        return LegacyDataMove::nothingToMove;

    // All clashes are gathered before anything moves, so the warning names every one.
    QStringList taken;
    for (const QString& entry : entries) {
        if (existsOrIsLink(target + QLatin1Char('/') + entry))
            taken << entry;
    }
    if (!taken.isEmpty()) {
        cfWarn(kTag, QStringLiteral("旧数据目录未迁移（目标已有同名项 ") + taken.join(QStringLiteral(", "))
                         + QStringLiteral("）: ") + legacy + QStringLiteral(" -> ") + target);
        return LegacyDataMove::refused;
    }
    // Lives to the end of the function, so a lock taken here covers every rename.
    const DataFolderLock lock(legacy + QStringLiteral("/data"));
    if (lock.heldByAnother()) {
        cfWarn(kTag, QStringLiteral("旧数据目录未迁移（仍被另一实例使用）: ") + legacy);
        return LegacyDataMove::refused;
    }
    if (!createPrivateFolderPath(target)) {
        cfWarn(kTag, QStringLiteral("旧数据目录未迁移（无法创建目标目录）: ") + target);
        return LegacyDataMove::failed;
    }

    // A rename never replaces what exists at the target.
    std::vector<std::pair<QString, QString>> moved;
    for (const QString& entry : entries) {
        const QString from = legacy + QLatin1Char('/') + entry;
        const QString to = target + QLatin1Char('/') + entry;
        if (QDir().rename(from, to)) {
            moved.emplace_back(from, to);
            continue;
        }
        // Renames back newest first, restoring the old folder as it was.
        for (auto it = moved.rbegin(); it != moved.rend(); ++it)
            QDir().rename(it->second, it->first);
        cfWarn(kTag, QStringLiteral("旧数据目录迁移失败，已恢复原状（移动 ") + entry + QStringLiteral(" 失败）: ")
                         + legacy + QStringLiteral(" -> ") + target);
        return LegacyDataMove::failed;
    }
    // QDir::rmdir removes only an empty folder; its result does not change the outcome.
    QDir().rmdir(legacy);
    cfInfo(kTag, QStringLiteral("旧数据目录已迁移: ") + legacy + QStringLiteral(" -> ") + target);
    return LegacyDataMove::moved;
}

bool isTestMode()
{
    return qEnvironmentVariableIsSet("CF_TEST_MODE");
}

} // namespace cf
