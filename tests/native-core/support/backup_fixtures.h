#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace cfcore::test {

// A fresh folder under /tmp, removed with its content at the end.
class TempFolder final {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

using Bytes = std::vector<std::uint8_t>;

Bytes readBytes(const std::string& path);
void writeBytes(const std::string& path, const Bytes& bytes);
// The names in a folder (none when it does not exist).
std::set<std::string> namesIn(const std::string& folder);
// Every file below `folder` with its bytes, by relative path.
std::map<std::string, Bytes> treeOf(const std::string& folder);

std::map<std::string, std::string> settingsOf(const std::string& dbPath);
// Opens (and creates) the database and stores the settings.
void putSettings(const std::string& dbPath, const std::map<std::string, std::string>& settings);

// The plain WAV of the meeting's (encrypted) recording in the account.
Bytes recordingWav(const std::string& accountFolder, const std::string& meetingId);

void setModifiedMs(const std::string& path, std::int64_t ms);

// A backup as the writer makes one, holding `database` as its database and
// no recordings, whose summary names `schemaVersion`; with the cheapest key
// derivation. A `claimedSize` is what the manifest says the database takes
// instead of its real size.
void writeBackupHolding(const std::string& path, const std::string& password, const Bytes& database,
                        std::uint32_t schemaVersion, std::optional<std::uint64_t> claimedSize = std::nullopt);

// The pid of a process that has ended.
long pidOfEndedProcess();

} // namespace cfcore::test
