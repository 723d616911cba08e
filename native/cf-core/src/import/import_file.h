#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace cfcore {

// The first nine are audio, the rest video.
inline constexpr std::array<std::string_view, 21> kImportExtensions = {
    "mp3", "wav", "m4a", "wma", "aac", "ogg", "amr", "flac", "aiff", "mp4", "wmv",
    "m4v", "flv", "rmvb", "dat", "mov", "mkv", "webm", "avi", "mpeg", "3gp"};
inline constexpr std::size_t kAudioExtensionCount = 9;
inline constexpr std::uint64_t kMaxAudioBytes = 600ull * 1024 * 1024;
inline constexpr std::uint64_t kMaxVideoBytes = 3ull * 1024 * 1024 * 1024;

struct ImportFile {
    // The file's canonical path, its lower-case extension and its size.
    std::string path;
    std::string extension;
    std::uint64_t size = 0;
    // The most its kind may hold, which the copy holds it to as well.
    std::uint64_t maxBytes = UINT64_MAX;
    bool audio = true;
};

// Why a file of this kind is refused for being larger than `limit`.
std::string importTooLargeMessage(bool audio, std::uint64_t limit);

// Checks a file the user chose for an import: it is named by an absolute
// path and exists, is a readable regular file with one of the accepted
// extensions and within the size of its kind. Throws CoreError with
// IMPORT_VALIDATION and the reason.
// `maxAudioBytes` and `maxVideoBytes` are there for tests.
ImportFile validateImportFile(const std::string& typedPath, std::uint64_t maxAudioBytes = kMaxAudioBytes,
                              std::uint64_t maxVideoBytes = kMaxVideoBytes);

struct UploadPacing {
    double bytesPerSecond = 50.0 * 1000 * 1000;
    double minimumSeconds = 1.5;
    double reportEverySeconds = 0.1;
    // Divides every duration above.
    double speedFactor = 1.0;
};

// Sends the file at the paced rate, reading it in 1 MiB chunks, and
// answers the SHA-256 of its bytes, in hexadecimal. Nothing of it is
// written anywhere: the media never lies on disk outside the user's own
// file. `progress` gets the bytes sent so far and the total about every
// report interval, and once at the end. A failed read throws FileError, and
// CoreError with IMPORT_VALIDATION as soon as the file has grown past
// `file.maxBytes`.
std::string pacedUpload(const ImportFile& file, const UploadPacing& pacing,
                        const std::function<void(std::uint64_t uploaded, std::uint64_t total)>& progress);
// The same from `fd`, open for reading at the file's start, which stays open.
std::string pacedUpload(int fd, const ImportFile& file, const UploadPacing& pacing,
                        const std::function<void(std::uint64_t uploaded, std::uint64_t total)>& progress);

} // namespace cfcore
