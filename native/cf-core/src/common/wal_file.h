#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace cfcore {

// What a WAL file holds past a frame that SQLite cannot read: when it
// rebuilds its index of the WAL, it keeps the frames before the first one
// whose salts or checksum fail and silently drops that frame and every one
// after it. With SQLCipher the pages in the frames are encrypted; the WAL
// header and the frame headers are SQLite's own, in the clear.
struct WalDamage {
    // Where the frame that fails begins; 0 when the WAL's own header fails.
    std::uint64_t offset = 0;
    // The frames SQLite would drop that were written for the same WAL (with
    // its header's salts): the damaged one and the ones after it.
    std::uint64_t droppedFrames = 0;
};

// Reads `size` bytes at `offset` into `data`; false when fewer are there.
using WalReadAt = std::function<bool(std::uint64_t offset, std::uint8_t* data, std::size_t size)>;

// Looks at a WAL of `fileSize` bytes read through `read`. Damage is a
// frame that fails while a later frame still carries the header's salts,
// or a header that fails over a file holding more than it: the frames
// that SQLite would drop there were written, not left half written by an
// interrupted write at the end. An empty WAL, one cut inside its last
// frame, and the old frames left past a restarted WAL are no damage.
std::optional<WalDamage> findWalDamage(const WalReadAt& read, std::uint64_t fileSize);
// The same over the file at `path`; nullopt when it is missing or empty.
std::optional<WalDamage> findWalDamageInFile(const std::string& path);

} // namespace cfcore
