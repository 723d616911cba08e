/*
 * Test helpers over real files in private temporary folders: reading, writing and listing bytes,
 * setting file times, reading and writing the settings table, decrypting a stored recording and
 * writing a backup file. Errors from the file helpers are thrown as std::runtime_error, so a
 * failing setup stops the test. TempFolder removes its folder and everything in it when destroyed,
 * so tests build paths inside it with operator/.
 */
#include "support/backup_fixtures.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "backup/backup_file.h"
#include "common/database.h"
#include "common/file_ops.h"
#include "recordings/recording_cipher.h"
#include "recordings/recording_store.h"
#include "settings/settings_store.h"

namespace cfcore::test {

// Decrypts the stored file with the account's recordings key; readRecording hands over the plain
// WAV in pieces, which are appended in order.
Bytes recordingWav(const std::string& accountFolder, const std::string& meetingId)
{
    UniqueFd file = openForReading(recordingPathOf(accountFolder, meetingId));
    Bytes wav;
    readRecording(file.get(), recordingsKeyOf(accountFolder),
                  [&wav](const std::uint8_t* data, std::size_t size) { wav.insert(wav.end(), data, data + size); });
    return wav;
}

// mkdtemp fills in the X's of the writable buffer and creates the folder for its owner only.
TempFolder::TempFolder()
{
    char pattern[] = "/tmp/cf-backup-test-XXXXXX";
    if (!::mkdtemp(pattern))
        throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
}

// remove_all is given an error_code, so a failed removal is ignored instead of throwing from a
// destructor.
TempFolder::~TempFolder()
{
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

Bytes readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    // Reads the whole file as raw bytes; binary mode keeps them unchanged.
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeBytes(const std::string& path, const Bytes& bytes)
{
    // Truncates first, so a longer old file never leaves bytes behind.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

std::set<std::string> namesIn(const std::string& folder)
{
    std::set<std::string> names;
    std::error_code error;
    // With the error_code overload a missing folder gives an empty set instead of throwing.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        names.insert(entry.path().filename().string());
    return names;
}

std::map<std::string, Bytes> treeOf(const std::string& folder)
{
    std::map<std::string, Bytes> tree;
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error)) {
        // Only regular files are kept, keyed by their path relative to `folder`.
        if (entry.is_regular_file())
            tree[std::filesystem::relative(entry.path(), folder).string()] = readBytes(entry.path().string());
    }
    return tree;
}

std::map<std::string, std::string> settingsOf(const std::string& dbPath)
{
    const Database db(dbPath);
    Statement st(db, "SELECT key, value FROM settings ORDER BY key;");
    std::map<std::string, std::string> settings;
    while (st.step())
        settings[st.text(0)] = st.text(1);
    return settings;
}

void putSettings(const std::string& dbPath, const std::map<std::string, std::string>& settings)
{
    const Database db(dbPath);
    for (const auto& [key, value] : settings)
        writeSetting(db, key, value);
}

void setModifiedMs(const std::string& path, std::int64_t ms)
{
    // Access and modification times are both set. For example, 2,000,500 ms gives 2,000 s and
    // 500,000,000 ns.
    const struct timespec times[2] = {{ms / 1000, (ms % 1000) * 1'000'000}, {ms / 1000, (ms % 1000) * 1'000'000}};
    if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0)
        throw std::runtime_error("utimensat failed for " + path);
}

void writeBackupHolding(const std::string& path, const std::string& password, const Bytes& database,
                        std::uint32_t schemaVersion, std::optional<std::uint64_t> claimedSize)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        throw std::runtime_error("cannot create " + path);
    UniqueFd out(fd);
    // The cheapest password-hashing limits keep key derivation fast in tests.
    BackupFileWriter writer(out.get(), password, {crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN});
    BackupManifest manifest;
    manifest.info = {"5f0c2a8e-3b1d-4c6e-9a7f-1e2d3c4b5a69", "", 1'700'000'000'000, schemaVersion, 0, 0, "1.0.3"};
    // The manifest may claim a size other than the real one, so readers can be tested against a
    // wrong claim.
    manifest.entries.push_back({BackupEntryKind::database, "database", claimedSize.value_or(database.size()), 0});
    writer.writeManifest(manifest);
    // Writes the database in pieces of kBackupChunkSize; the last piece holds whatever is left.
    for (std::size_t at = 0; at < database.size(); at += kBackupChunkSize)
        writer.writeChunk(database.data() + at, std::min(kBackupChunkSize, database.size() - at));
    writer.finish();
}

// The child exits at once and the parent reaps it, so the pid names no running process and no
// zombie. _exit skips the exit handlers the child would otherwise run.
long pidOfEndedProcess()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    if (child < 0 || ::waitpid(child, nullptr, 0) != child)
        throw std::runtime_error("cannot start a process");
    return static_cast<long>(child);
}

} // namespace cfcore::test
