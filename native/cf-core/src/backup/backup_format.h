#pragma once

// The layout of a backup file (.cfb).
//
//   offset  size  field (integers little-endian)
//        0     8  magic "CFBACKUP"
//        8     4  format version (1)
//       12     4  key derivation: 2 = Argon2id v1.3 (crypto_pwhash)
//       16     8  opslimit
//       24     8  memlimit in bytes
//       32    16  salt
//       48    24  header of the crypto_secretstream_xchacha20poly1305 stream
//       72     …  messages: a 4-byte ciphertext length, then the ciphertext
//
// The first message is the manifest (what a preview shows and the list of
// entries), sealed with the 72 header bytes as additional data, so a changed
// header fails like a wrong password. Then each entry's bytes in order, in
// messages of at most 64 KiB, and last an empty message with the FINAL tag:
// a file cut anywhere, reordered or changed does not open.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cfcore/generated/core_types.h"

namespace cfcore {

inline constexpr std::array<std::uint8_t, 8> kBackupMagic{'C', 'F', 'B', 'A', 'C', 'K', 'U', 'P'};
inline constexpr std::uint32_t kBackupFormatVersion = 1;
inline constexpr std::uint32_t kKdfArgon2id13 = 2;
inline constexpr std::size_t kBackupHeaderSize = 72;
inline constexpr std::size_t kSaltSize = 16;
inline constexpr std::size_t kStreamHeaderSize = 24;
inline constexpr std::size_t kBackupChunkSize = 64 * 1024;
inline constexpr std::size_t kMaxManifestSize = 16 * 1024 * 1024;

struct KdfParams {
    std::uint64_t opsLimit = 0;
    std::uint64_t memLimit = 0;

    // What new backups use.
    static KdfParams moderate();
};

struct BackupHeader {
    std::uint32_t formatVersion = kBackupFormatVersion;
    std::uint32_t kdfAlgorithm = kKdfArgon2id13;
    KdfParams kdf;
    std::array<std::uint8_t, kSaltSize> salt{};
    std::array<std::uint8_t, kStreamHeaderSize> streamHeader{};
};

using EncodedHeader = std::array<std::uint8_t, kBackupHeaderSize>;

EncodedHeader encodeHeader(const BackupHeader& header);
// Throws backupError: notABackup without the magic, unsupportedVersion for a
// newer format, wrongPasswordOrDamaged for a short or impossible header.
BackupHeader decodeHeader(const std::uint8_t* data, std::size_t size);

enum class BackupEntryKind : std::uint8_t { database = 1, recording = 2 };

struct BackupEntry {
    BackupEntryKind kind = BackupEntryKind::database;
    std::string name;  // the meeting id of a recording
    std::uint64_t size = 0;
    std::int64_t modifiedMs = 0;
};

struct BackupManifest {
    BackupPreviewInfo info{};
    // The database first, then the recordings.
    std::vector<BackupEntry> entries;
};

std::vector<std::uint8_t> encodeManifest(const BackupManifest& manifest);
// Throws backupError(invalidContent) for a manifest that does not decode or
// does not describe one database and recordings with distinct valid ids.
BackupManifest decodeManifest(const std::uint8_t* data, std::size_t size);

} // namespace cfcore
