/*
 * Stores recordings encrypted under the account's recordings key in two layouts that share a
 * 16-byte prefix: a four-byte tag, a version byte, three zero bytes and the plain size as 8
 * little-endian bytes. Version 1, written by RecordingWriter when the size is known in advance, is
 * one secretstream over the whole WAV in 64 KiB chunks. Version 2, written by
 * GrowingRecordingFile, adds a random file id and then separately sealed records that are bound to
 * that id, their index and, on the last one, the total, so records cannot be reordered, cut off or
 * moved between files. Its size stays 0 until seal writes it. Readers pick the layout with
 * readAnyRecording, give the decrypted WAV to a sink, and stop at the first record that does not
 * open. The readable helpers turn a read that was cut short into a shorter WAV that is still
 * valid.
 */
#include "recordings/recording_cipher.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cfcore/generated/user_texts.h"
#include "common/core_error.h"
#include "common/database.h"
#include "common/file_ops.h"
#include "recordings/recording_store.h"

namespace cfcore {

namespace {

// Plain bytes per version 1 chunk; each sealed chunk adds kSealSize bytes, and the stream header
// sits between the prefix and the first chunk.
constexpr std::size_t kChunkSize = 64 * 1024;
constexpr std::size_t kPrefixSize = 16;
constexpr std::uint8_t kVersion = 1;
constexpr std::size_t kStreamHeaderSize = crypto_secretstream_xchacha20poly1305_HEADERBYTES;
constexpr std::size_t kSealSize = crypto_secretstream_xchacha20poly1305_ABYTES;

// A growing file starts with the prefix and the 16-byte file id, 32 bytes in all, and its records
// follow from there.
constexpr std::uint8_t kGrowingVersion = 2;
constexpr std::size_t kFileIdSize = 16;
constexpr std::size_t kGrowingHeaderSize = kPrefixSize + kFileIdSize;
constexpr std::size_t kRecordSamples = GrowingRecordingFile::kRecordSamples;
constexpr std::size_t kNonceSize = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr std::size_t kRecordOverhead = kNonceSize + crypto_aead_xchacha20poly1305_ietf_ABYTES;
// A full record is kRecordSamples plain bytes after a random nonce, with the authentication tag
// after them; a shorter last record keeps the same overhead.
constexpr std::size_t kFullRecordSize = kRecordSamples + kRecordOverhead;
constexpr std::size_t kWavHeaderSize = 44;
constexpr std::uint32_t kSampleRate = 16'000;
// The WAV header counts in 32 bits.
constexpr std::uint64_t kMaxSampleBytes = 0xFFFF'FFFFull - 36;

using FileId = std::array<std::uint8_t, kFileIdSize>;

[[noreturn]] void throwDamaged()
{
    throw CoreError(CoreErrorCode::internalError, user_texts::recordingUndecryptable);
}

void appendLittleEndian(std::vector<std::uint8_t>& out, std::uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<std::uint8_t>((value >> (8 * i)) & 0xFF));
}

std::vector<std::uint8_t> prefixFor(std::uint64_t plainSize, std::uint8_t version = kVersion)
{
    std::vector<std::uint8_t> prefix{'C', 'F', 'R', 'A', version, 0, 0, 0};
    appendLittleEndian(prefix, plainSize, 8);
    return prefix;
}

// The version and the size of a recording's first 16 bytes.
std::optional<std::pair<std::uint8_t, std::uint64_t>> readPrefix(const std::uint8_t* prefix)
{
    // Unknown versions and nonzero padding bytes are rejected; the size is then built from bytes 8
    // to 15, the highest byte first.
    if (std::memcmp(prefix, "CFRA", 4) != 0 || (prefix[4] != kVersion && prefix[4] != kGrowingVersion) || prefix[5]
        || prefix[6] || prefix[7])
        return std::nullopt;
    std::uint64_t size = 0;
    for (int i = 7; i >= 0; --i)
        size = (size << 8) | prefix[8 + i];
    return std::pair{prefix[4], size};
}

// A sealed recording of version 2 holds a WAV header and at most what the
// header can count; its size is 0 until then.
bool isSealedGrowingSize(std::uint64_t plainSize)
{
    // Zero, which a growing file has until it is sealed, fails this test. So sizeFromPrefix and
    // plainSizeOfRecording give nullopt for a file still being written or reopened.
    return plainSize >= kWavHeaderSize && plainSize - kWavHeaderSize <= kMaxSampleBytes;
}

std::optional<std::uint64_t> sizeFromPrefix(const std::uint8_t* prefix)
{
    const auto read = readPrefix(prefix);
    if (!read || (read->first == kGrowingVersion && !isSealedGrowingSize(read->second)))
        return std::nullopt;
    return read->second;
}

// What every record of a version 2 file is sealed with.
std::vector<std::uint8_t> recordData(const FileId& fileId, std::uint64_t index, bool last, std::uint64_t total)
{
    // Only the first 8 prefix bytes (tag, version, padding) are kept; the size is dropped, so it
    // can change at seal without making records stale. The data is 8 + 16 + 8 + 1 + 8 = 41 bytes.
    // Records that are not last carry a total of 0, so only the last record depends on the length.
    std::vector<std::uint8_t> data = prefixFor(0, kGrowingVersion);
    data.resize(8);
    data.insert(data.end(), fileId.begin(), fileId.end());
    appendLittleEndian(data, index, 8);
    data.push_back(last ? 1 : 0);
    appendLittleEndian(data, last ? total : 0, 8);
    return data;
}

// Each record gets a fresh random nonce in its first bytes, with the ciphertext and tag after it.
// A plain size of 0 is allowed and gives a record of overhead alone.
std::vector<std::uint8_t> sealRecord(const StorageKey& key, const FileId& fileId, std::uint64_t index, bool last,
                                     std::uint64_t total, const std::uint8_t* plain, std::size_t size)
{
    const std::vector<std::uint8_t> data = recordData(fileId, index, last, total);
    std::vector<std::uint8_t> record(size + kRecordOverhead);
    randombytes_buf(record.data(), kNonceSize);
    crypto_aead_xchacha20poly1305_ietf_encrypt(record.data() + kNonceSize, nullptr, plain, size, data.data(),
                                               data.size(), nullptr, record.data(), key.data());
    return record;
}

// Opens `size` bytes of record into `plain` (room for size - overhead).
bool openRecord(const StorageKey& key, const FileId& fileId, std::uint64_t index, bool last, std::uint64_t total,
                const std::uint8_t* record, std::size_t size, std::uint8_t* plain)
{
    if (size < kRecordOverhead)
        return false;
    const std::vector<std::uint8_t> data = recordData(fileId, index, last, total);
    return crypto_aead_xchacha20poly1305_ietf_decrypt(plain, nullptr, nullptr, record + kNonceSize,
                                                      size - kNonceSize, data.data(), data.size(), record,
                                                      key.data())
        == 0;
}

// Loops over short reads and EINTR and stops early only at end of file, so callers compare the
// count returned with the count they wanted.
std::size_t readAt(int fd, std::uint8_t* data, std::size_t size, std::uint64_t offset)
{
    std::size_t total = 0;
    while (total < size) {
        const ssize_t got = ::pread(fd, data + total, size - total, static_cast<off_t>(offset + total));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw FileError(std::string("read failed: ") + std::strerror(errno), errno);
        }
        if (got == 0)
            break;
        total += static_cast<std::size_t>(got);
    }
    return total;
}

// Overwrites bytes the file already has, which takes no room on the disk.
void overwriteAt(int fd, const std::uint8_t* data, std::size_t size, std::uint64_t offset)
{
    // Repeats partial writes from where they stopped; EINTR retries the same write.
    while (size > 0) {
        const ssize_t written = ::pwrite(fd, data, size, static_cast<off_t>(offset));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            throw FileError(std::string("write failed: ") + std::strerror(errno), errno);
        }
        data += written;
        size -= static_cast<std::size_t>(written);
        offset += static_cast<std::uint64_t>(written);
    }
}

// Example: index 2 lies at 32 + 2 * kFullRecordSize.
std::uint64_t recordOffset(std::uint64_t index)
{
    return kGrowingHeaderSize + index * kFullRecordSize;
}

// How far a recording could be read: the plain bytes given to the sink,
// whether they are all it announced, and whether bytes follow its end.
struct ReadOutcome {
    std::uint64_t given = 0;
    bool complete = false;
    bool trailing = false;
};

// Clears the plain samples of a read, however it ends.
struct WipedBuffer {
    explicit WipedBuffer(std::size_t size) : bytes(size) {}
    ~WipedBuffer() { sodium_memzero(bytes.data(), bytes.size()); }
    WipedBuffer(const WipedBuffer&) = delete;
    WipedBuffer& operator=(const WipedBuffer&) = delete;
    std::vector<std::uint8_t> bytes;
};

// Reads one byte past the expected end; any byte there counts as trailing data, which
// readRecording treats as damage.
bool followsEnd(int fd)
{
    std::uint8_t extra;
    return readUpTo(fd, &extra, 1) != 0;
}

// The WAV of a sealed version 2 file, after its 16-byte prefix, up to the
// first record that does not open.
ReadOutcome readGrowingRecording(int fd, const StorageKey& key, std::uint64_t plainSize,
                                 const std::function<void(const std::uint8_t*, std::size_t)>& sink)
{
    ReadOutcome outcome;
    FileId fileId{};
    if (!isSealedGrowingSize(plainSize) || readUpTo(fd, fileId.data(), fileId.size()) != fileId.size())
        return outcome;
    const std::uint64_t samples = plainSize - kWavHeaderSize;
    // An empty recording still has one record, the empty last one that seal writes. Example:
    // kRecordSamples + 1 sample bytes need 2 records, and the last one holds 1 byte.
    const std::uint64_t records = samples == 0 ? 1 : (samples + kRecordSamples - 1) / kRecordSamples;
    // The cast keeps every bit, because isSealedGrowingSize limits the samples to kMaxSampleBytes.
    // The header is not stored in the file; it is built here, and given counts it.
    const std::vector<std::uint8_t> header = sampleWavHeader(static_cast<std::uint32_t>(samples));
    sink(header.data(), header.size());
    outcome.given = header.size();
    std::vector<std::uint8_t> record(kFullRecordSize);
    WipedBuffer plain(kRecordSamples);
    for (std::uint64_t index = 0; index < records; ++index) {
        const bool last = index + 1 == records;
        // Only the final index is opened as last with the full total, so a file cut after a whole
        // record, or one with extra records, fails on the record whose role changed.
        const std::size_t size = last ? static_cast<std::size_t>(samples - index * kRecordSamples) : kRecordSamples;
        if (readUpTo(fd, record.data(), size + kRecordOverhead) != size + kRecordOverhead
            || !openRecord(key, fileId, index, last, samples, record.data(), size + kRecordOverhead,
                           plain.bytes.data()))
            return outcome;
        sink(plain.bytes.data(), size);
        outcome.given += size;
    }
    outcome.complete = true;
    outcome.trailing = followsEnd(fd);
    return outcome;
}

// The WAV of a version 1 file, after its 16-byte prefix, up to the first
// chunk that does not open.
ReadOutcome readStreamRecording(int fd, const StorageKey& key, const std::uint8_t* prefix,
                                const std::function<void(const std::uint8_t*, std::size_t)>& sink)
{
    ReadOutcome outcome;
    std::uint8_t streamHeader[kStreamHeaderSize];
    // The stream header follows the prefix. The prefix is also the additional data of every chunk,
    // so a changed size field makes the first pull fail.
    if (readUpTo(fd, streamHeader, sizeof streamHeader) != sizeof streamHeader)
        return outcome;
    const std::optional<std::uint64_t> plainSize = sizeFromPrefix(prefix);
    crypto_secretstream_xchacha20poly1305_state state;
    if (!plainSize || crypto_secretstream_xchacha20poly1305_init_pull(&state, streamHeader, key.data()) != 0)
        return outcome;
    std::vector<std::uint8_t> sealed(kChunkSize + kSealSize);
    WipedBuffer plain(kChunkSize);
    bool final = false;
    while (!final) {
        // The pull yields at most want bytes, so given never passes the announced size.
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kChunkSize, *plainSize - outcome.given));
        if (readUpTo(fd, sealed.data(), want + kSealSize) != want + kSealSize)
            return outcome;
        unsigned long long got = 0;
        unsigned char tag = 0;
        if (crypto_secretstream_xchacha20poly1305_pull(&state, plain.bytes.data(), &got, &tag, sealed.data(),
                                                       want + kSealSize, prefix, kPrefixSize)
            != 0)
            return outcome;
        // An opened chunk is authentic, even where it disagrees with the
        // announced size.
        sink(plain.bytes.data(), static_cast<std::size_t>(got));
        outcome.given += got;
        final = tag == crypto_secretstream_xchacha20poly1305_TAG_FINAL;
        // The final tag must arrive exactly when the announced size is reached; a disagreement
        // either way leaves the read incomplete.
        if (final != (outcome.given == *plainSize))
            return outcome;
    }
    outcome.complete = true;
    outcome.trailing = followsEnd(fd);
    return outcome;
}

ReadOutcome readAnyRecording(int fd, const StorageKey& key,
                             const std::function<void(const std::uint8_t*, std::size_t)>& sink)
{
    std::uint8_t prefix[kPrefixSize];
    if (readUpTo(fd, prefix, sizeof prefix) != sizeof prefix)
        return {};
    // Everything that is not version 2, including a bad prefix, goes to the stream reader, whose
    // sizeFromPrefix check rejects it.
    if (const auto read = readPrefix(prefix); read && read->first == kGrowingVersion)
        return readGrowingRecording(fd, key, read->second, sink);
    return readStreamRecording(fd, key, prefix, sink);
}

std::uint32_t readLittleEndian32(const std::uint8_t* bytes)
{
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8
        | static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

void putLittleEndian32(std::uint8_t* bytes, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<std::uint8_t>((value >> (8 * i)) & 0xFF);
}

// A WAV of the plain PCM layout every recording of this core has: its
// format right after the RIFF header, its samples right after that.
bool isPlainPcmHeader(const std::vector<std::uint8_t>& header)
{
    // Checks the RIFF tag at 0, the WAVE and fmt tags at 8, a 16-byte format chunk at 16 and the
    // data tag at 36, which are the offsets sampleWavHeader writes.
    return header.size() == kWavHeaderSize && std::memcmp(header.data(), "RIFF", 4) == 0
        && std::memcmp(header.data() + 8, "WAVEfmt ", 8) == 0 && readLittleEndian32(header.data() + 16) == 16
        && std::memcmp(header.data() + 36, "data", 4) == 0;
}

// The size of the plain WAV that `storedBytes` of a recording body can hold,
// in units of `unit` plain bytes sealed with `overhead` bytes each.
std::uint64_t plainBytesStored(std::uint64_t storedBytes, std::size_t unit, std::size_t overhead)
{
    // Example: storedBytes = 2 * (unit + overhead) + overhead + 10 gives 2 * unit + 10; a
    // remainder no larger than the overhead holds no plain byte.
    const std::uint64_t whole = storedBytes / (unit + overhead);
    const std::uint64_t rest = storedBytes % (unit + overhead);
    return whole * unit + (rest > overhead ? rest - overhead : 0);
}

void encryptStream(int in, std::uint64_t plainSize, int out, const StorageKey& key)
{
    // The size is taken before copying. A file that shrinks meanwhile fails here on an early end,
    // and one that grows fails on the writer's length checks.
    RecordingWriter writer(out, key, plainSize);
    std::vector<std::uint8_t> buffer(kChunkSize);
    std::uint64_t done = 0;
    while (done < plainSize) {
        const std::size_t got = readUpTo(in, buffer.data(), buffer.size());
        if (got == 0)
            throw CoreError(CoreErrorCode::internalError, "录音文件在加密过程中发生了变化");
        writer.write(buffer.data(), got);
        done += got;
    }
    writer.finish();
}

void setModified(int fd, std::int64_t ms)
{
    if (ms < 0)
        return;
    // The milliseconds become seconds and nanoseconds, used for both the access and modification
    // times; a negative value leaves the times as they are.
    const struct timespec times[2] = {{ms / 1000, (ms % 1000) * 1'000'000}, {ms / 1000, (ms % 1000) * 1'000'000}};
    ::futimens(fd, times);
}

// Encrypts into a temporary file next to the plain one, copies the original times, syncs it and
// renames it over the plain file. On any failure the temporary file is unlinked and the plain file
// stays as it was.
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

// The final plain size goes into the prefix before any data, so it must be known in advance;
// finish checks that it was met.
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

// A full buffer is sealed only when more bytes arrive, so the last chunk, even an exactly full
// one, is left for finish to seal with the final tag.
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
        throw CoreError(CoreErrorCode::internalError, "录音数据的长度不符");
    seal(true);
}

void RecordingWriter::seal(bool last)
{
    // A chunk that is not final and reaches the announced size would leave nothing for the final
    // chunk that readers require.
    if (!last && m_sealed + m_buffer.size() >= m_plainSize)
        throw CoreError(CoreErrorCode::internalError, "录音数据的长度不符");
    std::vector<std::uint8_t> sealed(m_buffer.size() + kSealSize);
    // The prefix is the additional data, matching the pull in readStreamRecording.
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
    // pread leaves the file position untouched. For a version 2 file this is nullopt until it has
    // been sealed.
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
    // Looks only at the first four bytes for the RIFF tag; an encrypted file starts with its own
    // tag instead.
    const bool plain = ::read(fd, riff, 4) == 4 && std::memcmp(riff, "RIFF", 4) == 0;
    ::close(fd);
    return plain;
}

void readRecording(int fd, const StorageKey& key, const std::function<void(const std::uint8_t*, std::size_t)>& sink)
{
    // Strict reading: a read that is incomplete or has trailing bytes throws, though the sink may
    // already have received part of the recording.
    const ReadOutcome outcome = readAnyRecording(fd, key, sink);
    if (!outcome.complete || outcome.trailing)
        throwDamaged();
}

namespace {

// What a read that gave `outcome`, starting with `header`, leaves readable.
ReadableRecording readableOf(const ReadOutcome& outcome, const std::vector<std::uint8_t>& header)
{
    // A header alone holds no audio, unless the recording itself is empty.
    if (!outcome.complete && outcome.given <= kWavHeaderSize)
        throwDamaged();
    ReadableRecording readable;
    readable.complete = outcome.complete;
    readable.wavBytes = outcome.given;
    if (!isPlainPcmHeader(header))
        return readable;
    // Example: with a byte rate of 32000 and 44 + 64000 bytes given, audioMs is 64000 * 1000 /
    // 32000 = 2000.
    const std::uint64_t given = std::min<std::uint64_t>(outcome.given, kMaxSampleBytes + kWavHeaderSize);
    if (const std::uint32_t byteRate = readLittleEndian32(header.data() + 28); byteRate > 0)
        readable.audioMs = static_cast<std::int64_t>((given - kWavHeaderSize) * 1000 / byteRate);
    return readable;
}

// What was read of a recording cut short is a WAV of its own: its header
// counts only that.
void countOnlyWhatWasRead(std::vector<std::uint8_t>& header, const ReadableRecording& readable)
{
    if (readable.complete || !isPlainPcmHeader(header))
        return;
    const std::uint64_t given = std::min<std::uint64_t>(readable.wavBytes, kMaxSampleBytes + kWavHeaderSize);
    // Example: 1044 bytes read give a RIFF size of 1036 at offset 4 and a data size of 1000 at
    // offset 40.
    putLittleEndian32(header.data() + 4, static_cast<std::uint32_t>(given - 8));
    putLittleEndian32(header.data() + 40, static_cast<std::uint32_t>(given - kWavHeaderSize));
}

void rewind(int fd)
{
    if (::lseek(fd, 0, SEEK_SET) < 0)
        throw FileError(std::string("cannot read a recording: ") + std::strerror(errno), errno);
}

} // namespace

ReadableRecording writeReadableRecording(int fd, const StorageKey& key, int out)
{
    std::vector<std::uint8_t> header;
    // Every decrypted byte goes to out as it comes, while the first 44 bytes are also kept to
    // repair the header afterwards.
    const ReadOutcome outcome = readAnyRecording(fd, key, [&](const std::uint8_t* data, std::size_t size) {
        if (header.size() < kWavHeaderSize)
            header.insert(header.end(), data, data + std::min(size, kWavHeaderSize - header.size()));
        writeAll(out, data, size);
    });
    const ReadableRecording readable = readableOf(outcome, header);
    if (!readable.complete && isPlainPcmHeader(header)) {
        countOnlyWhatWasRead(header, readable);
        // The header at offset 0 of out is rewritten in place; this takes no new room on the disk,
        // so it works even after out filled up.
        overwriteAt(out, header.data(), header.size(), 0);
    }
    return readable;
}

ReadableRecording measureReadableRecording(int fd, const StorageKey& key)
{
    // Measures from the start without writing anything; the result then bounds a later
    // readReadableRecording of the same file.
    rewind(fd);
    std::vector<std::uint8_t> header;
    const ReadOutcome outcome = readAnyRecording(fd, key, [&](const std::uint8_t* data, std::size_t size) {
        if (header.size() < kWavHeaderSize)
            header.insert(header.end(), data, data + std::min(size, kWavHeaderSize - header.size()));
    });
    return readableOf(outcome, header);
}

std::uint64_t readReadableRecording(int fd, const StorageKey& key, const ReadableRecording& readable,
                                    const std::function<void(const std::uint8_t*, std::size_t)>& sink)
{
    rewind(fd);
    std::vector<std::uint8_t> header;
    std::uint64_t given = 0;
    const auto give = [&](const std::uint8_t* data, std::size_t size) {
        // Output is capped at the measured wavBytes, so this pass never gives more than the
        // measure said.
        size = static_cast<std::size_t>(std::min<std::uint64_t>(size, readable.wavBytes - given));
        if (size == 0)
            return;
        sink(data, size);
        given += size;
    };
    // The header waits until it is whole, so that it can count only what
    // follows it.
    const auto flushHeader = [&] {
        countOnlyWhatWasRead(header, readable);
        give(header.data(), header.size());
        header.clear();
    };
    bool headerGone = false;
    readAnyRecording(fd, key, [&](const std::uint8_t* data, std::size_t size) {
        // The first 44 bytes are held back until complete, then sent once with their counts
        // patched.
        if (!headerGone) {
            const std::size_t take = std::min(size, kWavHeaderSize - header.size());
            header.insert(header.end(), data, data + take);
            data += take;
            size -= take;
            if (header.size() < kWavHeaderSize)
                return;
            flushHeader();
            headerGone = true;
        }
        give(data, size);
    });
    // A read that ended inside the header still passes on what it got; countOnlyWhatWasRead leaves
    // a header shorter than 44 bytes unchanged.
    if (!headerGone)
        flushHeader();
    return given;
}

// Estimates the plain WAV size from the file length without decrypting anything.
std::optional<std::uint64_t> storedSizeOfRecording(int fd)
{
    std::uint8_t prefix[kPrefixSize];
    struct stat st{};
    if (::pread(fd, prefix, sizeof prefix, 0) != static_cast<ssize_t>(sizeof prefix) || ::fstat(fd, &st) != 0)
        return std::nullopt;
    const auto read = readPrefix(prefix);
    if (!read)
        return std::nullopt;
    const auto fileSize = static_cast<std::uint64_t>(st.st_size);
    if (read->first == kGrowingVersion) {
        const std::uint64_t body = fileSize - std::min<std::uint64_t>(fileSize, kGrowingHeaderSize);
        // The 44 bytes are the header that readGrowingRecording builds. Example: a body of one
        // full record plus overhead + 10 bytes gives 44 + kRecordSamples + 10.
        const std::uint64_t stored = kWavHeaderSize + plainBytesStored(body, kRecordSamples, kRecordOverhead);
        // A damaged size says nothing; the records on disk still do.
        return isSealedGrowingSize(read->second) ? std::min(read->second, stored) : stored;
    }
    const std::uint64_t body = fileSize - std::min<std::uint64_t>(fileSize, kPrefixSize + kStreamHeaderSize);
    // A version 1 size is bounded by both its prefix and the chunks actually on disk.
    return std::min(read->second, plainBytesStored(body, kChunkSize, kSealSize));
}

GrowingRecordingFile::GrowingRecordingFile(UniqueFd fd, const StorageKey& key, const FileId& fileId)
    : m_fd(std::move(fd))
    , m_key(key)
    , m_fileId(fileId)
{
    // m_waiting holds the plain samples of the record being filled and is wiped when it is written
    // and on destruction.
    m_waiting.reserve(kRecordSamples);
}

GrowingRecordingFile::~GrowingRecordingFile()
{
    sodium_memzero(m_waiting.data(), m_waiting.size());
}

GrowingRecordingFile GrowingRecordingFile::create(UniqueFd fd, const StorageKey& key)
{
    FileId fileId{};
    // A random id per file keeps records from being moved between recordings that share the key.
    randombytes_buf(fileId.data(), fileId.size());
    std::vector<std::uint8_t> header = prefixFor(0, kGrowingVersion);
    header.insert(header.end(), fileId.begin(), fileId.end());
    // The size stays 0, so the file counts as unsealed until seal.
    writeAll(fd.get(), header.data(), header.size());
    return GrowingRecordingFile(std::move(fd), key, fileId);
}

std::optional<GrowingRecordingFile> GrowingRecordingFile::reopen(UniqueFd fd, const StorageKey& key)
{
    std::uint8_t header[kGrowingHeaderSize];
    if (readAt(fd.get(), header, sizeof header, 0) != sizeof header)
        return std::nullopt;
    const auto prefix = readPrefix(header);
    // A version 1 file or a damaged header gives nullopt, which the callers in the live recording
    // code take as a file they cannot go on with.
    if (!prefix || prefix->first != kGrowingVersion)
        return std::nullopt;
    FileId fileId{};
    std::memcpy(fileId.data(), header + kPrefixSize, fileId.size());
    struct stat st{};
    if (::fstat(fd.get(), &st) != 0)
        throw FileError(std::string("cannot read a recording: ") + std::strerror(errno), errno);
    const auto fileSize = static_cast<std::uint64_t>(st.st_size);

    GrowingRecordingFile file(std::move(fd), key, fileId);
    std::vector<std::uint8_t> record(kFullRecordSize);
    std::vector<std::uint8_t> plain(kRecordSamples);
    // Every whole record is kept up to the first that does not open: the
    // one a killed process was writing, or the last one of a sealed file.
    for (;;) {
        const std::uint64_t offset = recordOffset(file.m_records);
        const std::size_t size =
            static_cast<std::size_t>(std::min<std::uint64_t>(fileSize - std::min(fileSize, offset), kFullRecordSize));
        if (size < kRecordOverhead || readAt(file.m_fd.get(), record.data(), size, offset) != size)
            break;
        const std::uint64_t before = file.m_records * kRecordSamples;
        // A full-size record is first tried as a middle record, where the total is 0.
        if (size == kFullRecordSize
            && openRecord(key, fileId, file.m_records, false, 0, record.data(), size, plain.data())) {
            ++file.m_records;
            continue;
        }
        const std::size_t samples = size - kRecordOverhead;
        // Failing that, it is tried as the sealed last record with the total so far. Its plain
        // bytes become m_waiting, so appends keep filling it. A partial record from a killed
        // process opens neither way and is dropped.
        if (openRecord(key, fileId, file.m_records, true, before + samples, record.data(), size, plain.data()))
            file.m_waiting.assign(plain.begin(), plain.begin() + static_cast<std::ptrdiff_t>(samples));
        break;
    }
    sodium_memzero(plain.data(), plain.size());
    // Truncates after the last middle record, which removes the reloaded last record and any torn
    // tail and moves the file position to the end.
    file.cutTo(file.m_records);
    static constexpr std::uint8_t noSize[8] = {};
    // Clears the size field, so until the next seal the file counts as unsealed and a crash leaves
    // it for reopen.
    overwriteAt(file.m_fd.get(), noSize, sizeof noSize, 8);
    return file;
}

void GrowingRecordingFile::append(const std::uint8_t* data, std::size_t size)
{
    // A full m_waiting is written only when more data comes, which keeps the newest record in
    // memory for seal to mark as last.
    for (;;) {
        if (m_waiting.size() == kRecordSamples)
            writeWaiting(false);
        if (size == 0)
            return;
        const std::size_t take = std::min(size, kRecordSamples - m_waiting.size());
        m_waiting.insert(m_waiting.end(), data, data + take);
        data += take;
        size -= take;
    }
}

void GrowingRecordingFile::writeWaiting(bool last)
{
    // A truncation that failed after an earlier failed write is retried before new bytes follow a
    // torn record.
    if (m_cutPending) {
        cutTo(m_records);
        m_cutPending = false;
    }
    const std::uint64_t total = m_records * kRecordSamples + m_waiting.size();
    const std::vector<std::uint8_t> record =
        sealRecord(m_key, m_fileId, m_records, last, total, m_waiting.data(), m_waiting.size());
    try {
        // After a failed write (a full disk), cutting back to the last whole record keeps the file
        // readable by reopen. m_waiting stays as it was and the error is passed on.
        writeAll(m_fd.get(), record.data(), record.size());
    } catch (const FileError&) {
        try {
            cutTo(m_records);
        } catch (const FileError&) {
            // The next write, or sealing, cuts it again and reports that.
            m_cutPending = true;
        }
        throw;
    }
    ++m_records;
    sodium_memzero(m_waiting.data(), m_waiting.size());
    m_waiting.clear();
}

void GrowingRecordingFile::resealLastRecord()
{
    // Needs at least one record on disk. That record was sealed as a middle one, with a total of
    // 0, and is resealed as last with the real total.
    const std::uint64_t index = m_records - 1;
    std::vector<std::uint8_t> record(kFullRecordSize);
    std::vector<std::uint8_t> plain(kRecordSamples);
    if (readAt(m_fd.get(), record.data(), record.size(), recordOffset(index)) != record.size()
        || !openRecord(m_key, m_fileId, index, false, 0, record.data(), record.size(), plain.data()))
        throw CoreError(CoreErrorCode::internalError, "录音的临时数据已损坏");
    const std::vector<std::uint8_t> resealed =
        sealRecord(m_key, m_fileId, index, true, m_records * kRecordSamples, plain.data(), plain.size());
    sodium_memzero(plain.data(), plain.size());
    // The resealed record has the same size, so overwriting it needs no new room on the disk.
    overwriteAt(m_fd.get(), resealed.data(), resealed.size(), recordOffset(index));
}

void GrowingRecordingFile::cutTo(std::uint64_t records)
{
    const std::uint64_t end = recordOffset(records);
    if (::ftruncate(m_fd.get(), static_cast<off_t>(end)) != 0
        || ::lseek(m_fd.get(), static_cast<off_t>(end), SEEK_SET) < 0)
        throw FileError(std::string("cannot cut a recording: ") + std::strerror(errno), errno);
}

void GrowingRecordingFile::seal()
{
    std::uint64_t total = 0;
    // There are three cases. If samples are waiting, or there are no records yet, the last record
    // is written from m_waiting, even when it is empty. If that write fails and earlier records
    // exist, the waiting samples are dropped and the previous record becomes last. Otherwise the
    // record already on disk is resealed.
    if (!m_waiting.empty() || m_records == 0) {
        total = m_records * kRecordSamples + m_waiting.size();
        try {
            writeWaiting(true);
        } catch (const FileError&) {
            if (m_records == 0)
                throw;
            sodium_memzero(m_waiting.data(), m_waiting.size());
            m_waiting.clear();
            // LiveRecording::pause sees this loss by comparing the sealed size with what was
            // recorded.
            cutTo(m_records);
            total = m_records * kRecordSamples;
            resealLastRecord();
        }
    } else {
        total = m_records * kRecordSamples;
        resealLastRecord();
    }
    const std::vector<std::uint8_t> prefix = prefixFor(kWavHeaderSize + total, kGrowingVersion);
    // The size counts the built header plus the samples, which marks the file as sealed for
    // isSealedGrowingSize.
    overwriteAt(m_fd.get(), prefix.data(), prefix.size(), 0);
    syncFile(m_fd.get());
}

std::vector<std::uint8_t> sampleWavHeader(std::uint32_t sampleBytes)
{
    // A 44-byte header for 16 kHz mono 16-bit PCM; the byte rate is 32000 and the RIFF size is 36
    // plus the data bytes.
    std::vector<std::uint8_t> h;
    h.reserve(kWavHeaderSize);
    const auto tag = [&h](const char (&t)[5]) {
        for (int i = 0; i < 4; ++i)
            h.push_back(static_cast<std::uint8_t>(t[i]));
    };
    tag("RIFF");
    appendLittleEndian(h, 36 + sampleBytes, 4);
    tag("WAVE");
    tag("fmt ");
    appendLittleEndian(h, 16, 4);              // format chunk size
    appendLittleEndian(h, 1, 2);               // PCM
    appendLittleEndian(h, 1, 2);               // mono
    appendLittleEndian(h, kSampleRate, 4);
    appendLittleEndian(h, kSampleRate * 2, 4); // byte rate
    appendLittleEndian(h, 2, 2);               // block align
    appendLittleEndian(h, 16, 2);              // bits per sample
    tag("data");
    appendLittleEndian(h, sampleBytes, 4);
    return h;
}

void writeRecordingFile(const std::string& path, const StorageKey& key, const std::vector<std::uint8_t>& plain,
                        std::int64_t modifiedMs)
{
    std::string tempPath;
    // Written as version 1 beside the target and renamed over it only after a sync, so the target
    // is either the old file or the whole new one.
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
    // The key is fetched only once a plain recording is found, so a folder with nothing to convert
    // never needs it.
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
            // The first failure stops the pass and reports the file's path; files converted before
            // it stay encrypted.
            throw DatabaseError("无法加密录音文件 " + path + "：" + e.what());
        }
    }
}

} // namespace cfcore
