/*
 * Keeps each meeting's recording at "<account folder>/recordings/<meeting id>.wav" and works on
 * those files through the recording cipher. Files may be encrypted recordings or older plain WAVs,
 * so listing, export and deletion each check which kind a file is. Listing reports the size of the
 * WAV an export would give back. Export either decrypts as far as the file is readable or copies a
 * plain WAV, always through a PartialFile that is committed only at the end. Test recordings are
 * generated sine tones, written encrypted.
 */
#include "recordings/recording_store.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <numbers>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cfcore/generated/user_texts.h"
#include "common/core_error.h"
#include "common/database.h"
#include "common/file_ops.h"
#include "common/partial_file.h"
#include "recordings/recording_cipher.h"

namespace cfcore {

namespace {

constexpr std::string_view kExtension = ".wav";
constexpr std::size_t kMaxMeetingIdLength = 128;
// Milliseconds in a day: 24 × 60 × 60 × 1000.
constexpr std::int64_t kDayMs = 86'400'000;

// Only letters, digits, '-' and '_' are allowed, so an id can never add a '/' or a '.' to the file
// path built from it.
bool isIdCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// Modification time in milliseconds; for example 10 s and 500,000,000 ns gives 10,500.
std::int64_t modifiedMs(const struct stat& st)
{
    return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1'000'000;
}

[[noreturn]] void throwNotFound()
{
    throw CoreError(CoreErrorCode::badRequest, "录音文件不存在");
}

std::string partlyExportedMessage(const std::optional<std::int64_t>& audioMs)
{
    // Without a known duration the message cannot say how much audio was saved.
    if (!audioMs)
        return std::string(user_texts::recordingDamaged) + "，已导出损坏处之前可读取的部分，其后的部分无法读取";
    return std::string(user_texts::recordingDamaged) + "，已导出损坏处之前的 " + recordingDurationText(*audioMs)
           + "，其后的部分无法读取";
}

// The tone's pitch is 300 to 799 Hz, taken from the meeting id's hash, and its amplitude is 3000.
// The duration is clamped to 0..1 hour. For example 2,500 ms gives 40,000 samples, which is 80,000
// data bytes after the 44-byte header. The one-hour maximum, 57,600,000 samples or 115,200,000
// bytes, still fits the uint32.
std::vector<std::uint8_t> toneWav(const std::string& meetingId, std::int64_t durationMs)
{
    constexpr std::uint32_t sampleRate = 16'000;
    constexpr std::int64_t maxDurationMs = 3'600'000;
    const auto samples = static_cast<std::uint32_t>(std::clamp<std::int64_t>(durationMs, 0, maxDurationMs) * sampleRate / 1000);

    std::vector<std::uint8_t> wav = sampleWavHeader(samples * 2);
    wav.reserve(wav.size() + samples * 2);
    const double frequency = 300.0 + static_cast<double>(std::hash<std::string>{}(meetingId) % 500);
    for (std::uint32_t i = 0; i < samples; ++i) {
        const double value = 3000.0 * std::sin(2.0 * std::numbers::pi * frequency * i / sampleRate);
        // Going through int16 keeps the two's-complement bits of negative samples; the low byte is
        // stored first (little-endian).
        const auto sample = static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(value)));
        wav.push_back(static_cast<std::uint8_t>(sample & 0xFF));
        wav.push_back(static_cast<std::uint8_t>(sample >> 8));
    }
    return wav;
}

} // namespace

// Whole seconds only. For example 3,725,000 ms is 3725 s, shown as 1 hour, 2 minutes, 5 seconds.
// Minutes appear whenever there is at least an hour, even as 0, so 3605 s is 1 hour 0 minutes 5
// seconds.
std::string recordingDurationText(std::int64_t ms)
{
    const std::int64_t seconds = ms / 1000;
    if (seconds == 0)
        return "不到 1 秒";
    std::string text;
    if (seconds >= 3600)
        text += std::to_string(seconds / 3600) + " 小时 ";
    if (seconds >= 60)
        text += std::to_string(seconds / 60 % 60) + " 分 ";
    return text + std::to_string(seconds % 60) + " 秒";
}

bool isValidMeetingId(std::string_view meetingId)
{
    // An id must be 1 to 128 characters long.
    if (meetingId.empty() || meetingId.size() > kMaxMeetingIdLength)
        return false;
    return std::all_of(meetingId.begin(), meetingId.end(), isIdCharacter);
}

std::string recordingsFolderOf(const std::string& accountFolder)
{
    return accountFolder + "/recordings";
}

std::string recordingPathOf(const std::string& accountFolder, const std::string& meetingId)
{
    if (!isValidMeetingId(meetingId))
        throw CoreError(CoreErrorCode::badRequest, "会议标识无效");
    return recordingsFolderOf(accountFolder) + "/" + meetingId + std::string(kExtension);
}

std::vector<RecordingInfo> listRecordingFiles(const std::string& accountFolder)
{
    std::vector<RecordingInfo> recordings;
    const std::string folder = recordingsFolderOf(accountFolder);
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error);
    // A missing folder just means no recordings yet; any other error is reported.
    if (error == std::errc::no_such_file_or_directory)
        return recordings;
    if (error)
        throw CoreError(CoreErrorCode::internalError, "无法读取录音目录：" + error.message());
    for (const auto& entry : it) {
        const std::string name = entry.path().filename().string();
        // A name must be longer than ".wav" itself, so a file named just ".wav" is skipped.
        if (name.size() <= kExtension.size() || !name.ends_with(kExtension))
            continue;
        const std::string meetingId = name.substr(0, name.size() - kExtension.size());
        if (!isValidMeetingId(meetingId))
            continue;
        // O_NOFOLLOW makes symlinks fail to open, so they are skipped like any other file that
        // cannot be opened.
        const int fd = ::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            continue;
        UniqueFd file(fd);
        struct stat st{};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        // The size is the WAV's, as an export gives it back: of a file cut
        // short, what is left of it; of a file that is neither a recording
        // nor a WAV, nothing.
        std::optional<std::uint64_t> size = storedSizeOfRecording(fd);
        if (!size && isPlainRecordingFile(entry.path().string()))
            size = static_cast<std::uint64_t>(st.st_size);
        recordings.push_back({meetingId, size.value_or(kUnreadableRecordingSize), modifiedMs(st)});
    }
    // Newest first; files with the same time are ordered by meeting id, ascending.
    std::sort(recordings.begin(), recordings.end(), [](const RecordingInfo& a, const RecordingInfo& b) {
        return a.createdAtMs != b.createdAtMs ? a.createdAtMs > b.createdAtMs : a.meetingId < b.meetingId;
    });
    return recordings;
}

void exportRecordingFile(const std::string& accountFolder, const std::string& meetingId, const std::string& outputPath,
                         const std::string& recordFolder)
{
    const std::string source = recordingPathOf(accountFolder, meetingId);
    // Only absolute output paths are accepted.
    if (outputPath.empty() || outputPath.front() != '/')
        throw CoreError(CoreErrorCode::badRequest, "导出路径无效");
    const int fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        if (errno == ENOENT)
            throwNotFound();
        throw CoreError(CoreErrorCode::internalError, std::string("无法读取录音文件：") + std::strerror(errno));
    }
    UniqueFd input(fd);
    // A file counts as encrypted when its header reads as a recording's; otherwise it must pass as
    // a plain WAV.
    const bool encrypted = storedSizeOfRecording(input.get()).has_value();
    // Bytes that are neither would be handed out as a WAV they are not.
    if (!encrypted && !isPlainRecordingFile(source))
        throw CoreError(CoreErrorCode::internalError, user_texts::recordingUndecryptable);
    std::optional<PartialFile> out;
    try {
        // Failing to create the output is reported separately from a failed write, with its own
        // text when the folder is not writable.
        out.emplace(outputPath, recordFolder);
    } catch (const FileError& e) {
        if (isFolderNotWritable(e))
            throw CoreError(CoreErrorCode::internalError, user_texts::folderNotWritable);
        throw CoreError(CoreErrorCode::internalError, failureText("导出录音失败：", e));
    }
    std::optional<ReadableRecording> readable;
    try {
        if (encrypted) {
            // The export is the user's own plain WAV: that is what it is for.
            readable = writeReadableRecording(input.get(), recordingsKeyOf(accountFolder), out->fd());
        } else {
            // Plain WAVs are copied in 64 KiB pieces until a read returns 0.
            std::vector<std::uint8_t> buffer(1 << 16);
            while (const std::size_t got = readUpTo(input.get(), buffer.data(), buffer.size()))
                writeAll(out->fd(), buffer.data(), got);
        }
        out->commit();
    } catch (const FileError& e) {
        throw CoreError(CoreErrorCode::internalError, failureText("导出录音失败：", e));
    }
    // What could be read is at the path; the user learns that it ends early.
    if (readable && !readable->complete)
        throw CoreError(CoreErrorCode::internalError, partlyExportedMessage(readable->audioMs));
}

void deleteRecordingFile(const std::string& accountFolder, const std::string& meetingId,
                         const std::string& recordingMeetingId)
{
    const std::string path = recordingPathOf(accountFolder, meetingId);
    // An empty id means nothing is recording. The path is built first, so an invalid id is
    // reported as invalid before the busy check.
    if (!recordingMeetingId.empty() && meetingId == recordingMeetingId)
        throw CoreError(CoreErrorCode::asrSessionBusy, "该会议正在录音，结束会议后才能删除其录音文件");
    try {
        // removeFile returning false is treated as a missing file.
        if (!removeFile(path))
            throwNotFound();
    } catch (const FileError& e) {
        throw CoreError(CoreErrorCode::internalError, std::string("删除录音失败：") + e.what());
    }
}

std::uint32_t deleteRecordingsOlderThan(const std::string& accountFolder, std::uint32_t days, std::int64_t nowMs,
                                        const std::string& recordingMeetingId)
{
    // For example, days 7 puts the cutoff 604,800,000 ms before now, and days 0 puts it at now.
    // Even the uint32 maximum times a day fits in int64.
    const std::int64_t cutoff = nowMs - static_cast<std::int64_t>(days) * kDayMs;
    std::uint32_t deleted = 0;
    for (const RecordingInfo& info : listRecordingFiles(accountFolder)) {
        // Files at or after the cutoff are kept. Unreadable files are listed too, so they are
        // deleted by age like the rest.
        if (info.createdAtMs >= cutoff || info.meetingId == recordingMeetingId)
            continue;
        // A file that cannot be removed is left and not counted; the rest
        // still go.
        try {
            // Listed ids have already passed isValidMeetingId, so building the path here does not
            // throw.
            if (removeFile(recordingPathOf(accountFolder, info.meetingId)))
                ++deleted;
        } catch (const FileError&) {
        }
    }
    return deleted;
}

void writeTestRecording(const std::string& accountFolder, const std::string& meetingId, std::int64_t durationMs)
{
    const std::string path = recordingPathOf(accountFolder, meetingId);
    // The folder is created before the write; -1 gives the file the current time as its
    // modification time.
    createPrivateFolders(recordingsFolderOf(accountFolder));
    writeRecordingFile(path, recordingsKeyOf(accountFolder), toneWav(meetingId, durationMs), -1);
}

} // namespace cfcore
