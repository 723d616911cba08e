/*
 * Makes and checks random UUIDs in the version-4 layout: 16 bytes from libsodium with the version
 * and variant bits forced, printed as lowercase 8-4-4-4-12 hex.
 */
#include "common/uuid.h"

#include <array>
#include <cstdint>
#include <cstdio>

#include <sodium.h>

namespace cfcore {

std::string newUuidV4()
{
    // Initialises libsodium once, on the first call.
    static const bool ready = sodium_init() >= 0;
    (void)ready;
    std::array<std::uint8_t, 16> bytes{};
    randombytes_buf(bytes.data(), bytes.size());
    // The high nibble of byte 6 becomes 4, the digit at text index 14. The top two bits of byte 8
    // become 10, so index 19 is 8, 9, a or b.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
    char text[37];
    std::snprintf(text, sizeof text, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", bytes[0],
                  bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8], bytes[9], bytes[10],
                  bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
    return text;
}

// Accepts hex in either case, though newUuidV4 only writes lowercase.
bool isUuidV4(std::string_view text)
{
    if (text.size() != 36)
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-')
                return false;
            continue;
        }
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex)
            return false;
    }
    const char variant = text[19];
    return text[14] == '4' && (variant == '8' || variant == '9' || variant == 'a' || variant == 'b' || variant == 'A'
                               || variant == 'B');
}

} // namespace cfcore
