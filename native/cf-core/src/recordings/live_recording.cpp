#include "recordings/live_recording.h"

#include <bit>
#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <map>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/database.h"
#include "recordings/recording_store.h"

namespace cfcore {

namespace {

constexpr std::string_view kHiddenInfix = ".wav.";
constexpr std::size_t kHiddenSuffixSize = 6;
// How often a stopped recording tries to go on: two seconds of samples.
constexpr std::uint64_t kGoOnTrySamples = 2 * 16'000;

std::string hiddenPrefixOf(const std::string& meetingId)
{
    return "." + meetingId + std::string(kHiddenInfix);
}

// The meeting a name of the recordings folder is a hidden file of.
std::optional<std::string> meetingOfHiddenName(const std::string& name)
{
    if (name.size() <= 1 + kHiddenInfix.size() + kHiddenSuffixSize || name.front() != '.')
        return std::nullopt;
    const std::string stem = name.substr(1, name.size() - 1 - kHiddenSuffixSize);
    if (!stem.ends_with(kHiddenInfix))
        return std::nullopt;
    std::string meetingId = stem.substr(0, stem.size() - kHiddenInfix.size());
    if (!isValidMeetingId(meetingId))
        return std::nullopt;
    return meetingId;
}

// The hidden files of the recordings folder: meeting id, path.
std::multimap<std::string, std::string> hiddenFiles(const std::string& accountFolder)
{
    std::multimap<std::string, std::string> files;
    std::error_code error;
    std::filesystem::directory_iterator it(recordingsFolderOf(accountFolder), error);
    if (error)
        return files;
    for (const auto& entry : it) {
        if (std::optional<std::string> meetingId = meetingOfHiddenName(entry.path().filename().string()))
            files.emplace(std::move(*meetingId), entry.path().string());
    }
    return files;
}

std::vector<std::string> hiddenFilesOf(const std::string& accountFolder, const std::string& meetingId)
{
    std::vector<std::string> paths;
    const auto files = hiddenFiles(accountFolder);
    for (auto [it, end] = files.equal_range(meetingId); it != end; ++it)
        paths.push_back(it->second);
    return paths;
}

// Named with the whole meeting id, however long, so a later run finds it.
UniqueFd createHiddenFile(const std::string& accountFolder, const std::string& meetingId, std::string* path)
{
    const std::string pattern = recordingsFolderOf(accountFolder) + "/" + hiddenPrefixOf(meetingId) + "XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);  // mode 0600
    if (fd < 0)
        throw FileError(std::string("cannot create a recording: ") + std::strerror(errno), errno);
    *path = name.data();
    return UniqueFd(fd);
}

// The regular file at `path` for reading and writing; invalid when there is none.
UniqueFd openRegularFile(const std::string& path)
{
    UniqueFd file(::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    struct stat st{};
    if (!file.valid() || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return UniqueFd();
    return file;
}

// The sample bytes of the sealed recording at `path`; nullopt when it is
// not sealed.
std::optional<std::uint64_t> sealedSampleBytesOf(const std::string& path)
{
    const UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    const std::optional<std::uint64_t> plainSize = file.valid() ? plainSizeOfRecording(file.get()) : std::nullopt;
    if (!plainSize || *plainSize < sampleWavHeader(0).size())
        return std::nullopt;
    return *plainSize - sampleWavHeader(0).size();
}

struct Leftover {
    std::string path;
    GrowingRecordingFile file;
};

// Of the hidden files, the recording with the most audio, opened to go on
// with. Those that are no recording in progress (a killed copy, or a
// recording sealed with a key that lived only in the memory of an earlier
// version) cannot be read and are removed.
std::optional<Leftover> takeLeftover(const std::vector<std::string>& paths, const StorageKey& key)
{
    std::optional<Leftover> best;
    for (const std::string& path : paths) {
        UniqueFd fd = openRegularFile(path);
        if (!fd.valid())
            continue;
        std::optional<GrowingRecordingFile> file = GrowingRecordingFile::reopen(std::move(fd), key);
        if (!file) {
            ::unlink(path.c_str());
            continue;
        }
        if (!best || file->sampleBytes() > best->file.sampleBytes())
            best.emplace(Leftover{path, std::move(*file)});
    }
    return best;
}

// A recording of the meeting made live before (a meeting that was left
// unfinished after its audio was sealed) is moved back to a hidden file to
// go on with, so nothing recorded earlier is replaced.
std::optional<Leftover> takeEarlierRecording(const std::string& accountFolder, const std::string& meetingId,
                                             const std::string& target, const StorageKey& key)
{
    {
        const UniqueFd existing = openRegularFile(target);
        std::uint8_t prefix[5] = {};
        if (!existing.valid() || ::pread(existing.get(), prefix, sizeof prefix, 0) != sizeof prefix
            || std::memcmp(prefix, "CFRA\x02", sizeof prefix) != 0)
            return std::nullopt;
    }
    std::string path;
    createHiddenFile(accountFolder, meetingId, &path);
    try {
        renameDurably(target, path);
    } catch (const FileError&) {
        ::unlink(path.c_str());
        throw;
    }
    return takeLeftover({path}, key);
}

} // namespace

LiveRecording::LiveRecording(const std::string& accountFolder, const std::string& meetingId)
    : m_target(recordingPathOf(accountFolder, meetingId))
{
    createPrivateFolders(recordingsFolderOf(accountFolder));
    m_key = recordingsKeyOf(accountFolder);
    const StorageKey& key = m_key;
    std::optional<Leftover> earlier = takeLeftover(hiddenFilesOf(accountFolder, meetingId), key);
    if (!earlier)
        earlier = takeEarlierRecording(accountFolder, meetingId, m_target, key);
    if (earlier) {
        m_path = std::move(earlier->path);
        m_file.emplace(std::move(earlier->file));
        m_heardSamples = sampleCount();
        return;
    }
    UniqueFd fd = createHiddenFile(accountFolder, meetingId, &m_path);
    try {
        m_file.emplace(GrowingRecordingFile::create(std::move(fd), key));
    } catch (...) {
        // Nothing was recorded into it.
        ::unlink(m_path.c_str());
        throw;
    }
}

std::uint64_t LiveRecording::sampleCount() const
{
    if (m_pausedSampleBytes)
        return *m_pausedSampleBytes / 2;
    return m_file ? m_file->sampleBytes() / 2 : 0;
}

void LiveRecording::pause()
{
    if (m_finished || m_stopped || m_pausedSampleBytes)
        return;
    const std::uint64_t recorded = m_file->sampleBytes();
    std::exception_ptr failure;
    try {
        m_file->seal();
    } catch (...) {
        failure = std::current_exception();
    }
    const std::optional<std::uint64_t> kept = sealedSampleBytesOf(m_path);
    if (kept)
        m_pausedSampleBytes = *kept;
    if (failure) {
        m_stopped = true;
        m_reopenToGoOn = true;
        std::rethrow_exception(failure);
    }
    // Where the disk had no room for the record being filled, sealing gave
    // it up: the recording stops there, as on a failed append, and goes on
    // after silence in its place once there is room again.
    if (!kept || *kept < recorded) {
        m_stopped = true;
        m_reopenToGoOn = true;
        throw FileError("cannot seal the recording: no space left", ENOSPC);
    }
}

void LiveRecording::reopenAfterPause()
{
    m_file.reset();
    UniqueFd fd = openRegularFile(m_path);
    std::optional<GrowingRecordingFile> file =
        fd.valid() ? GrowingRecordingFile::reopen(std::move(fd), m_key) : std::nullopt;
    if (!file)
        throw FileError("cannot go on with the recording", EIO);
    m_file.emplace(std::move(*file));
    m_pausedSampleBytes.reset();
}

namespace {

// The samples as the file keeps them, 16-bit little-endian: on such a host
// their own bytes, taken in one piece; elsewhere swapped into `buffer`.
std::span<const std::uint8_t> littleEndianBytes(std::span<const std::int16_t> samples,
                                                std::vector<std::uint8_t>& buffer)
{
    buffer.clear();
    if constexpr (std::endian::native == std::endian::little)
        return {reinterpret_cast<const std::uint8_t*>(samples.data()), samples.size_bytes()};
    buffer.resize(samples.size_bytes());
    std::uint8_t* out = buffer.data();
    for (const std::int16_t sample : samples) {
        const auto value = static_cast<std::uint16_t>(sample);
        *out++ = static_cast<std::uint8_t>(value & 0xFF);
        *out++ = static_cast<std::uint8_t>(value >> 8);
    }
    return buffer;
}

} // namespace

void LiveRecording::append(std::span<const std::int16_t> samples)
{
    if (m_finished || m_stopped)
        return;
    if (m_pausedSampleBytes) {
        try {
            reopenAfterPause();
        } catch (...) {
            m_stopped = true;
            throw;
        }
    }
    const std::span<const std::uint8_t> bytes = littleEndianBytes(samples, m_bytes);
    try {
        m_file->append(bytes.data(), bytes.size());
    } catch (...) {
        m_stopped = true;
        sodium_memzero(m_bytes.data(), m_bytes.size());
        throw;
    }
    sodium_memzero(m_bytes.data(), m_bytes.size());
}

bool LiveRecording::record(std::span<const std::int16_t> samples)
{
    if (m_finished)
        return false;
    m_heardSamples += samples.size();
    if (m_stopped)
        return tryToGoOn(samples);
    try {
        append(samples);
    } catch (...) {
        // A reopen after the pause that failed left no file to go on with.
        m_reopenToGoOn = m_reopenToGoOn || !m_file;
        throw;
    }
    return false;
}

bool LiveRecording::tryToGoOn(std::span<const std::int16_t> samples)
{
    m_missedSinceTry += samples.size();
    if (m_missedSinceTry < kGoOnTrySamples)
        return false;
    m_missedSinceTry = 0;
    try {
        if (m_reopenToGoOn) {
            reopenAfterPause();
            m_reopenToGoOn = false;
        }
        m_stopped = false;
        const std::uint64_t before = m_heardSamples - samples.size();
        const std::uint64_t recorded = sampleCount();
        if (recorded < before)
            append(std::vector<std::int16_t>(before - recorded, 0));
        append(samples);
    } catch (const std::exception&) {
        // Still no room: what it missed meanwhile becomes silence later.
        m_stopped = true;
        m_reopenToGoOn = m_reopenToGoOn || !m_file;
        return false;
    }
    return true;
}

void LiveRecording::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    if (!m_pausedSampleBytes) {
        m_file->seal();
    } else if (!sealedSampleBytesOf(m_path)) {
        // Taking it up again after the pause failed half way.
        reopenAfterPause();
        m_file->seal();
    }
    renameDurably(m_path, m_target);
}

bool LiveRecording::finishLeftover(const std::string& accountFolder, const std::string& meetingId)
{
    const std::string target = recordingPathOf(accountFolder, meetingId);
    const std::vector<std::string> paths = hiddenFilesOf(accountFolder, meetingId);
    if (paths.empty())
        return false;
    std::optional<Leftover> left = takeLeftover(paths, recordingsKeyOf(accountFolder));
    if (!left)
        return false;
    if (left->file.sampleBytes() == 0) {
        ::unlink(left->path.c_str());
        return false;
    }
    // A recording the meeting has is never replaced by a guess; the
    // leftover then goes with the meeting.
    if (pathExists(target))
        return false;
    left->file.seal();
    renameDurably(left->path, target);
    return true;
}

void LiveRecording::removeLeftovers(const std::string& accountFolder, const std::string& meetingId) noexcept
{
    for (const std::string& path : hiddenFilesOf(accountFolder, meetingId))
        removeTree(path);
}

std::set<std::string> LiveRecording::meetingsWithLeftovers(const std::string& accountFolder)
{
    std::set<std::string> meetings;
    for (const auto& [meetingId, path] : hiddenFiles(accountFolder))
        meetings.insert(meetingId);
    return meetings;
}

} // namespace cfcore
