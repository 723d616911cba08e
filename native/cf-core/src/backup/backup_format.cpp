/*
 * Encodes and decodes the fixed 72-byte backup header and the manifest message, and checks what a
 * reader may accept before any key is derived. Integers go through little-endian helpers at the
 * offsets given in backup_format.h. The manifest goes through the wire serializer, so
 * encodeManifest and decodeManifest must keep the same field order. decodeHeader rejects a header
 * by cause in a fixed order: magic, length, version, then algorithm and cost. decodeManifest maps
 * every wire error and every structural mismatch found by checkEntries to invalidContent.
 */
#include "backup/backup_format.h"

#include <algorithm>
#include <cstdlib>
#include <set>

#include <sodium.h>

#include "backup/backup_error.h"
#include "native/wire/wire_primitives.h"
#include "recordings/recording_store.h"

namespace cfcore {

namespace {

// Bounds for reading, twice what the writer uses: a header is read before
// anything authenticates it, and one asking for more would make each
// preview of a hostile file cost seconds and a gigabyte.
constexpr std::uint64_t kMaxOpsLimit = 2 * crypto_pwhash_OPSLIMIT_MODERATE;
constexpr std::uint64_t kMaxMemLimit = 2 * static_cast<std::uint64_t>(crypto_pwhash_MEMLIMIT_MODERATE);

// Little-endian: putU32(at, 1) writes 01 00 00 00, and getU32 reassembles the bytes in the same
// order.
void putU32(std::uint8_t* at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void putU64(std::uint8_t* at, std::uint64_t value)
{
    for (int i = 0; i < 8; ++i)
        at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t getU32(const std::uint8_t* at)
{
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value |= static_cast<std::uint32_t>(at[i]) << (8 * i);
    return value;
}

std::uint64_t getU64(const std::uint8_t* at)
{
    std::uint64_t value = 0;
    for (int i = 0; i < 8; ++i)
        value |= static_cast<std::uint64_t>(at[i]) << (8 * i);
    return value;
}

// moderate() sits at half the maximum, so every header this writer produces passes; a cost above
// twice moderate is refused before Argon2id runs.
bool acceptable(const KdfParams& kdf)
{
    return kdf.opsLimit >= crypto_pwhash_OPSLIMIT_MIN && kdf.opsLimit <= kMaxOpsLimit
        && kdf.memLimit >= crypto_pwhash_MEMLIMIT_MIN && kdf.memLimit <= kMaxMemLimit;
}

void checkEntries(const BackupManifest& manifest)
{
    const auto& entries = manifest.entries;
    // The database must come first because the manifest's order is the order in which the entry
    // bytes follow in the file.
    if (entries.empty() || entries.front().kind != BackupEntryKind::database)
        throw backupError(BackupFailure::invalidContent);
    std::set<std::string> ids;
    for (std::size_t i = 1; i < entries.size(); ++i) {
        const BackupEntry& entry = entries[i];
        // A kind byte other than 1 or 2 also fails here, because decodeManifest casts any byte.
        // ids.insert returns false on a repeat, so entries database, A, A throw at the second A.
        if (entry.kind != BackupEntryKind::recording || !isValidMeetingId(entry.name) || !ids.insert(entry.name).second)
            throw backupError(BackupFailure::invalidContent);
    }
    // The count shown in a preview must match the list: for example, three entries need
    // recordingCount 2.
    if (manifest.info.recordingCount != entries.size() - 1)
        throw backupError(BackupFailure::invalidContent);
}

} // namespace

KdfParams KdfParams::moderate()
{
    return {crypto_pwhash_OPSLIMIT_MODERATE, crypto_pwhash_MEMLIMIT_MODERATE};
}

EncodedHeader encodeHeader(const BackupHeader& header)
{
    EncodedHeader out{};
    // Offsets: magic 0–7, version 8, algorithm 12, opslimit 16, memlimit 24, salt 32–47, stream
    // header 48–71.
    std::copy(kBackupMagic.begin(), kBackupMagic.end(), out.begin());
    putU32(out.data() + 8, header.formatVersion);
    putU32(out.data() + 12, header.kdfAlgorithm);
    putU64(out.data() + 16, header.kdf.opsLimit);
    putU64(out.data() + 24, header.kdf.memLimit);
    std::copy(header.salt.begin(), header.salt.end(), out.begin() + 32);
    std::copy(header.streamHeader.begin(), header.streamHeader.end(), out.begin() + 48);
    return out;
}

BackupHeader decodeHeader(const std::uint8_t* data, std::size_t size)
{
    // The magic is checked first so that a file of another kind reports notABackup rather than
    // damage.
    if (size < kBackupMagic.size() || !std::equal(kBackupMagic.begin(), kBackupMagic.end(), data))
        throw backupError(BackupFailure::notABackup);
    if (size < kBackupHeaderSize)
        throw backupError(BackupFailure::wrongPasswordOrDamaged);
    BackupHeader header;
    header.formatVersion = getU32(data + 8);
    // Tested before the algorithm and cost, so a newer file, whose later fields this reader cannot
    // judge, reports unsupportedVersion.
    if (header.formatVersion > kBackupFormatVersion)
        throw backupError(BackupFailure::unsupportedVersion);
    header.kdfAlgorithm = getU32(data + 12);
    header.kdf = {getU64(data + 16), getU64(data + 24)};
    // Version 0 is not one the writer emits, and only Argon2id v1.3 within the accepted cost
    // bounds is derived.
    if (header.formatVersion == 0 || header.kdfAlgorithm != kKdfArgon2id13 || !acceptable(header.kdf))
        throw backupError(BackupFailure::wrongPasswordOrDamaged);
    std::copy(data + 32, data + 48, header.salt.begin());
    std::copy(data + 48, data + 72, header.streamHeader.begin());
    return header;
}

std::vector<std::uint8_t> encodeManifest(const BackupManifest& manifest)
{
    const BackupPreviewInfo& info = manifest.info;
    cfwire::WireSerializer w;
    w.writeString(info.userId);
    w.writeString(info.phoneMasked);
    w.writeI64(info.createdAtMs);
    w.writeU32(info.schemaVersion);
    w.writeU64(info.meetingCount);
    w.writeU64(info.recordingCount);
    w.writeString(info.appVersion);
    w.writeCount(manifest.entries.size());
    for (const BackupEntry& entry : manifest.entries) {
        w.writeU8(static_cast<std::uint8_t>(entry.kind));
        w.writeString(entry.name);
        w.writeU64(entry.size);
        w.writeI64(entry.modifiedMs);
    }
    // The released buffer is copied into the vector and then freed with std::free, so the caller
    // owns only the vector.
    const auto bytes = w.release();
    std::vector<std::uint8_t> out(bytes.data, bytes.data + bytes.length);
    std::free(bytes.data);
    return out;
}

BackupManifest decodeManifest(const std::uint8_t* data, std::size_t size)
{
    BackupManifest manifest;
    try {
        cfwire::WireDeserializer r(data, size);
        BackupPreviewInfo& info = manifest.info;
        info.userId = r.readUtf8();
        info.phoneMasked = r.readUtf8();
        info.createdAtMs = r.readI64();
        info.schemaVersion = r.readU32();
        info.meetingCount = r.readU64();
        info.recordingCount = r.readU64();
        info.appVersion = r.readUtf8();
        const std::int32_t count = r.readCount();
        // Each entry takes at least 21 bytes: a count beyond that is a lie.
        if (count < 0 || static_cast<std::size_t>(count) > r.remaining() / 21)
            throw backupError(BackupFailure::invalidContent);
        for (std::int32_t i = 0; i < count; ++i) {
            BackupEntry entry;
            // Any byte is cast here; checkEntries later rejects kinds other than database and
            // recording.
            entry.kind = static_cast<BackupEntryKind>(r.readU8());
            entry.name = r.readUtf8();
            entry.size = r.readU64();
            entry.modifiedMs = r.readI64();
            manifest.entries.push_back(std::move(entry));
        }
        // Bytes left over after the last entry mean the manifest does not match its own length.
        if (r.remaining() != 0)
            throw backupError(BackupFailure::invalidContent);
    } catch (const cfwire::RangeError&) {
        // A read past the end or malformed text becomes the same invalidContent as a structural
        // fault.
        throw backupError(BackupFailure::invalidContent);
    } catch (const cfwire::FormatError&) {
        throw backupError(BackupFailure::invalidContent);
    }
    // Structural checks run only after all the bytes have decoded.
    checkEntries(manifest);
    return manifest;
}

} // namespace cfcore
