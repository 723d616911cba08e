#include "recordings/recording_cipher.h"

#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/database.h"
#include "common/file_ops.h"
#include "recordings/recording_store.h"

namespace cfcore {

namespace {

constexpr std::size_t kChunkSize = 64 * 1024;
constexpr std::size_t kPrefixSize = 16;
constexpr std::uint8_t kVersion = 1;
constexpr std::size_t kStreamHeaderSize = crypto_secretstream_xchacha20poly1305_HEADERBYTES;
constexpr std::size_t kSealSize = crypto_secretstream_xchacha20poly1305_ABYTES;

[[noreturn]] void throwDamaged()
{
    throw RecordingError("INTERNAL_ERROR", "录音文件已损坏，无法解密");
}

std::vector<std::uint8_t> prefixFor(std::uint64_t plainSize)
{
    std::vector<std::uint8_t> prefix{'C', 'F', 'R', 'A', kVersion, 0, 0, 0};
    for (int i = 0; i < 8; ++i)
        prefix.push_back(static_cast<std::uint8_t>(plainSize >> (8 * i)));
    return prefix;
}

std::optional<std::uint64_t> sizeFromPrefix(const std::uint8_t* prefix)
{
    if (std::memcmp(prefix, "CFRA", 4) != 0 || prefix[4] != kVersion || prefix[5] || prefix[6] || prefix[7])
        return std::nullopt;
    std::uint64_t size = 0;
    for (int i = 7; i >= 0; --i)
        size = (size << 8) | prefix[8 + i];
    return size;
}

void encryptStream(int in, std::uint64_t plainSize, int out, const StorageKey& key)
{
    RecordingWriter writer(out, key, plainSize);
    std::vector<std::uint8_t> buffer(kChunkSize);
    std::uint64_t done = 0;
    while (done < plainSize) {
        const std::size_t got = readUpTo(in, buffer.data(), buffer.size());
        if (got == 0)
            throw RecordingError("INTERNAL_ERROR", "录音文件在加密过程中发生了变化");
        writer.write(buffer.data(), got);
        done += got;
    }
    writer.finish();
}

void setModified(int fd, std::int64_t ms)
{
    if (ms < 0)
        return;
    const struct timespec times[2] = {{ms / 1000, (ms % 1000) * 1'000'000}, {ms / 1000, (ms % 1000) * 1'000'000}};
    ::futimens(fd, times);
}

void encryptPlainRecording(const std::string& path, const StorageKey& key)
{
    UniqueFd in = openForReading(path);
    struct stat st{};
    if (::fstat(in.get(), &st) != 0)
        throw FileError("cannot read " + path, errno);
    std::string tempPath;
    UniqueFd out = createTempFileNextTo(path, &tempPath);
    try {
        encryptStream(in.get(), static_cast<std::uint64_t>(st.st_size), out.get(), key);
        reportEncryptionStep("recording-written");
        ::futimens(out.get(), std::array<struct timespec, 2>{st.st_atim, st.st_mtim}.data());
        syncFile(out.get());
        out.close();
        renameDurably(tempPath, path);
    } catch (...) {
        ::unlink(tempPath.c_str());
        throw;
    }
}

} // namespace

StorageKey recordingsKeyOf(const std::string& accountFolder)
{
    return recordingsKey(parentFolderOf(accountFolder), baseNameOf(accountFolder));
}

RecordingWriter::RecordingWriter(int fd, const StorageKey& key, std::uint64_t plainSize)
    : m_fd(fd)
    , m_header(prefixFor(plainSize))
    , m_plainSize(plainSize)
{
    std::uint8_t streamHeader[kStreamHeaderSize];
    crypto_secretstream_xchacha20poly1305_init_push(&m_state, streamHeader, key.data());
    writeAll(m_fd, m_header.data(), m_header.size());
    writeAll(m_fd, streamHeader, sizeof streamHeader);
    m_buffer.reserve(kChunkSize);
}

void RecordingWriter::write(const std::uint8_t* data, std::size_t size)
{
    while (size > 0) {
        if (m_buffer.size() == kChunkSize)
            seal(false);
        const std::size_t take = std::min(size, kChunkSize - m_buffer.size());
        m_buffer.insert(m_buffer.end(), data, data + take);
        data += take;
        size -= take;
    }
}

void RecordingWriter::finish()
{
    if (m_sealed + m_buffer.size() != m_plainSize)
        throw RecordingError("INTERNAL_ERROR", "录音数据的长度不符");
    seal(true);
}

void RecordingWriter::seal(bool last)
{
    if (!last && m_sealed + m_buffer.size() >= m_plainSize)
        throw RecordingError("INTERNAL_ERROR", "录音数据的长度不符");
    std::vector<std::uint8_t> sealed(m_buffer.size() + kSealSize);
    crypto_secretstream_xchacha20poly1305_push(&m_state, sealed.data(), nullptr, m_buffer.data(), m_buffer.size(),
                                               m_header.data(), m_header.size(),
                                               last ? crypto_secretstream_xchacha20poly1305_TAG_FINAL : 0);
    writeAll(m_fd, sealed.data(), sealed.size());
    m_sealed += m_buffer.size();
    sodium_memzero(m_buffer.data(), m_buffer.size());
    m_buffer.clear();
}

std::optional<std::uint64_t> plainSizeOfRecording(int fd)
{
    std::uint8_t prefix[kPrefixSize];
    if (::pread(fd, prefix, sizeof prefix, 0) != static_cast<ssize_t>(sizeof prefix))
        return std::nullopt;
    return sizeFromPrefix(prefix);
}

bool isPlainRecordingFile(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    char riff[4] = {};
    const bool plain = ::read(fd, riff, 4) == 4 && std::memcmp(riff, "RIFF", 4) == 0;
    ::close(fd);
    return plain;
}

void readRecording(int fd, const StorageKey& key, const std::function<void(const std::uint8_t*, std::size_t)>& sink)
{
    std::uint8_t prefix[kPrefixSize];
    std::uint8_t streamHeader[kStreamHeaderSize];
    if (readUpTo(fd, prefix, sizeof prefix) != sizeof prefix
        || readUpTo(fd, streamHeader, sizeof streamHeader) != sizeof streamHeader)
        throwDamaged();
    const std::optional<std::uint64_t> plainSize = sizeFromPrefix(prefix);
    crypto_secretstream_xchacha20poly1305_state state;
    if (!plainSize || crypto_secretstream_xchacha20poly1305_init_pull(&state, streamHeader, key.data()) != 0)
        throwDamaged();
    std::vector<std::uint8_t> sealed(kChunkSize + kSealSize);
    std::vector<std::uint8_t> plain(kChunkSize);
    std::uint64_t done = 0;
    bool final = false;
    while (!final) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kChunkSize, *plainSize - done));
        if (readUpTo(fd, sealed.data(), want + kSealSize) != want + kSealSize)
            throwDamaged();
        unsigned long long got = 0;
        unsigned char tag = 0;
        if (crypto_secretstream_xchacha20poly1305_pull(&state, plain.data(), &got, &tag, sealed.data(),
                                                       want + kSealSize, prefix, sizeof prefix)
            != 0)
            throwDamaged();
        done += got;
        final = tag == crypto_secretstream_xchacha20poly1305_TAG_FINAL;
        if (final != (done == *plainSize))
            throwDamaged();
        sink(plain.data(), static_cast<std::size_t>(got));
    }
    std::uint8_t extra;
    if (readUpTo(fd, &extra, 1) != 0)
        throwDamaged();
    sodium_memzero(plain.data(), plain.size());
}

void writeRecordingFile(const std::string& path, const StorageKey& key, const std::vector<std::uint8_t>& plain,
                        std::int64_t modifiedMs)
{
    std::string tempPath;
    UniqueFd out = createTempFileNextTo(path, &tempPath);
    try {
        RecordingWriter writer(out.get(), key, plain.size());
        writer.write(plain.data(), plain.size());
        writer.finish();
        setModified(out.get(), modifiedMs);
        syncFile(out.get());
        out.close();
        renameDurably(tempPath, path);
    } catch (...) {
        ::unlink(tempPath.c_str());
        throw;
    }
}

void encryptPlainRecordings(const std::string& accountFolder)
{
    std::error_code error;
    std::filesystem::directory_iterator it(recordingsFolderOf(accountFolder), error);
    if (error)
        return;
    std::optional<StorageKey> key;
    for (const auto& entry : it) {
        const std::string path = entry.path().string();
        if (!entry.is_regular_file() || !path.ends_with(".wav") || !isPlainRecordingFile(path))
            continue;
        if (!key)
            key = recordingsKeyOf(accountFolder);
        try {
            encryptPlainRecording(path, *key);
        } catch (const std::exception& e) {
            throw DatabaseError("无法加密录音文件 " + path + "：" + e.what());
        }
    }
}

} // namespace cfcore
