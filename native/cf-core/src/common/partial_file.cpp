/*
 * Creates an output file next to its target under the hidden name ".<target
 * base>.confera-partial-<pid>-<random>" and renames it onto the target on commit. Before that file
 * exists, a small synced record naming it is written into a record folder; the PartialFile removes
 * the record when it goes. A process that dies mid-write therefore leaves a record that
 * removeAbandonedPartialFiles can follow. Each construction also sweeps the target's folder for
 * partial names whose process is gone. Both sweeps delete only the user's own regular files, and
 * only when that pid no longer answers.
 */
#include "common/partial_file.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cfcore {

namespace {

constexpr std::string_view kMarker = ".confera-partial-";
constexpr std::size_t kRandomLength = 6;
// A record longer than this is ignored rather than read.
constexpr std::size_t kMaxRecordSize = 8192;
// The number of random names tried before giving up on name clashes.
constexpr int kCreateAttempts = 16;

bool isAlphanumeric(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// One to ten digits with no leading zero, so "0" and "0123" both fail.
bool isDigits(std::string_view text)
{
    if (text.empty() || text.size() > 10 || text.front() == '0')
        return false;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

// The result of from_chars is not checked; isDigits has vetted the text before every call.
long toPid(std::string_view digits)
{
    long pid = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), pid);
    return pid;
}

// sodium_init runs once; randombytes_uniform picks each of the six characters evenly from the 62
// in the alphabet.
std::string randomPart()
{
    static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static const bool ready = sodium_init() >= 0;
    (void)ready;
    std::string out;
    for (std::size_t i = 0; i < kRandomLength; ++i)
        out += kAlphabet[randombytes_uniform(sizeof kAlphabet - 1)];
    return out;
}

// A pid of this process is an export still running; a pid that does not
// answer belongs to a process that is gone.
bool isProcessGone(long pid)
{
    if (pid <= 0 || pid == static_cast<long>(::getpid()))
        return false;
    // Signal 0 probes the pid without signalling it. Only ESRCH counts as gone, so a process of
    // another user, which gives EPERM, counts as alive.
    return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

// Pid 4242 with random part "aB3xYz" gives "4242-aB3xYz".
std::string recordName(long pid, const std::string& random)
{
    return std::to_string(pid) + "-" + random;
}

// Accepts only digits, one dash, then exactly six letters or digits.
bool parseRecordName(std::string_view name, long* pid, std::string* random)
{
    const auto dash = name.find('-');
    if (dash == std::string_view::npos || !isDigits(name.substr(0, dash)))
        return false;
    const std::string_view rest = name.substr(dash + 1);
    if (rest.size() != kRandomLength)
        return false;
    for (char c : rest) {
        if (!isAlphanumeric(c))
            return false;
    }
    *pid = toPid(name.substr(0, dash));
    *random = std::string(rest);
    return true;
}

// Only the user's own regular files, never what a link points to.
void removeIfOwnFile(const std::string& path)
{
    struct stat st{};
    // lstat does not follow a link, and the owner must be the effective user.
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid())
        ::unlink(path.c_str());
}

// An unreadable folder is skipped. Each entry that parses as a partial name with a gone pid loses
// both its file and its matching record.
void removeStalePartialsIn(const std::string& folder, const std::string& recordFolder)
{
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error);
    if (error)
        return;
    for (const auto& entry : it) {
        const std::string name = entry.path().filename().string();
        long pid = 0;
        std::string random;
        if (!parsePartialFileName(name, &pid, &random) || !isProcessGone(pid))
            continue;
        removeIfOwnFile(folder + "/" + name);
        ::unlink((recordFolder + "/" + recordName(pid, random)).c_str());
    }
}

void writeRecord(const std::string& path, const std::string& content)
{
    // O_EXCL keeps an existing record from being overwritten. The sync puts the record on disk
    // before the partial file is created.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        throw FileError("cannot create " + path + ": " + std::strerror(errno), errno);
    UniqueFd record(fd);
    try {
        writeAll(record.get(), reinterpret_cast<const std::uint8_t*>(content.data()), content.size());
        syncFile(record.get());
        record.close();
    } catch (...) {
        ::unlink(path.c_str());
        // The half-written record is unlinked before the error goes on.
        throw;
    }
}

std::optional<std::string> readRecord(const std::string& path)
{
    // O_NOFOLLOW keeps a link from being read as a record.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return std::nullopt;
    UniqueFd record(fd);
    // One byte more than the limit is read, so an oversized record is seen and rejected. Any read
    // error also gives nullopt.
    std::vector<std::uint8_t> bytes(kMaxRecordSize + 1);
    try {
        bytes.resize(readUpTo(record.get(), bytes.data(), bytes.size()));
    } catch (const FileError&) {
        return std::nullopt;
    }
    if (bytes.size() > kMaxRecordSize)
        return std::nullopt;
    return std::string(bytes.begin(), bytes.end());
}

} // namespace

std::string partialFileRecordsOf(const std::string& dataRoot)
{
    return dataRoot + "/.exports-in-flight";
}

// Errors that mean the folder is read-only, forbidden or missing, rather than a failed write.
bool isFolderNotWritable(const FileError& error)
{
    switch (error.errorNumber()) {
    case EROFS:
    case EACCES:
    case EPERM:
    case ENOENT:
    case ENOTDIR:
        return true;
    default:
        return false;
    }
}

// Parses from the end so a target name holding the marker still works. For
// ".report.pdf.confera-partial-4242-aB3xYz" the tail is "aB3xYz", a dash comes before it, the last
// marker ends before "4242", and at least one name character must sit between the leading dot and
// the marker.
bool parsePartialFileName(std::string_view name, long* pid, std::string* random)
{
    // "." + at least one character of the target's name + marker + pid +
    // "-" + the random part.
    if (name.size() < 2 + kMarker.size() + 2 + kRandomLength || name.front() != '.')
        return false;
    const std::string_view tail = name.substr(name.size() - kRandomLength);
    for (char c : tail) {
        if (!isAlphanumeric(c))
            return false;
    }
    std::string_view rest = name.substr(0, name.size() - kRandomLength);
    if (rest.back() != '-')
        return false;
    rest.remove_suffix(1);
    const auto marker = rest.rfind(kMarker);
    if (marker == std::string_view::npos || marker < 2)
        return false;
    const std::string_view digits = rest.substr(marker + kMarker.size());
    if (!isDigits(digits))
        return false;
    *pid = toPid(digits);
    *random = std::string(tail);
    return true;
}

PartialFile::PartialFile(const std::string& target, const std::string& recordFolder)
    : m_target(target)
{
    const std::string folder = parentFolderOf(target);
    // Stale files from dead exports in the target's folder are swept before a new name is chosen.
    removeStalePartialsIn(folder, recordFolder);
    createPrivateFolder(recordFolder);
    const long pid = static_cast<long>(::getpid());
    // shortenedFileName caps the base name so the full hidden name stays within file-name limits.
    const std::string stem = folder + "/." + shortenedFileName(baseNameOf(target)) + std::string(kMarker)
                             + std::to_string(pid) + "-";
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
        const std::string random = randomPart();
        const std::string path = stem + random;
        const std::string record = recordFolder + "/" + recordName(pid, random);
        // The record comes first: a crash right after the file appears
        // still leaves a record of it.
        writeRecord(record, path);
        // O_EXCL makes a name clash fail with EEXIST; the record for that name is unlinked and a
        // new random part is tried.
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            m_path = path;
            m_record = record;
            m_fd = UniqueFd(fd);
            return;
        }
        const int err = errno;
        ::unlink(record.c_str());
        // Any error other than a clash throws at once.
        if (err != EEXIST)
            throw FileError("cannot create a file next to " + target + ": " + std::strerror(err), err);
    }
    throw FileError("cannot create a file next to " + target + ": no free name", EEXIST);
}

PartialFile::~PartialFile()
{
    // Before commit the partial file is deleted; after commit its old path is no longer used. The
    // record goes either way.
    if (!m_committed && !m_path.empty()) {
        m_fd = UniqueFd();
        ::unlink(m_path.c_str());
    }
    if (!m_record.empty())
        ::unlink(m_record.c_str());
}

// The data is synced, then the close reports late write errors, then the rename is made durable.
// m_committed is set only after all three succeed, so any throw leaves the partial file to the
// destructor.
void PartialFile::commit()
{
    syncFile(m_fd.get());
    m_fd.close();
    renameDurably(m_path, m_target);
    m_committed = true;
}

void removeAbandonedPartialFiles(const std::string& recordFolder) noexcept
{
    std::error_code error;
    std::filesystem::directory_iterator it(recordFolder, error);
    if (error)
        return;
    // Names are collected first, because the loop below unlinks records from the folder being
    // listed.
    std::vector<std::string> names;
    for (const auto& entry : it)
        names.push_back(entry.path().filename().string());
    for (const std::string& name : names) {
        long pid = 0;
        std::string random;
        if (!parseRecordName(name, &pid, &random) || !isProcessGone(pid))
            continue;
        const std::string record = recordFolder + "/" + name;
        if (const std::optional<std::string> path = readRecord(record)) {
            long filePid = 0;
            std::string fileRandom;
            // The path from the record is used only when it is absolute, has no NUL, and its base
            // name parses as a partial file with the same pid and random part as the record's own
            // name. Only the file this very record was written for can be removed.
            if (!path->empty() && path->front() == '/' && path->find('\0') == std::string::npos
                && parsePartialFileName(baseNameOf(*path), &filePid, &fileRandom) && filePid == pid
                && fileRandom == random)
                removeIfOwnFile(*path);
        }
        ::unlink(record.c_str());
    }
}

} // namespace cfcore
