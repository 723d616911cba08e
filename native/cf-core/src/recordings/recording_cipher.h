#pragma once

// A recording on disk: a 16-byte header ("CFRA", format version 1, three
// zero bytes, the size of the plain WAV as 8 bytes little-endian), the
// secretstream header, then the WAV in chunks of 64 KiB sealed with
// XChaCha20-Poly1305, the last one tagged final. The 16-byte header is
// authenticated with every chunk.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <sodium.h>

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

// The plain size an encrypted recording announces; nullopt when `fd` does
// not start like one.
std::optional<std::uint64_t> plainSizeOfRecording(int fd);
// Whether the file is a WAV as recordings were kept before encryption.
bool isPlainRecordingFile(const std::string& path);

// Decrypts the whole recording into `sink`; a damaged, cut or foreign file
// is a RecordingError.
void readRecording(int fd, const StorageKey& key, const std::function<void(const std::uint8_t*, std::size_t)>& sink);

// Writes `plain` encrypted to a temporary file next to `path`, gives it the
// modification time `modifiedMs` (negative: now) and renames it onto `path`.
void writeRecordingFile(const std::string& path, const StorageKey& key, const std::vector<std::uint8_t>& plain,
                        std::int64_t modifiedMs);

// Encrypts the plain WAVs left in the account's recordings folder, each in
// place and all or nothing; they keep their modification times.
void encryptPlainRecordings(const std::string& accountFolder);

} // namespace cfcore
