/*
 * POSIX file helpers for the core: opening files, temporary files and folders, full writes and
 * reads that retry on EINTR, fsync of files and folders, renames and removal. Failures throw
 * FileError carrying the errno. A no-space errno (ENOSPC or EDQUOT) replaces the message with the
 * user-facing disk-full text. A test-only write budget, held in two atomics, lets writeAll pass a
 * set number of bytes and then fail with a chosen errno.
 */
#include "common/file_ops.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cfcore/generated/user_texts.h"

namespace cfcore {

namespace {

[[noreturn]] void fail(const std::string& what)
{
    // errno is captured first, before building the message can change it.
    const int err = errno;
    throw FileError(what + ": " + std::strerror(err), err);
}

// Bytes writeAll may still write under an injected fault; negative: no fault.
std::atomic<std::int64_t> s_writeBudget{-1};
// The errno reported once the budget reaches zero.
std::atomic<int> s_writeFaultErrno{0};

// How much of `size` the injected fault lets through; 0 fails the write.
std::size_t writableUnderFault(std::size_t size)
{
    const std::int64_t budget = s_writeBudget.load(std::memory_order_relaxed);
    if (budget < 0)
        return size;
    if (budget == 0) {
        errno = s_writeFaultErrno.load(std::memory_order_relaxed);
        fail("write failed");
    }
    // For example, with a budget of 100 and a size of 4096, the write passes 100 bytes. writeAll
    // subtracts them, leaving a budget of 0, so its next loop iteration fails with the chosen
    // errno.
    return static_cast<std::size_t>(std::min<std::int64_t>(budget, static_cast<std::int64_t>(size)));
}

} // namespace

bool isNoSpaceError(int errorNumber)
{
    // A quota exceeded (EDQUOT) counts as no space, so the user sees the same disk-full text.
    return errorNumber == ENOSPC || errorNumber == EDQUOT;
}

FileError::FileError(const std::string& what, int errorNumber)
    : std::runtime_error(isNoSpaceError(errorNumber) ? std::string(user_texts::diskFullNotSaved) : what)
    , m_errno(errorNumber)
{
}

UniqueFd::~UniqueFd()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

UniqueFd::UniqueFd(UniqueFd&& other) noexcept
    : m_fd(other.m_fd)
{
    // The moved-from object holds -1, so its destructor closes nothing.
    other.m_fd = -1;
}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept
{
    // Without the self-move check, the descriptor would be closed and then kept.
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

void UniqueFd::close()
{
    if (m_fd < 0)
        return;
    const int fd = m_fd;
    // Cleared before closing, so the descriptor is never closed twice, even when close fails and
    // throws.
    m_fd = -1;
    if (::close(fd) != 0)
        fail("close failed");
}

OwnedFolder::~OwnedFolder()
{
    if (!m_path.empty())
        removeTree(m_path);
}

std::string parentFolderOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    // For example, "/a" gives "/", "a/b" gives "a", and "b" gives ".".
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string baseNameOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string shortenedFileName(const std::string& name)
{
    constexpr std::size_t limit = 64;
    if (name.size() <= limit)
        return name;
    std::size_t end = limit;
    // Steps back over UTF-8 continuation bytes (10xxxxxx), so the cut never splits a character.
    // For example, if byte 64 continues a character that starts at byte 62, the name keeps 62
    // bytes.
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80)
        --end;
    return name.substr(0, end);
}

bool pathExists(const std::string& path)
{
    struct stat st{};
    // lstat does not follow links, so a dangling symlink still counts as existing.
    return ::lstat(path.c_str(), &st) == 0;
}

UniqueFd openForReading(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        fail("cannot open " + path);
    return UniqueFd(fd);
}

UniqueFd createTempFileNextTo(const std::string& target, std::string* tempPath)
{
    // A hidden name in the target's own folder, so a later rename onto the target stays within one
    // file system. The shortened base name keeps the pattern's length bounded.
    std::string pattern = parentFolderOf(target) + "/." + shortenedFileName(baseNameOf(target)) + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);  // mode 0600
    if (fd < 0)
        fail("cannot create a temporary file next to " + target);
    *tempPath = name.data();
    return UniqueFd(fd);
}

std::string createTempFolder(const std::string& parent, const std::string& prefix)
{
    std::string pattern = parent + "/" + prefix + "XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!::mkdtemp(name.data()))  // mode 0700
        fail("cannot create a temporary folder in " + parent);
    return name.data();
}

void createPrivateFolder(const std::string& path)
{
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        fail("cannot create folder " + path);
}

void writeAll(int fd, const std::uint8_t* data, std::size_t size)
{
    while (size > 0) {
        // Never asks for more than the budget allows; writableUnderFault throws once the budget is
        // 0.
        const ssize_t written = ::write(fd, data, writableUnderFault(size));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            fail("write failed");
        }
        // Only a positive budget is reduced; -1 (no fault) is left untouched.
        if (s_writeBudget.load(std::memory_order_relaxed) > 0)
            s_writeBudget.fetch_sub(written, std::memory_order_relaxed);
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

void setWriteFaultForTesting(std::int64_t bytes, int errorNumber)
{
    s_writeFaultErrno.store(errorNumber, std::memory_order_relaxed);
    // Any negative count becomes -1, which turns the fault off.
    s_writeBudget.store(bytes < 0 ? -1 : bytes, std::memory_order_relaxed);
}

std::size_t readUpTo(int fd, std::uint8_t* data, std::size_t size)
{
    std::size_t total = 0;
    while (total < size) {
        const ssize_t got = ::read(fd, data + total, size - total);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            fail("read failed");
        }
        // A read of 0 means end of file, so fewer than `size` bytes are returned.
        if (got == 0)
            break;
        total += static_cast<std::size_t>(got);
    }
    return total;
}

void syncFile(int fd)
{
    if (::fsync(fd) != 0)
        fail("fsync failed");
}

void syncFolder(const std::string& path)
{
    // O_DIRECTORY makes the open fail when the path is not a folder.
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        fail("cannot open folder " + path);
    UniqueFd folder(fd);
    syncFile(folder.get());
}

void renamePath(const std::string& from, const std::string& to)
{
    if (::rename(from.c_str(), to.c_str()) != 0)
        fail("cannot rename " + from + " to " + to);
}

bool exchangePaths(const std::string& first, const std::string& second)
{
    // RENAME_EXCHANGE swaps both entries in one atomic step, so both paths must exist.
    if (::renameat2(AT_FDCWD, first.c_str(), AT_FDCWD, second.c_str(), RENAME_EXCHANGE) == 0)
        return true;
    // These errnos mean the kernel or file system cannot exchange. The caller gets false rather
    // than an exception, so it can take another way.
    if (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP)
        return false;
    fail("cannot exchange " + first + " and " + second);
}

void renameDurably(const std::string& from, const std::string& to)
{
    renamePath(from, to);
    // Syncing the target's folder makes the new entry durable. The source's folder is synced as
    // well when it differs, so the removal of the old entry is durable too.
    syncFolder(parentFolderOf(to));
    if (parentFolderOf(from) != parentFolderOf(to))
        syncFolder(parentFolderOf(from));
}

void removeTree(const std::string& path) noexcept
{
    std::error_code ignored;
    // Errors are ignored, which keeps the function noexcept for destructors such as OwnedFolder's.
    std::filesystem::remove_all(path, ignored);
}

bool removeFile(const std::string& path)
{
    if (::unlink(path.c_str()) == 0)
        return true;
    // A missing file is not an error: false tells the caller that nothing was there.
    if (errno == ENOENT)
        return false;
    fail("cannot delete " + path);
}

} // namespace cfcore
