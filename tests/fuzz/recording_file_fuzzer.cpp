// Writes a meeting's recording as the live meeting does, sealed or left
// as a killed process leaves it, then cuts and changes its bytes as the
// input says. Reading it must give back exactly what was written or
// refuse it; reading it up to the damage must give a WAV of a leading part
// of what was written, no longer than the size it is listed at, or refuse
// it, and reading it in two steps as a backup does must give the same; and
// going on with what was left must keep a leading part of what was
// written, then what came after, never anything else.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/file_ops.h"
#include "recordings/recording_cipher.h"
#include "recordings/recording_store.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kRecord = cfcore::GrowingRecordingFile::kRecordSamples;

const cfcore::StorageKey& fuzzKey()
{
    static const cfcore::StorageKey key = [] {
        cfcore::StorageKey k;
        for (std::size_t i = 0; i < cfcore::StorageKey::kSize; ++i)
            k.data()[i] = static_cast<unsigned char>(i * 7 + 3);
        return k;
    }();
    return key;
}

int scratchFile()
{
    static const int fd = [] {
        const int opened = ::memfd_create("cf_recording_fuzz", 0);
        if (opened < 0)
            std::abort();
        return opened;
    }();
    return fd;
}

cfcore::UniqueFd handle()
{
    const int fd = ::dup(scratchFile());
    if (fd < 0 || ::lseek(fd, 0, SEEK_SET) < 0)
        std::abort();
    return cfcore::UniqueFd(fd);
}

Bytes samples(std::size_t size, std::uint8_t seed)
{
    Bytes out(size);
    for (std::size_t i = 0; i < size; ++i)
        out[i] = static_cast<std::uint8_t>(i * 31 + seed);
    return out;
}

// The samples of the file as a recording; nullopt when it is refused.
std::optional<Bytes> read()
{
    Bytes wav;
    try {
        const cfcore::UniqueFd fd = handle();
        cfcore::readRecording(fd.get(), fuzzKey(),
                              [&wav](const std::uint8_t* data, std::size_t size) { wav.insert(wav.end(), data, data + size); });
    } catch (const cfcore::CoreError&) {
        return std::nullopt;
    }
    if (wav.size() < 44)
        std::abort();
    return Bytes(wav.begin() + 44, wav.end());
}

std::uint32_t littleEndian(const Bytes& bytes, std::size_t at)
{
    return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8
        | static_cast<std::uint32_t>(bytes[at + 2]) << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

// The WAV of what can be read before the damage; nullopt when nothing can.
std::optional<Bytes> readUpToDamage(bool* complete)
{
    static const int out = [] {
        const int opened = ::memfd_create("cf_recording_fuzz_out", 0);
        if (opened < 0)
            std::abort();
        return opened;
    }();
    if (::ftruncate(out, 0) != 0 || ::lseek(out, 0, SEEK_SET) < 0)
        std::abort();
    try {
        const cfcore::UniqueFd fd = handle();
        *complete = cfcore::writeReadableRecording(fd.get(), fuzzKey(), out).complete;
    } catch (const cfcore::CoreError&) {
        return std::nullopt;
    }
    struct stat st{};
    if (::fstat(out, &st) != 0)
        std::abort();
    Bytes wav(static_cast<std::size_t>(st.st_size));
    if (::pread(out, wav.data(), wav.size(), 0) != static_cast<ssize_t>(wav.size()))
        std::abort();
    return wav;
}

// What a backup packs: the same, measured first, then read in order.
std::optional<Bytes> readInTwo()
{
    Bytes wav;
    try {
        const cfcore::UniqueFd fd = handle();
        const cfcore::ReadableRecording readable = cfcore::measureReadableRecording(fd.get(), fuzzKey());
        const std::uint64_t given = cfcore::readReadableRecording(
            fd.get(), fuzzKey(), readable,
            [&wav](const std::uint8_t* data, std::size_t size) { wav.insert(wav.end(), data, data + size); });
        if (given != wav.size() || given != readable.wavBytes)
            std::abort();
    } catch (const cfcore::CoreError&) {
        return std::nullopt;
    }
    return wav;
}

bool startsWith(const Bytes& whole, const Bytes& part)
{
    return part.size() <= whole.size() && std::equal(part.begin(), part.end(), whole.begin());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 8)
        return 0;
    const std::size_t written = (data[0] % 3) * kRecord + (data[1] | (data[2] & 0x7F) << 8);
    const bool sealed = data[3] & 1;
    const bool cut = data[3] & 2;
    const std::size_t cutAt = data[4] | data[5] << 8 | data[6] << 16;
    const Bytes original = samples(written, data[7]);

    if (::ftruncate(scratchFile(), 0) != 0)
        std::abort();
    {
        cfcore::GrowingRecordingFile file = cfcore::GrowingRecordingFile::create(handle(), fuzzKey());
        file.append(original.data(), original.size());
        if (sealed)
            file.seal();
    }
    struct stat st{};
    if (::fstat(scratchFile(), &st) != 0)
        std::abort();
    const auto fileSize = static_cast<std::size_t>(st.st_size);
    if (sealed && read() != original)
        std::abort();

    if (cut && ::ftruncate(scratchFile(), static_cast<off_t>(cutAt % (fileSize + 1))) != 0)
        std::abort();
    for (std::size_t i = 8; i + 3 < size; i += 4) {
        const std::size_t at = (data[i] | data[i + 1] << 8 | data[i + 2] << 16) % fileSize;
        const std::uint8_t change = data[i + 3];
        std::uint8_t byte = 0;
        if (::pread(scratchFile(), &byte, 1, static_cast<off_t>(at)) == 1) {
            byte ^= change;
            if (::pwrite(scratchFile(), &byte, 1, static_cast<off_t>(at)) != 1)
                std::abort();
        }
    }

    // What opens is what was written, never a changed or shortened version.
    if (const std::optional<Bytes> opened = read(); opened && *opened != original)
        std::abort();

    // Up to the damage: a leading part, a WAV of its own, no longer than
    // listed; the whole of it only when it is complete, and without audio
    // only when the recording had none.
    bool complete = false;
    if (const std::optional<Bytes> wav = readUpToDamage(&complete)) {
        if (wav->size() < 44 || (wav->size() == 44 && !complete) || littleEndian(*wav, 4) != wav->size() - 8 || littleEndian(*wav, 40) != wav->size() - 44)
            std::abort();
        const Bytes part(wav->begin() + 44, wav->end());
        if (!startsWith(original, part) || (complete && part != original))
            std::abort();
        const cfcore::UniqueFd fd = handle();
        const std::optional<std::uint64_t> listed = cfcore::storedSizeOfRecording(fd.get());
        if (!listed || *listed < wav->size())
            std::abort();
    }
    // A backup, which cannot go back to fix the header, packs the very same
    // bytes in two reads.
    if (readInTwo() != readUpToDamage(&complete))
        std::abort();

    // Going on keeps a leading part of what was written.
    std::optional<cfcore::GrowingRecordingFile> left;
    try {
        left = cfcore::GrowingRecordingFile::reopen(handle(), fuzzKey());
    } catch (const cfcore::FileError&) {
        std::abort();
    }
    if (!left)
        return 0;
    const std::uint64_t kept = left->sampleBytes();
    if (kept > original.size())
        std::abort();
    const Bytes more = samples(data[7] % 200, 1);
    left->append(more.data(), more.size());
    left->seal();
    left.reset();
    const std::optional<Bytes> resumed = read();
    if (!resumed || resumed->size() != kept + more.size())
        std::abort();
    const auto split = resumed->begin() + static_cast<std::ptrdiff_t>(kept);
    if (!startsWith(original, Bytes(resumed->begin(), split)) || !std::equal(more.begin(), more.end(), split))
        std::abort();
    return 0;
}
