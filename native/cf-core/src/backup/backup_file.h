#pragma once

// Writing and reading the backup file's messages (layout in backup_format.h).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "backup/backup_crypto.h"
#include "backup/backup_format.h"
#include "common/file_ops.h"

namespace cfcore {

class BackupFileWriter final {
public:
    // Writes the header to `fd`: a fresh salt, the given cost, a new stream.
    BackupFileWriter(int fd, std::string_view password, const KdfParams& kdf);

    void writeManifest(const BackupManifest& manifest);
    // At most kBackupChunkSize bytes, never empty.
    void writeChunk(const std::uint8_t* data, std::size_t size);
    // The closing message with the FINAL tag.
    void finish();

private:
    void writeMessage(const std::vector<std::uint8_t>& cipher);

    int m_fd;
    EncodedHeader m_header{};
    std::unique_ptr<StreamSealer> m_sealer;
};

// Receives the entries' bytes while a backup is read.
class BackupEntryVisitor {
public:
    virtual ~BackupEntryVisitor() = default;
    virtual void beginEntry(const BackupEntry& entry) = 0;
    virtual void entryData(const std::uint8_t* data, std::size_t size) = 0;
    virtual void endEntry() = 0;
};

class BackupFileReader final {
public:
    // Opens the file and reads its header. Throws backupError: notABackup
    // (also when it cannot be opened), unsupportedVersion,
    // wrongPasswordOrDamaged.
    explicit BackupFileReader(const std::string& path);

    const BackupHeader& header() const { return m_header; }
    // Derives the key and opens the manifest. A wrong password and a changed
    // header both end in wrongPasswordOrDamaged.
    BackupManifest unlock(std::string_view password);
    // Reads every entry the manifest lists, then the closing message and the
    // end of the file; anything missing, extra or changed throws
    // wrongPasswordOrDamaged.
    void readEntries(const BackupManifest& manifest, BackupEntryVisitor& visitor);

private:
    // Throws wrongPasswordOrDamaged when the entries need more bytes than
    // the rest of the file holds.
    void checkEntriesFit(const BackupManifest& manifest) const;
    // The next message's plaintext, at most `maxPlainSize` bytes; a short,
    // oversized or unauthentic message throws wrongPasswordOrDamaged.
    std::vector<std::uint8_t> readMessage(bool* final, std::size_t maxPlainSize,
                                          const std::uint8_t* additional = nullptr, std::size_t additionalSize = 0);

    UniqueFd m_fd;
    EncodedHeader m_rawHeader{};
    BackupHeader m_header;
    std::unique_ptr<StreamOpener> m_opener;
};

} // namespace cfcore
