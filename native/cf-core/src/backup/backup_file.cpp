/*
 * Writes and reads the backup stream laid out in backup_format.h. BackupFileWriter puts the
 * 72-byte header on the descriptor when it is constructed; after that a caller must call
 * writeManifest once, then writeChunk for each entry's bytes in order, then finish last.
 * BackupFileReader mirrors that order: its constructor decodes the header, unlock derives the key
 * from the stored salt and cost and opens the manifest, and readEntries streams every entry to a
 * visitor before checking for the FINAL message and the end of the file. Once the header is read,
 * every framing or authentication failure is reported as wrongPasswordOrDamaged through damaged().
 */
#include "backup/backup_file.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "backup/backup_error.h"

namespace cfcore {

namespace {

constexpr std::size_t kLengthSize = 4;
// Bytes the sealer adds to every message, so a ciphertext shorter than this cannot be a message at
// all.
constexpr std::size_t kSealOverhead = crypto_secretstream_xchacha20poly1305_ABYTES;
constexpr const char* kUnreadableFile = "无法读取所选的备份文件，请确认文件存在且可以访问";

[[noreturn]] void damaged()
{
    throw backupError(BackupFailure::wrongPasswordOrDamaged);
}

} // namespace

BackupFileWriter::BackupFileWriter(int fd, std::string_view password, const KdfParams& kdf)
    : m_fd(fd)
{
    BackupHeader header;
    header.kdf = kdf;
    // A fresh salt for each file means the same password derives a different key in every backup.
    randomBytes(header.salt.data(), header.salt.size());
    SecretKey key;
    deriveKey(key, password, header.salt, kdf);
    m_sealer = std::make_unique<StreamSealer>(key, header.streamHeader);
    // The encoded header is kept because writeManifest seals the manifest with these exact bytes
    // as additional data.
    m_header = encodeHeader(header);
    writeAll(m_fd, m_header.data(), m_header.size());
}

void BackupFileWriter::writeManifest(const BackupManifest& manifest)
{
    const std::vector<std::uint8_t> plain = encodeManifest(manifest);
    // Checked before sealing so the writer never produces a manifest that the reader's
    // kMaxManifestSize limit would reject.
    if (plain.size() > kMaxManifestSize)
        throw backupError(BackupFailure::failed, "录音文件过多，无法写入备份");
    writeMessage(m_sealer->seal(plain.data(), plain.size(), false, m_header.data(), m_header.size()));
}

void BackupFileWriter::writeChunk(const std::uint8_t* data, std::size_t size)
{
    writeMessage(m_sealer->seal(data, size, false));
}

void BackupFileWriter::finish()
{
    // An empty plaintext with the final flag; the reader requires exactly this message after the
    // last entry.
    writeMessage(m_sealer->seal(nullptr, 0, true));
}

void BackupFileWriter::writeMessage(const std::vector<std::uint8_t>& cipher)
{
    std::uint8_t length[kLengthSize];
    const auto size = static_cast<std::uint32_t>(cipher.size());
    // The little-endian length of the ciphertext, not the plaintext: a full 64 KiB chunk seals to
    // 65553 bytes and is written as 11 00 01 00.
    for (std::size_t i = 0; i < kLengthSize; ++i)
        length[i] = static_cast<std::uint8_t>(size >> (8 * i));
    writeAll(m_fd, length, kLengthSize);
    writeAll(m_fd, cipher.data(), cipher.size());
}

BackupFileReader::BackupFileReader(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw backupError(BackupFailure::notABackup, kUnreadableFile, std::strerror(errno));
    m_fd = UniqueFd(fd);
    std::size_t got = 0;
    try {
        // readUpTo may return fewer than 72 bytes; decodeHeader uses the count it got to tell a
        // file of another kind from a short backup.
        got = readUpTo(m_fd.get(), m_rawHeader.data(), m_rawHeader.size());
    } catch (const FileError& e) {
        // A folder, for one, opens but does not read.
        throw backupError(BackupFailure::notABackup, kUnreadableFile, e.what());
    }
    m_header = decodeHeader(m_rawHeader.data(), got);
}

BackupManifest BackupFileReader::unlock(std::string_view password)
{
    {
        // The block keeps the derived key alive only while the opener is built.
        SecretKey key;
        deriveKey(key, password, m_header.salt, m_header.kdf);
        m_opener = std::make_unique<StreamOpener>(key, m_header.streamHeader);
    }
    // The manifest authenticates the header; until it opens, every failure
    // looks the same as a wrong password.
    bool final = false;
    const std::vector<std::uint8_t> plain =
        readMessage(&final, kMaxManifestSize, m_rawHeader.data(), m_rawHeader.size());
    // A FINAL tag on the manifest would end the stream before any entry, which the writer never
    // produces.
    if (final)
        damaged();
    return decodeManifest(plain.data(), plain.size());
}

std::vector<std::uint8_t> BackupFileReader::readMessage(bool* final, std::size_t maxPlainSize,
                                                       const std::uint8_t* additional, std::size_t additionalSize)
{
    std::uint8_t length[kLengthSize];
    if (readUpTo(m_fd.get(), length, kLengthSize) != kLengthSize)
        damaged();
    const std::uint32_t size = static_cast<std::uint32_t>(length[0]) | (static_cast<std::uint32_t>(length[1]) << 8)
        | (static_cast<std::uint32_t>(length[2]) << 16) | (static_cast<std::uint32_t>(length[3]) << 24);
    // The closing message is read with maxPlainSize 0, so its ciphertext must be exactly the
    // overhead; the upper bound also keeps the allocation below from following a hostile length.
    if (size < kSealOverhead || size > maxPlainSize + kSealOverhead)
        damaged();
    std::vector<std::uint8_t> cipher(size);
    if (readUpTo(m_fd.get(), cipher.data(), cipher.size()) != cipher.size())
        damaged();
    return m_opener->open(cipher.data(), cipher.size(), final, additional, additionalSize);
}

// The entries' bytes follow the manifest in this file, each message adding
// its own overhead, so a manifest naming more than what is left of the file
// is damaged: found here, before a visitor sizes anything by it.
void BackupFileReader::checkEntriesFit(const BackupManifest& manifest) const
{
    struct stat st{};
    const off_t at = ::lseek(m_fd.get(), 0, SEEK_CUR);
    // What is not a regular file has no size to go by: its end decides.
    if (::fstat(m_fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || at < 0 || st.st_size < at)
        return;
    // This counts plaintext sizes only; each message's length prefix and overhead make the real
    // need larger, so the check is a lower bound.
    const auto left = static_cast<std::uint64_t>(st.st_size - at);
    std::uint64_t total = 0;
    for (const BackupEntry& entry : manifest.entries) {
        // Comparing against left - total instead of adding avoids overflow on huge sizes. For
        // example, with 100 bytes left and entries of 60 and 50, the 60 fits, then 50 > 40 throws.
        if (entry.size > left - total)
            damaged();
        total += entry.size;
    }
}

void BackupFileReader::readEntries(const BackupManifest& manifest, BackupEntryVisitor& visitor)
{
    // unlock must run first, because it creates the opener.
    if (!m_opener)
        throw std::logic_error("readEntries before unlock");
    checkEntriesFit(manifest);
    bool final = false;
    for (const BackupEntry& entry : manifest.entries) {
        visitor.beginEntry(entry);
        std::uint64_t remaining = entry.size;
        while (remaining > 0) {
            const std::vector<std::uint8_t> chunk = readMessage(&final, kBackupChunkSize);
            // chunk.size() > remaining catches a message that spans two entries; an empty or FINAL
            // chunk in the middle of an entry means the stream was cut or reordered.
            if (final || chunk.empty() || chunk.size() > remaining)
                damaged();
            visitor.entryData(chunk.data(), chunk.size());
            remaining -= chunk.size();
        }
        visitor.endEntry();
    }
    const std::vector<std::uint8_t> closing = readMessage(&final, 0);
    if (!final || !closing.empty())
        damaged();
    std::uint8_t extra = 0;
    // Any further byte that can be read is trailing data after the FINAL message, which counts as
    // damage.
    if (readUpTo(m_fd.get(), &extra, 1) != 0)
        damaged();
}

} // namespace cfcore
