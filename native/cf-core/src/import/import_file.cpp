/*
 * Checks a file the user picked for import, then reads it at a simulated upload pace while hashing
 * it. validateImportFile turns a typed path into an ImportFile holding the canonical path,
 * lower-case extension, size, kind and that kind's byte limit. It refuses with an importValidation
 * CoreError at the first check that fails. pacedUpload then reads the file through a descriptor,
 * lets bytes through only as fast as the elapsed share of a planned duration allows, reports
 * progress, and answers the hex SHA-256 of what it read. The limit stored at validation is held
 * again while reading, because the file can change between the two calls.
 */
#include "import/import_file.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <thread>
#include <vector>

#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/core_error.h"
#include "common/file_ops.h"

namespace cfcore {

namespace {

// One read is up to this size, so the paced loop may run up to one chunk past its current
// allowance before it checks the clock again.
constexpr std::size_t kChunkBytes = 1024 * 1024;

[[noreturn]] void refuse(const std::string& message)
{
    throw CoreError(CoreErrorCode::importValidation, message);
}

// Answers empty when the base name has no dot or ends in one, so "README" and "clip." both fall to
// the unsupported-format refusal. Only the base name is searched, so a dot in a folder name is
// never taken for the extension.
std::string lowerExtensionOf(const std::string& path)
{
    const std::string name = baseNameOf(path);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot + 1 == name.size())
        return {};
    std::string extension = name.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

// Whole gigabytes print as GB and anything else as truncated MB: 3 GiB gives "3 GB", 600 MiB gives
// "600 MB", and 1.5 GiB gives "1536 MB".
std::string megabytes(std::uint64_t bytes)
{
    if (bytes >= 1024ull * 1024 * 1024 && bytes % (1024ull * 1024 * 1024) == 0)
        return std::to_string(bytes / (1024ull * 1024 * 1024)) + " GB";
    return std::to_string(bytes / (1024 * 1024)) + " MB";
}

} // namespace

std::string importTooLargeMessage(bool audio, std::uint64_t limit)
{
    std::string message = audio ? "音频文件超过 " : "视频文件超过 ";
    message += megabytes(limit);
    message += " 的大小限制";
    return message;
}

// The checks run from the cheapest string tests to the file system calls. realpath resolves links
// before stat, so the stored path, size and readability are those of the real target.
ImportFile validateImportFile(const std::string& typedPath, std::uint64_t maxAudioBytes, std::uint64_t maxVideoBytes)
{
    if (typedPath.empty())
        refuse("未选择要导入的文件");
    if (typedPath.find('\0') != std::string::npos)
        refuse("文件路径无效");
    // A relative path would be taken against the core's own working folder,
    // which is no folder the user chose from; materials are refused alike.
    if (typedPath.front() != '/')
        refuse("只能导入本机上的文件");
    const std::string extension = lowerExtensionOf(typedPath);
    const auto known = std::find(kImportExtensions.begin(), kImportExtensions.end(), extension);
    if (extension.empty() || known == kImportExtensions.end())
        refuse("不支持该文件格式，请选择音频（mp3、wav、m4a 等）或视频（mp4、mov、mkv 等）文件");
    // Audio extensions come first in kImportExtensions, so the found index decides the kind:
    // "flac" at index 7 is audio, and "mp4" at index 9 is video.
    const bool audio = static_cast<std::size_t>(known - kImportExtensions.begin()) < kAudioExtensionCount;

    // With a null buffer realpath allocates the result, which is copied into the ImportFile and
    // freed at once.
    char* resolved = ::realpath(typedPath.c_str(), nullptr);
    if (!resolved)
        refuse("文件不存在或无法访问：" + baseNameOf(typedPath));
    ImportFile file;
    file.path = resolved;
    std::free(resolved);
    file.extension = extension;
    struct stat info {};
    if (::stat(file.path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        refuse("所选路径不是普通文件：" + baseNameOf(typedPath));
    if (::access(file.path.c_str(), R_OK) != 0)
        refuse("没有读取该文件的权限：" + baseNameOf(typedPath));
    file.size = static_cast<std::uint64_t>(info.st_size);
    if (file.size == 0)
        refuse("文件为空，无法导入");
    file.audio = audio;
    file.maxBytes = audio ? maxAudioBytes : maxVideoBytes;
    // A file exactly at its limit passes; only a larger one is refused.
    if (file.size > file.maxBytes)
        refuse(importTooLargeMessage(audio, file.maxBytes));
    return file;
}

std::string pacedUpload(const ImportFile& file, const UploadPacing& pacing,
                        const std::function<void(std::uint64_t uploaded, std::uint64_t total)>& progress)
{
    const UniqueFd in = openForReading(file.path);
    return pacedUpload(in.get(), file, pacing, progress);
}

std::string pacedUpload(int fd, const ImportFile& file, const UploadPacing& pacing,
                        const std::function<void(std::uint64_t uploaded, std::uint64_t total)>& progress)
{
    using Clock = std::chrono::steady_clock;
    // A speedFactor of zero or less counts as 1, so the durations below are never divided by zero
    // or turned negative.
    const double speed = pacing.speedFactor > 0 ? pacing.speedFactor : 1.0;
    // The read is spread over the longer of size divided by rate and minimumSeconds. At the
    // default 50 MB/s a 100 MB file takes 2 s and a 10 MB file still takes 1.5 s; a speedFactor of
    // 2 halves both.
    const double totalSeconds =
        std::max(static_cast<double>(file.size) / pacing.bytesPerSecond, pacing.minimumSeconds) / speed;
    const auto interval = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(pacing.reportEverySeconds / speed));

    crypto_hash_sha256_state hash;
    crypto_hash_sha256_init(&hash);
    std::vector<std::uint8_t> chunk(kChunkBytes);

    const Clock::time_point start = Clock::now();
    std::uint64_t sent = 0;
    bool atEnd = false;
    // One chunk; false at the end of the file. The file may have grown since
    // it was checked: what is read is what counts, and no more than its
    // kind may hold is read.
    const auto sendChunk = [&] {
        const std::size_t read = readUpTo(fd, chunk.data(), chunk.size());
        if (read == 0)
            return false;
        sent += read;
        if (sent > file.maxBytes)
            refuse(importTooLargeMessage(file.audio, file.maxBytes));
        crypto_hash_sha256_update(&hash, chunk.data(), read);
        return true;
    };
    for (;;) {
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        // share is the capped fraction of the planned time gone by, and allowed is that fraction
        // of the checked size. For example, 0.5 s into a 2 s plan for 100 MB allows 25 MB to have
        // been read.
        const double share = std::min(1.0, elapsed / totalSeconds);
        const auto allowed = static_cast<std::uint64_t>(share * static_cast<double>(file.size));
        while (!atEnd && sent < allowed)
            atEnd = !sendChunk();
        // Once time is up, everything left is read in one go, including bytes the file gained
        // after validation, up to maxBytes.
        if (share >= 1.0 && !atEnd) {
            while (sendChunk()) {
            }
            atEnd = true;
        }
        // The loop ends only when the time has passed and the end has been seen, so a file that
        // ends early still waits out its planned time.
        if (atEnd && share >= 1.0)
            break;
        // The reported count never exceeds the allowance, even when a whole chunk ran past it.
        progress(std::min(sent, allowed), file.size);
        std::this_thread::sleep_for(interval);
    }
    // The final report passes sent as both values, so a file that grew or shrank still ends at its
    // full total.
    progress(sent, sent);

    std::uint8_t digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256_final(&hash, digest);
    // Two hex digits per digest byte plus the terminating null.
    char hex[crypto_hash_sha256_BYTES * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    return hex;
}

} // namespace cfcore
