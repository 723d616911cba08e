/*
 * Scans a SQLite write-ahead log the way SQLite does when it rebuilds its index, to tell a header
 * or frame that fails its checks while later frames of the same log were still written from a log
 * merely cut short at its end. findWalDamage does the work over any WalReadAt callback, and
 * findWalDamageInFile supplies one backed by pread on a read-only descriptor. The header's
 * checksum seeds a running Checksum that each valid frame extends in turn, so frames must be
 * checked in file order and the first failing frame ends the scan.
 */
#include "common/wal_file.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cfcore {

namespace {

// Sizes in bytes; a page size must lie within the two bounds and also be a power of two (checked
// below).
constexpr std::size_t kHeaderSize = 32;
constexpr std::size_t kFrameHeaderSize = 24;
constexpr std::uint32_t kMagic = 0x377f0682;
constexpr std::uint32_t kVersion = 3007000;
constexpr std::uint32_t kMinPageSize = 512;
constexpr std::uint32_t kMaxPageSize = 65536;

// Reads four bytes most significant first whatever the host order: bytes 00 00 02 00 give 512.
std::uint32_t bigEndian(const std::uint8_t* at)
{
    return static_cast<std::uint32_t>(at[0]) << 24 | static_cast<std::uint32_t>(at[1]) << 16
        | static_cast<std::uint32_t>(at[2]) << 8 | static_cast<std::uint32_t>(at[3]);
}

// The same four bytes read least significant first: 00 02 00 00 give 512.
std::uint32_t littleEndian(const std::uint8_t* at)
{
    return static_cast<std::uint32_t>(at[3]) << 24 | static_cast<std::uint32_t>(at[2]) << 16
        | static_cast<std::uint32_t>(at[1]) << 8 | static_cast<std::uint32_t>(at[0]);
}

// SQLite's running checksum of a WAL: pairs of 32-bit words, read in the
// byte order the header's magic names. `size` is a multiple of 8.
struct Checksum {
    bool bigEndianWords = false;
    std::uint32_t first = 0;
    std::uint32_t second = 0;

    // Each 8 bytes feed two words, with unsigned wraparound: first absorbs a plus the previous
    // second, then second absorbs b plus the new first. From zero, a=1 and b=2 give first=1 and
    // second=3. A tail shorter than 8 bytes is skipped.
    void add(const std::uint8_t* data, std::size_t size)
    {
        for (std::size_t i = 0; i + 8 <= size; i += 8) {
            const std::uint32_t a = bigEndianWords ? bigEndian(data + i) : littleEndian(data + i);
            const std::uint32_t b = bigEndianWords ? bigEndian(data + i + 4) : littleEndian(data + i + 4);
            first += a + second;
            second += b + first;
        }
    }

    // The stored pair is always big-endian, whichever order the words were summed in.
    bool matches(const std::uint8_t* stored) const
    {
        return bigEndian(stored) == first && bigEndian(stored + 4) == second;
    }
};

} // namespace

std::optional<WalDamage> findWalDamage(const WalReadAt& read, std::uint64_t fileSize)
{
    std::array<std::uint8_t, kHeaderSize> header{};
    // A file shorter than the header, or a header that cannot be read, reports nothing.
    if (fileSize < kHeaderSize || !read(0, header.data(), header.size()))
        return std::nullopt;
    const std::uint32_t magic = bigEndian(header.data());
    const std::uint32_t pageSize = bigEndian(header.data() + 8);
    const bool pageSizeValid =
        pageSize >= kMinPageSize && pageSize <= kMaxPageSize && (pageSize & (pageSize - 1)) == 0;
    const std::uint64_t frameSize = kFrameHeaderSize + static_cast<std::uint64_t>(pageSize);
    // Only whole frames count, so a torn last frame is ignored: with 4096-byte pages a frame is
    // 4120 bytes, and a file of 32 + 2*4120 + 100 bytes holds 2. With an invalid page size there
    // are none.
    const std::uint64_t frames = pageSizeValid ? (fileSize - kHeaderSize) / frameSize : 0;

    Checksum checksum;
    // The magic's low bit picks the word order for every later checksum.
    checksum.bigEndianWords = (magic & 1) != 0;
    checksum.add(header.data(), 24);
    // The low bit is cleared so that both byte-order variants of the magic match.
    const bool headerValid = (magic & ~1u) == kMagic && pageSizeValid && bigEndian(header.data() + 4) == kVersion
                          && checksum.matches(header.data() + 24);
    if (!headerValid) {
        // SQLite reads such a WAL as empty. Bytes past the header were
        // written as frames of it.
        if (fileSize > kHeaderSize)
            return WalDamage{0, frames};
        return std::nullopt;
    }

    std::vector<std::uint8_t> frame(frameSize);
    for (std::uint64_t i = 0; i < frames; ++i) {
        const std::uint64_t offset = kHeaderSize + i * frameSize;
        if (!read(offset, frame.data(), frame.size()))
            return std::nullopt;
        // The chain advances only past a valid frame. A frame's salts at bytes 8..15 must equal
        // the header's at 16..23, its first word must be nonzero, and its checksum covers its
        // first 8 bytes and then the page.
        Checksum next = checksum;
        next.add(frame.data(), 8);
        next.add(frame.data() + kFrameHeaderSize, pageSize);
        const bool valid = std::memcmp(frame.data() + 8, header.data() + 16, 8) == 0 && bigEndian(frame.data()) != 0
                        && next.matches(frame.data() + 16);
        if (valid) {
            checksum = next;
            continue;
        }
        // Counts later whole frames that carry the header's salts; a failed read stops the count
        // early.
        std::uint64_t later = 0;
        std::array<std::uint8_t, kFrameHeaderSize> laterHeader{};
        for (std::uint64_t j = i + 1; j < frames; ++j) {
            if (!read(kHeaderSize + j * frameSize, laterHeader.data(), laterHeader.size()))
                break;
            if (std::memcmp(laterHeader.data() + 8, header.data() + 16, 8) == 0)
                ++later;
        }
        // No later frame of this log: a torn tail or frames left over from a restarted log, not
        // damage.
        if (later == 0)
            return std::nullopt;
        // For example, frame 3 failing with 2 later matching frames gives an offset of 32 +
        // 3*frameSize and 3 dropped frames.
        return WalDamage{offset, later + 1};
    }
    return std::nullopt;
}

std::optional<WalDamage> findWalDamageInFile(const std::string& path)
{
    // With O_NOFOLLOW, a symlink at `path` fails to open and yields nullopt.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return std::nullopt;
    struct stat st{};
    std::optional<WalDamage> damage;
    // Only a non-empty regular file is scanned; the descriptor is closed on every path below.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        const auto readAt = [fd](std::uint64_t offset, std::uint8_t* data, std::size_t size) {
            std::size_t done = 0;
            while (done < size) {
                const ssize_t got = ::pread(fd, data + done, size - done, static_cast<off_t>(offset + done));
                // An interrupted read is retried; end of file (0 bytes) or any other error makes
                // the read report false.
                if (got < 0 && errno == EINTR)
                    continue;
                if (got <= 0)
                    return false;
                done += static_cast<std::size_t>(got);
            }
            return true;
        };
        damage = findWalDamage(readAt, static_cast<std::uint64_t>(st.st_size));
    }
    ::close(fd);
    return damage;
}

} // namespace cfcore
