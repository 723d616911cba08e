#pragma once

// Small POSIX file helpers for the core's own files: private modes, whole
// reads and writes, durable renames. Every failure throws FileError.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>

namespace cfcore {

// Whether an errno says that the disk, or the user's quota on it, is full.
bool isNoSpaceError(int errorNumber);

// A failed file operation. One that found no space left reads as
// user_texts::diskFullNotSaved, whatever the write, so that it reaches the
// user as such.
class FileError final : public std::runtime_error {
public:
    FileError(const std::string& what, int errorNumber);
    int errorNumber() const { return m_errno; }

private:
    int m_errno;
};

// An owned file descriptor, closed when it goes.
class UniqueFd final {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : m_fd(fd) {}
    ~UniqueFd();
    UniqueFd(UniqueFd&& other) noexcept;
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    // Closes now and reports a failed close (a late write error).
    void close();

private:
    int m_fd = -1;
};

// A temporary folder that is removed with everything in it when this goes,
// unless it was released.
class OwnedFolder final {
public:
    explicit OwnedFolder(std::string path) : m_path(std::move(path)) {}
    ~OwnedFolder();
    OwnedFolder(const OwnedFolder&) = delete;
    OwnedFolder& operator=(const OwnedFolder&) = delete;

    const std::string& path() const { return m_path; }
    void release() { m_path.clear(); }

private:
    std::string m_path;
};

std::string parentFolderOf(const std::string& path);
std::string baseNameOf(const std::string& path);
// `name` cut to at most 64 bytes without splitting a UTF-8 sequence, so
// that hidden temporary names built from it stay well below NAME_MAX.
std::string shortenedFileName(const std::string& name);

bool pathExists(const std::string& path);

UniqueFd openForReading(const std::string& path);
// A new file with mode 0600 whose name starts with `.<base of target>.` in
// the target's folder, so a rename onto the target never crosses a file
// system. Its path goes to *tempPath.
UniqueFd createTempFileNextTo(const std::string& target, std::string* tempPath);
// A new private folder named `<prefix>XXXXXX` in `parent`.
std::string createTempFolder(const std::string& parent, const std::string& prefix);
void createPrivateFolder(const std::string& path);

void writeAll(int fd, const std::uint8_t* data, std::size_t size);
// For the core's test hooks and unit tests only: after `bytes` more bytes
// every writeAll fails with `errorNumber`, having written what still fitted,
// as on a full disk; a negative count ends the fault.
void setWriteFaultForTesting(std::int64_t bytes, int errorNumber);
// Reads up to `size` bytes; fewer only at the end of the file.
std::size_t readUpTo(int fd, std::uint8_t* data, std::size_t size);

void syncFile(int fd);
void syncFolder(const std::string& path);
// rename(2), then the folder entries made durable.
void renameDurably(const std::string& from, const std::string& to);
void renamePath(const std::string& from, const std::string& to);
// Swaps two existing paths in one step (renameat2 with RENAME_EXCHANGE):
// at every moment each name holds one of the two. False, with nothing
// changed, where the file system cannot swap.
bool exchangePaths(const std::string& first, const std::string& second);
// Removes a file or a whole folder; a missing path is fine. Never follows
// symbolic links.
void removeTree(const std::string& path) noexcept;
// Removes a file; false when it did not exist.
bool removeFile(const std::string& path);

} // namespace cfcore
