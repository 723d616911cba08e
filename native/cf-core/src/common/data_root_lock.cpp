/*
 * Keeps an exclusive flock on a lock file in the data folder. acquire makes the folder, opens and
 * locks the file, and only then drops any lock held before, so a failed attempt keeps the old
 * lock.
 */
#include "common/data_root_lock.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "common/database.h"

namespace cfcore {

DataRootLock::~DataRootLock()
{
    release();
}

DataRootLock::Outcome DataRootLock::acquire(const std::string& folder, std::string* error)
{
    if (m_fd >= 0 && folder == m_folder)
        return Outcome::alreadyHeld;
    try {
        createPrivateFolders(folder);
    } catch (const DatabaseError& e) {
        *error = e.what();
        return Outcome::failed;
    }
    const std::string path = folder + "/.core.lock";
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        *error = "cannot open " + path + ": " + std::strerror(errno);
        return Outcome::failed;
    }
    // LOCK_NB makes a lock held by another process fail at once with EWOULDBLOCK rather than wait.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved before close, which may change errno.
        const int err = errno;
        ::close(fd);
        if (err == EWOULDBLOCK)
            return Outcome::heldByAnotherProcess;
        *error = "cannot lock " + path + ": " + std::strerror(err);
        return Outcome::failed;
    }
    // Released only now, after the new lock is held, so switching folders leaves no gap without a
    // lock.
    release();
    m_fd = fd;
    m_folder = folder;
    return Outcome::acquired;
}

void DataRootLock::release()
{
    if (m_fd < 0)
        return;
    ::flock(m_fd, LOCK_UN);
    ::close(m_fd);
    m_fd = -1;
    m_folder.clear();
}

} // namespace cfcore
