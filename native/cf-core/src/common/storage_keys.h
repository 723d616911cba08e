#pragma once

// The keys the core's files are encrypted with. Each data root has one
// master key of 32 random bytes, kept in the desktop's secret service when
// one answers, else in "<data root>/.keys/master.key" (0600 in a 0700
// folder). Every database and every account's recordings have a key of
// their own derived from it. No key is ever logged, shown or written
// anywhere else.

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace cfcore {

// 32 key bytes, wiped when they go.
class StorageKey final {
public:
    static constexpr std::size_t kSize = 32;

    StorageKey() = default;
    ~StorageKey();
    StorageKey(const StorageKey& other) = default;
    StorageKey& operator=(const StorageKey& other) = default;

    unsigned char* data() { return m_bytes.data(); }
    const unsigned char* data() const { return m_bytes.data(); }
    bool operator==(const StorageKey& other) const;

private:
    std::array<unsigned char, kSize> m_bytes{};
};

enum class KeySource { secretService, keyFile };

// The master key of `dataRoot`, loaded (or made, the first time) once per
// process. When the secret service and the key file hold different keys
// the one that opens the existing databases is used; when neither does
// that is a DatabaseError, as is a key that cannot be kept. Call it with the data root locked.
StorageKey masterKeyOf(const std::string& dataRoot);
// Where the master key of `dataRoot` came from; masterKeyOf first.
KeySource masterKeySourceOf(const std::string& dataRoot);

// The data root's own database (auth.db).
StorageKey authDatabaseKey(const std::string& dataRoot);
// An account folder's ("<data root>/<name>") database and recordings.
StorageKey accountDatabaseKey(const std::string& dataRoot, const std::string& accountFolderName);
StorageKey recordingsKey(const std::string& dataRoot, const std::string& accountFolderName);

std::string keyFolderOf(const std::string& dataRoot);
std::string keyFilePathOf(const std::string& dataRoot);

// Forgets the master keys loaded so far, so the next use reads them again.
// For tests.
void forgetLoadedMasterKeys();

} // namespace cfcore
