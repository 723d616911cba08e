// Feeds arbitrary bytes as the WAL beside an account database, which a
// user's disk supplies: looking for damage must never read past the file,
// and what it finds must lie inside it and count no more frames than the
// file holds.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "common/wal_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::size_t reads = 0;
    const cfcore::WalReadAt read = [data, size, &reads](std::uint64_t offset, std::uint8_t* out, std::size_t length) {
        ++reads;
        if (offset > size || length > size - offset)
            std::abort();
        std::memcpy(out, data + offset, length);
        return true;
    };
    const std::optional<cfcore::WalDamage> damage = cfcore::findWalDamage(read, size);
    if (!damage)
        return 0;
    if (damage->offset >= size)
        std::abort();
    // Frames hold at least a header and a page of 512 bytes.
    if (damage->droppedFrames > size / (24 + 512) + 1)
        std::abort();
    if (damage->offset != 0 && damage->droppedFrames < 2)
        std::abort();
    return 0;
}
