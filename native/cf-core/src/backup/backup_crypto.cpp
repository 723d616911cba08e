/*
 * Wraps libsodium for the backup: Argon2id key derivation from a password, random bytes, wiping,
 * and the xchacha20poly1305 secretstream that seals and opens a chunked stream. SecretText and
 * SecretKey zero their bytes when destroyed, and the sealer and opener zero their stream state the
 * same way. A StreamSealer produces the header that the matching StreamOpener needs. Messages must
 * be opened in the order they were sealed, and the last one carries the FINAL tag. Failures to
 * start libsodium, derive a key or authenticate a message are thrown as backupError.
 */
#include "backup/backup_crypto.h"

#include "backup/backup_error.h"

namespace cfcore {

namespace {

void startSodium()
{
    // Thread-safe and cheap after the first call.
    if (sodium_init() < 0)
        throw backupError(BackupFailure::failed, "libsodium 初始化失败");
}

} // namespace

SecretText::SecretText(std::string& source)
    : m_text(source)
{
    // The string is copied into m_text first, then the caller's bytes are zeroed and the string
    // emptied, so only this object holds the password.
    sodium_memzero(source.data(), source.size());
    source.clear();
}

SecretText::~SecretText()
{
    // Zeroes the bytes before std::string releases its buffer.
    sodium_memzero(m_text.data(), m_text.size());
}

SecretText::SecretText(SecretText&& other) noexcept
    : m_text(other.m_text)
{
    // The text is copied and the source is zeroed and emptied, so after the move the password
    // lives in one place only.
    sodium_memzero(other.m_text.data(), other.m_text.size());
    other.m_text.clear();
}

SecretKey::~SecretKey()
{
    sodium_memzero(m_bytes.data(), m_bytes.size());
}

void deriveKey(SecretKey& key, std::string_view password, const std::array<std::uint8_t, kSaltSize>& salt,
               const KdfParams& kdf)
{
    static_assert(kSaltSize == crypto_pwhash_SALTBYTES);
    startSodium();
    // opsLimit and memLimit come from the caller's KdfParams; a nonzero result is reported as
    // failed.
    if (crypto_pwhash(key.data(), key.size(), password.data(), password.size(), salt.data(),
                      static_cast<unsigned long long>(kdf.opsLimit), static_cast<std::size_t>(kdf.memLimit),
                      crypto_pwhash_ALG_ARGON2ID13)
        != 0)
        throw backupError(BackupFailure::failed, "无法由密码生成密钥（内存不足）");
}

void randomBytes(std::uint8_t* data, std::size_t size)
{
    startSodium();
    randombytes_buf(data, size);
}

void wipe(void* data, std::size_t size)
{
    sodium_memzero(data, size);
}

StreamSealer::StreamSealer(const SecretKey& key, std::array<std::uint8_t, kStreamHeaderSize>& streamHeader)
{
    static_assert(kStreamHeaderSize == crypto_secretstream_xchacha20poly1305_HEADERBYTES);
    startSodium();
    // init_push fills streamHeader with a fresh header, which must be stored so that the reader
    // can start the same stream.
    crypto_secretstream_xchacha20poly1305_init_push(&m_state, streamHeader.data(), key.data());
}

StreamSealer::~StreamSealer()
{
    sodium_memzero(&m_state, sizeof m_state);
}

std::vector<std::uint8_t> StreamSealer::seal(const std::uint8_t* data, std::size_t size, bool final,
                                             const std::uint8_t* additional, std::size_t additionalSize)
{
    // Each ciphertext is ABYTES (17) longer than its plaintext, so 100 bytes seal to 117.
    std::vector<std::uint8_t> cipher(size + crypto_secretstream_xchacha20poly1305_ABYTES);
    // The FINAL tag lets the reader tell a complete stream from one cut short.
    const unsigned char tag = final ? crypto_secretstream_xchacha20poly1305_TAG_FINAL
                                    : crypto_secretstream_xchacha20poly1305_TAG_MESSAGE;
    crypto_secretstream_xchacha20poly1305_push(&m_state, cipher.data(), nullptr, data, size, additional, additionalSize,
                                               tag);
    return cipher;
}

StreamOpener::StreamOpener(const SecretKey& key, const std::array<std::uint8_t, kStreamHeaderSize>& streamHeader)
{
    startSodium();
    // init_pull rejects a header it cannot use, which is reported the same way as a wrong
    // password.
    if (crypto_secretstream_xchacha20poly1305_init_pull(&m_state, streamHeader.data(), key.data()) != 0)
        throw backupError(BackupFailure::wrongPasswordOrDamaged);
}

StreamOpener::~StreamOpener()
{
    sodium_memzero(&m_state, sizeof m_state);
}

std::vector<std::uint8_t> StreamOpener::open(const std::uint8_t* cipher, std::size_t size, bool* final,
                                             const std::uint8_t* additional, std::size_t additionalSize)
{
    // Input shorter than ABYTES cannot hold a tag, and the check also keeps the size subtraction
    // below from wrapping.
    if (size < crypto_secretstream_xchacha20poly1305_ABYTES)
        throw backupError(BackupFailure::wrongPasswordOrDamaged);
    std::vector<std::uint8_t> plain(size - crypto_secretstream_xchacha20poly1305_ABYTES);
    unsigned char tag = 0;
    // The additional data must match what was given to seal for this message, or the pull fails.
    if (crypto_secretstream_xchacha20poly1305_pull(&m_state, plain.data(), nullptr, &tag, cipher, size, additional,
                                                   additionalSize)
        != 0)
        throw backupError(BackupFailure::wrongPasswordOrDamaged);
    // The writer only ever uses these two tags.
    if (tag != crypto_secretstream_xchacha20poly1305_TAG_MESSAGE && tag != crypto_secretstream_xchacha20poly1305_TAG_FINAL)
        throw backupError(BackupFailure::wrongPasswordOrDamaged);
    *final = tag == crypto_secretstream_xchacha20poly1305_TAG_FINAL;
    return plain;
}

} // namespace cfcore
