#pragma once

// A recording on disk starts with "CFRA", a format version, three zero
// bytes and the size of the plain WAV as 8 bytes little-endian.
//
// Version 1, a WAV encrypted as a whole: that 16-byte header, the
// secretstream header, then the WAV in chunks of 64 KiB sealed with
// XChaCha20-Poly1305, the last one tagged final. The 16-byte header is
// authenticated with every chunk.
//
// Version 2, a meeting's audio encrypted while it is recorded: the 16-byte
// header (its size 0 until the recording is sealed) and 16 random bytes
// naming the file, then the 16 kHz mono 16-bit samples in records of 64 KiB,
// each sealed on its own with XChaCha20-Poly1305 under a random nonce (the
// nonce, the sealed samples, the tag). The header's first 8 bytes, the
// file's name, the record's index and whether it is the last, with the
// number of sample bytes in the last one, are authenticated with every
// record. Its plain WAV is the WAV header of the samples, then the samples.
// A process killed while recording leaves every record but the one it was
// writing readable.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <sodium.h>

#include "common/file_ops.h"
#include "common/storage_keys.h"

namespace cfcore {

// The recordings key of the account folder "<data root>/<name>".
StorageKey recordingsKeyOf(const std::string& accountFolder);

// Encrypts a recording of exactly `plainSize` bytes into `fd`.
class RecordingWriter final {
public:
    RecordingWriter(int fd, const StorageKey& key, std::uint64_t plainSize);
    RecordingWriter(const RecordingWriter&) = delete;
    RecordingWriter& operator=(const RecordingWriter&) = delete;

    void write(const std::uint8_t* data, std::size_t size);
    // Seals the last chunk; the bytes written must add up to the size.
    void finish();

private:
    void seal(bool last);

    int m_fd;
    crypto_secretstream_xchacha20poly1305_state m_state{};
    std::vector<std::uint8_t> m_header;
    std::vector<std::uint8_t> m_buffer;
    std::uint64_t m_plainSize;
    std::uint64_t m_sealed = 0;
};

// A recording of format version 2 as it grows. Throws FileError.
class GrowingRecordingFile final {
public:
    // Writes the header into the empty file `fd`.
    static GrowingRecordingFile create(UniqueFd fd, const StorageKey& key);
    // The file a process left, to go on with: its authentic records are
    // kept (the samples of a last one wait again to be sealed), whatever
    // follows them is cut off, and the header's size is cleared. nullopt when
    // `fd` holds no file of this version.
    static std::optional<GrowingRecordingFile> reopen(UniqueFd fd, const StorageKey& key);

    GrowingRecordingFile(GrowingRecordingFile&& other) noexcept = default;
    GrowingRecordingFile& operator=(GrowingRecordingFile&& other) noexcept = default;
    ~GrowingRecordingFile();

    // Appends sample bytes; each full record goes to the disk. A record
    // that cannot be written is cut off again and its samples wait, so the
    // file ends with its last whole record, and the FileError is thrown;
    // the next append writes that record first (once there is room again).
    void append(const std::uint8_t* data, std::size_t size);
    // The sample bytes written or waiting.
    std::uint64_t sampleBytes() const { return m_records * kRecordSamples + m_waiting.size(); }
    // Seals the waiting samples as the last record and writes the size into
    // the header, then syncs the file. Where there is no room for them, the
    // last whole record is sealed again in its place as the last one and
    // the waiting samples are dropped, so sealing needs no space beyond
    // what the file has. After it the file is a recording.
    void seal();

    static constexpr std::size_t kRecordSamples = 64 * 1024;

private:
    GrowingRecordingFile(UniqueFd fd, const StorageKey& key, const std::array<std::uint8_t, 16>& fileId);
    void writeWaiting(bool last);
    void resealLastRecord();
    void cutTo(std::uint64_t records);

    UniqueFd m_fd;
    StorageKey m_key;
    std::array<std::uint8_t, 16> m_fileId{};
    std::uint64_t m_records = 0;
    std::vector<std::uint8_t> m_waiting;
    // A failed write could not be cut off again: the next write cuts first.
    bool m_cutPending = false;
};

// The 44-byte header of a WAV of 16 kHz mono 16-bit samples.
std::vector<std::uint8_t> sampleWavHeader(std::uint32_t sampleBytes);

// The plain size an encrypted recording announces; nullopt when `fd` does
// not start like one.
std::optional<std::uint64_t> plainSizeOfRecording(int fd);
// Whether the file is a WAV as recordings were kept before encryption.
bool isPlainRecordingFile(const std::string& path);

// The size of the plain WAV that the file holds: what its header announces,
// or less when the file is shorter; nullopt when `fd` does not start like an
// encrypted recording.
std::optional<std::uint64_t> storedSizeOfRecording(int fd);

// Decrypts the whole recording into `sink`; a damaged, cut or foreign file
// is a CoreError.
void readRecording(int fd, const StorageKey& key, const std::function<void(const std::uint8_t*, std::size_t)>& sink);

// What writeReadableRecording wrote.
struct ReadableRecording {
    // The whole recording; false: it stopped at a damaged or missing record.
    bool complete = false;
    // The length of the audio written; nullopt when its WAV header does not
    // say.
    std::optional<std::int64_t> audioMs;
    // The size of the WAV written.
    std::uint64_t wavBytes = 0;
};

// Writes the plain WAV of the recording to `out` as far as it can be read:
// records are sealed one by one, so those before a damaged or missing one
// are authentic. A WAV cut short gets a header that counts what was
// written. A CoreError when not even the first audio can be read.
ReadableRecording writeReadableRecording(int fd, const StorageKey& key, int out);

// For a writer that cannot go back, as a backup's: first what
// writeReadableRecording would write, found by reading the recording
// through without giving anything out (the same CoreError when nothing can
// be read), ...
ReadableRecording measureReadableRecording(int fd, const StorageKey& key);
// ... then those bytes in order, the header first: `readable` is what the
// measure found. Returns how many bytes `sink` got, fewer when the file no
// longer reads as far.
std::uint64_t readReadableRecording(int fd, const StorageKey& key, const ReadableRecording& readable,
                                    const std::function<void(const std::uint8_t*, std::size_t)>& sink);

// Writes `plain` encrypted to a temporary file next to `path`, gives it the
// modification time `modifiedMs` (negative: now) and renames it onto `path`.
void writeRecordingFile(const std::string& path, const StorageKey& key, const std::vector<std::uint8_t>& plain,
                        std::int64_t modifiedMs);

// Encrypts the plain WAVs left in the account's recordings folder, each in
// place and all or nothing; they keep their modification times.
void encryptPlainRecordings(const std::string& accountFolder);

} // namespace cfcore
