#pragma once

// The backup's cryptography: the key from the password (Argon2id) and the
// chunked stream (crypto_secretstream_xchacha20poly1305). Key material is
// wiped as soon as it goes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <sodium.h>

#include "backup/backup_format.h"

namespace cfcore {

class SecretKey final {
public:
    SecretKey() = default;
    ~SecretKey();
    SecretKey(const SecretKey&) = delete;
    SecretKey& operator=(const SecretKey&) = delete;

    std::uint8_t* data() { return m_bytes.data(); }
    const std::uint8_t* data() const { return m_bytes.data(); }
    static constexpr std::size_t size() { return crypto_secretstream_xchacha20poly1305_KEYBYTES; }

private:
    std::array<std::uint8_t, crypto_secretstream_xchacha20poly1305_KEYBYTES> m_bytes{};
};

// A password held only as long as it is needed; its bytes are wiped when it
// goes. Taking it wipes the source string too.
class SecretText final {
public:
    SecretText() = default;
    explicit SecretText(std::string& source);
    ~SecretText();
    SecretText(SecretText&& other) noexcept;
    SecretText& operator=(SecretText&&) = delete;
    SecretText(const SecretText&) = delete;
    SecretText& operator=(const SecretText&) = delete;

    std::string_view view() const { return m_text; }

private:
    std::string m_text;
};

// Throws backupError(failed) when libsodium cannot start or runs out of
// memory.
void deriveKey(SecretKey& key, std::string_view password, const std::array<std::uint8_t, kSaltSize>& salt,
               const KdfParams& kdf);
void randomBytes(std::uint8_t* data, std::size_t size);
void wipe(void* data, std::size_t size);

class StreamSealer final {
public:
    // Starts a new stream and gives its header.
    StreamSealer(const SecretKey& key, std::array<std::uint8_t, kStreamHeaderSize>& streamHeader);
    ~StreamSealer();
    StreamSealer(const StreamSealer&) = delete;
    StreamSealer& operator=(const StreamSealer&) = delete;

    std::vector<std::uint8_t> seal(const std::uint8_t* data, std::size_t size, bool final,
                                   const std::uint8_t* additional = nullptr, std::size_t additionalSize = 0);

private:
    crypto_secretstream_xchacha20poly1305_state m_state{};
};

class StreamOpener final {
public:
    // Throws backupError(wrongPasswordOrDamaged) for an unusable header.
    StreamOpener(const SecretKey& key, const std::array<std::uint8_t, kStreamHeaderSize>& streamHeader);
    ~StreamOpener();
    StreamOpener(const StreamOpener&) = delete;
    StreamOpener& operator=(const StreamOpener&) = delete;

    // The plaintext of the next message; *final tells whether it carried the
    // FINAL tag. Throws backupError(wrongPasswordOrDamaged) when it does not
    // authenticate (wrong key, changed, out of order).
    std::vector<std::uint8_t> open(const std::uint8_t* cipher, std::size_t size, bool* final,
                                   const std::uint8_t* additional = nullptr, std::size_t additionalSize = 0);

private:
    crypto_secretstream_xchacha20poly1305_state m_state{};
};

} // namespace cfcore
