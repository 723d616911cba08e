/*
 * Derives the per-data-root encryption keys and caches the master key. masterKeyOf loads each data
 * root's master once, under one mutex. loadMasterKey reads the secret service and the key file.
 * When they disagree it test-opens the existing encrypted databases; when both are empty it makes
 * and keeps a new random key. Database and recordings keys are never stored: auth.db's is a subkey
 * of the master, and each account's keys are subkeys of accountKeyFrom's per-folder key.
 */
#include "common/storage_keys.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/database.h"
#include "common/file_ops.h"
#include "common/secret_service.h"

namespace cfcore {

namespace {

// Changing this context or any id below changes every derived key, and existing databases no
// longer open.
constexpr char kKdfContext[crypto_kdf_CONTEXTBYTES + 1] = "cfstore1";
// Distinct ids under one parent key give unrelated subkeys, so the auth database, the account
// databases and the recordings each get their own key.
constexpr std::uint64_t kAccountDatabaseId = 1;
constexpr std::uint64_t kAuthDatabaseId = 2;
constexpr std::uint64_t kRecordingsId = 3;

static_assert(crypto_kdf_KEYBYTES == StorageKey::kSize && crypto_generichash_BYTES == StorageKey::kSize);

struct LoadedKey {
    StorageKey key;
    KeySource source;
};

std::mutex& keysMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::map<std::string, LoadedKey>& loadedKeys()
{
    static std::map<std::string, LoadedKey> keys;
    return keys;
}

// sodium_init returns 0, or 1 when already initialised, and -1 on failure, so only a negative
// result is an error.
void requireSodium()
{
    if (sodium_init() < 0)
        throw DatabaseError("libsodium 无法初始化");
}

// The buffer holds 64 hex digits plus the NUL that sodium_bin2hex writes; it is wiped after the
// copy, and the caller wipes the returned string.
std::string toHex(const StorageKey& key)
{
    std::array<char, StorageKey::kSize * 2 + 1> hex{};
    sodium_bin2hex(hex.data(), hex.size(), key.data(), StorageKey::kSize);
    std::string text(hex.data(), StorageKey::kSize * 2);
    sodium_memzero(hex.data(), hex.size());
    return text;
}

// Anything but exactly 64 hex digits that decode to 32 bytes reads as no key from the service.
std::optional<StorageKey> fromHex(const std::string& text)
{
    StorageKey key;
    std::size_t length = 0;
    if (text.size() != StorageKey::kSize * 2
        || sodium_hex2bin(key.data(), StorageKey::kSize, text.data(), text.size(), nullptr, &length, nullptr) != 0
        || length != StorageKey::kSize)
        return std::nullopt;
    return key;
}

void wipe(std::string& text)
{
    sodium_memzero(text.data(), text.size());
    text.clear();
}

StorageKey subkey(const StorageKey& from, std::uint64_t id)
{
    StorageKey key;
    crypto_kdf_derive_from_key(key.data(), StorageKey::kSize, id, kKdfContext, from.data());
    return key;
}

// Keyed BLAKE2b of "account:<folder>" under the master, so each account folder name yields its own
// parent key for subkey.
StorageKey accountKeyFrom(const StorageKey& master, const std::string& accountFolderName)
{
    const std::string label = "account:" + accountFolderName;
    StorageKey key;
    crypto_generichash(key.data(), StorageKey::kSize, reinterpret_cast<const unsigned char*>(label.data()),
                       label.size(), master.data(), StorageKey::kSize);
    return key;
}

// lstat is used, so a symlink never counts as a database, and neither does an empty file.
bool isRealFile(const std::string& path)
{
    struct stat st{};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

// Whether `master` opens the encrypted databases already in the data root:
// nullopt when there are none to tell.
std::optional<bool> opensExistingData(const std::string& dataRoot, const StorageKey& master)
{
    const std::string auth = dataRoot + "/auth.db";
    if (isRealFile(auth) && !isPlainDatabaseFile(auth))
        return databaseKeyOpens(auth, subkey(master, kAuthDatabaseId));
    std::error_code error;
    // Hidden entries such as .keys are skipped, and the first encrypted account database met
    // decides. An unreadable data root yields no entries and so nullopt.
    for (const auto& entry : std::filesystem::directory_iterator(dataRoot, error)) {
        const std::string name = entry.path().filename().string();
        const std::string db = entry.path().string() + "/confera.db";
        if (name.empty() || name.front() == '.' || !isRealFile(db) || isPlainDatabaseFile(db))
            continue;
        return databaseKeyOpens(db, subkey(accountKeyFrom(master, name), kAccountDatabaseId));
    }
    return std::nullopt;
}

std::optional<StorageKey> readKeyFile(const std::string& dataRoot)
{
    const std::string path = keyFilePathOf(dataRoot);
    // A missing file means no key. A symlink or any other open failure throws instead of leading
    // to a new key.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        if (errno == ENOENT)
            return std::nullopt;
        throw DatabaseError("无法读取密钥文件 " + path + "：" + std::strerror(errno));
    }
    UniqueFd file(fd);
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != static_cast<off_t>(StorageKey::kSize))
        throw DatabaseError("密钥文件 " + path + " 已损坏");
    // A key file left with wider rights by hand is narrowed again.
    if ((st.st_mode & 077) != 0)
        ::fchmod(fd, 0600);
    StorageKey key;
    if (readUpTo(fd, key.data(), StorageKey::kSize) != StorageKey::kSize)
        throw DatabaseError("密钥文件 " + path + " 已损坏");
    return key;
}

void writeKeyFile(const std::string& dataRoot, const StorageKey& key)
{
    const std::string folder = keyFolderOf(dataRoot);
    const std::string path = keyFilePathOf(dataRoot);
    try {
        createPrivateFolders(folder);
        if (::chmod(folder.c_str(), 0700) != 0)
            throw FileError("cannot protect " + folder, errno);
        std::string tempPath;
        // The key is written and synced under a temporary name first, so the real path only ever
        // appears with all 32 bytes in it.
        UniqueFd out = createTempFileNextTo(path, &tempPath);
        try {
            writeAll(out.get(), key.data(), StorageKey::kSize);
            syncFile(out.get());
            out.close();
            // link, not rename: a key file that is there is never replaced.
            if (::link(tempPath.c_str(), path.c_str()) != 0)
                throw FileError("cannot create " + path, errno);
            ::unlink(tempPath.c_str());
            syncFolder(folder);
        } catch (...) {
            ::unlink(tempPath.c_str());
            // The temporary file is removed on any failure, including when link finds a key file
            // already there.
            throw;
        }
    } catch (const std::runtime_error& e) {
        throw DatabaseError(std::string("无法保存数据加密密钥：") + e.what());
    }
}

void logSource(const std::string& dataRoot, KeySource source)
{
    if (source == KeySource::secretService)
        std::fprintf(stderr, "[cf-core] 数据加密密钥保存在系统密钥服务中\n");
    else
        std::fprintf(stderr, "[cf-core] 数据加密密钥保存在密钥文件 %s 中（未找到系统密钥服务）\n",
                     keyFilePathOf(dataRoot).c_str());
}

// Example: the service holds A and the file holds B. A wins if it opens the existing data or there
// is none to test. B wins only if it provably opens it; otherwise the load fails. A single key
// found is taken untested.
LoadedKey loadMasterKey(const std::string& dataRoot)
{
    requireSodium();
    std::string secretText;
    const SecretService::Lookup lookup = SecretService::lookup(dataRoot, &secretText);
    const std::optional<StorageKey> fromSecret =
        lookup == SecretService::Lookup::found ? fromHex(secretText) : std::nullopt;
    wipe(secretText);
    const std::optional<StorageKey> fromFile = readKeyFile(dataRoot);

    if (fromSecret && fromFile && !(*fromSecret == *fromFile)) {
        if (opensExistingData(dataRoot, *fromSecret).value_or(true))
            return {*fromSecret, KeySource::secretService};
        if (opensExistingData(dataRoot, *fromFile).value_or(false))
            return {*fromFile, KeySource::keyFile};
        throw DatabaseError("系统密钥服务与密钥文件中的密钥都无法打开本机已加密的数据");
    }
    if (fromSecret)
        return {*fromSecret, KeySource::secretService};
    if (fromFile)
        return {*fromFile, KeySource::keyFile};

    // No key anywhere but encrypted databases present means their key is lost; a fresh key could
    // not open them, so the load stops.
    StorageKey made;
    randombytes_buf(made.data(), StorageKey::kSize);
    if (opensExistingData(dataRoot, made).has_value())
        throw DatabaseError("本机已加密的数据的密钥已丢失（系统密钥服务与密钥文件中都没有），数据无法打开");
    // The service is skipped only when it did not answer at all; if storing fails, the key goes to
    // the key file instead.
    if (lookup != SecretService::Lookup::unavailable) {
        std::string hex = toHex(made);
        const bool stored = SecretService::store(dataRoot, hex);
        wipe(hex);
        if (stored)
            return {made, KeySource::secretService};
    }
    // writeKeyFile throws when the key cannot be kept, so a key that would be lost with the
    // process is never returned.
    writeKeyFile(dataRoot, made);
    return {made, KeySource::keyFile};
}

} // namespace

StorageKey::~StorageKey()
{
    sodium_memzero(m_bytes.data(), m_bytes.size());
}

bool StorageKey::operator==(const StorageKey& other) const
{
    return sodium_memcmp(m_bytes.data(), other.m_bytes.data(), kSize) == 0;
}

// The load runs under the lock, so concurrent first calls for one data root load, or create, its
// key only once.
StorageKey masterKeyOf(const std::string& dataRoot)
{
    std::lock_guard lock(keysMutex());
    auto& keys = loadedKeys();
    if (const auto known = keys.find(dataRoot); known != keys.end())
        return known->second.key;
    const LoadedKey loaded = loadMasterKey(dataRoot);
    logSource(dataRoot, loaded.source);
    keys.emplace(dataRoot, loaded);
    return loaded.key;
}

// masterKeyOf takes the lock itself and std::mutex is not recursive, so it runs before locking
// here.
KeySource masterKeySourceOf(const std::string& dataRoot)
{
    masterKeyOf(dataRoot);
    std::lock_guard lock(keysMutex());
    return loadedKeys().at(dataRoot).source;
}

StorageKey authDatabaseKey(const std::string& dataRoot)
{
    return subkey(masterKeyOf(dataRoot), kAuthDatabaseId);
}

StorageKey accountDatabaseKey(const std::string& dataRoot, const std::string& accountFolderName)
{
    // Uses the same per-account parent key as recordingsKey; the two are told apart only by the
    // subkey id.
    return subkey(accountKeyFrom(masterKeyOf(dataRoot), accountFolderName), kAccountDatabaseId);
}

StorageKey recordingsKey(const std::string& dataRoot, const std::string& accountFolderName)
{
    return subkey(accountKeyFrom(masterKeyOf(dataRoot), accountFolderName), kRecordingsId);
}

std::string keyFolderOf(const std::string& dataRoot)
{
    return dataRoot + "/.keys";
}

std::string keyFilePathOf(const std::string& dataRoot)
{
    return keyFolderOf(dataRoot) + "/master.key";
}

void forgetLoadedMasterKeys()
{
    std::lock_guard lock(keysMutex());
    loadedKeys().clear();
}

} // namespace cfcore
