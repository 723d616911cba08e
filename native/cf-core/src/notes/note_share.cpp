/*
 * Makes and checks the secrets of a share link. The token and the password are drawn from
 * getrandom; the token becomes 32 hex digits and the password six letters or digits. libsodium
 * then hashes the token with an unkeyed crypto_generichash and the password with
 * crypto_pwhash_str.
 */
#include "notes/note_share.h"

#include <cerrno>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include <sodium.h>
#include <sys/random.h>

namespace cfcore {

namespace {

void fillRandom(std::uint8_t* bytes, std::size_t size)
{
    std::size_t filled = 0;
    // Loops because getrandom may return fewer bytes than asked. EINTR is retried; any other error
    // throws.
    while (filled < size) {
        const ssize_t got = getrandom(bytes + filled, size - filled, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw std::runtime_error("无法读取系统随机数，分享链接未创建");
        }
        filled += static_cast<std::size_t>(got);
    }
}

// Writes two lowercase digits per byte, high nibble first: 0xA5 becomes "a5", so 16 bytes become
// 32 characters.
std::string hex(const std::uint8_t* bytes, std::size_t size)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        out.push_back(kDigits[bytes[i] >> 4]);
        out.push_back(kDigits[bytes[i] & 0x0F]);
    }
    return out;
}

void ensureSodium()
{
    if (sodium_init() < 0)
        throw std::runtime_error("加密库初始化失败，分享链接未创建");
}

} // namespace

NoteShareSecret newShareSecret()
{
    NoteShareSecret secret;
    std::uint8_t token[16];
    fillRandom(token, sizeof token);
    secret.token = hex(token, sizeof token);
    // Wipes the raw bytes; the hex text in secret.token still holds the same value.
    sodium_memzero(token, sizeof token);

    static constexpr char kAlphabet[] = "ABCDEFGHJKMNPQRSTUVWXYZ23456789";
    constexpr unsigned kAlphabetSize = sizeof kAlphabet - 1;
    // Bytes at or past the largest multiple of the alphabet's size are
    // drawn again, so every character is equally likely.
    constexpr unsigned kLimit = 256 - 256 % kAlphabetSize;
    // The alphabet has 31 characters, so kLimit is 248: bytes 248 to 255 are drawn again, and each
    // character covers exactly 8 byte values.
    while (secret.password.size() < 6) {
        std::uint8_t byte = 0;
        fillRandom(&byte, 1);
        if (byte < kLimit)
            secret.password.push_back(kAlphabet[byte % kAlphabetSize]);
    }
    return secret;
}

std::string shareUrlOf(const std::string& token)
{
    std::string url = "https://";
    url.append(kShareHost).append("/n/").append(token);
    return url;
}

std::string hashShareToken(const std::string& token)
{
    // The hash is unsalted and unkeyed, so the same token always gives the same digest, and a
    // presented token can be looked up by its hash.
    ensureSodium();
    std::uint8_t digest[32];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(token.data()), token.size(),
                       nullptr, 0);
    return hex(digest, sizeof digest);
}

std::string hashSharePassword(const std::string& password)
{
    ensureSodium();
    std::vector<char> out(crypto_pwhash_STRBYTES);
    if (crypto_pwhash_str(out.data(), password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE)
        != 0)
        throw std::runtime_error("分享密码处理失败，分享链接未创建");
    // crypto_pwhash_str writes a NUL-terminated string, and the constructor stops at that NUL.
    return std::string(out.data());
}

bool sharePasswordMatches(const std::string& storedHash, const std::string& password)
{
    ensureSodium();
    // Only a return of 0 is a match; any other result, including one for a malformed stored hash,
    // is false.
    return crypto_pwhash_str_verify(storedHash.c_str(), password.data(), password.size()) == 0;
}

} // namespace cfcore
