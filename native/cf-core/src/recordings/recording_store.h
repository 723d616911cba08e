#pragma once

// The account's recordings: one WAV file per meeting in the folder
// "recordings" of the account folder, named after the meeting id, kept
// encrypted under the account's recordings key (recording_cipher.h).

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "cfcore/generated/core_types.h"
#include "common/core_error.h"

namespace cfcore {

// Meeting ids become file names: only letters, digits, '-' and '_', at most
// 128 of them, so no id can name a path outside the recordings folder.
bool isValidMeetingId(std::string_view meetingId);

std::string recordingsFolderOf(const std::string& accountFolder);
// Throws CoreError ("BAD_REQUEST") for an invalid id.
std::string recordingPathOf(const std::string& accountFolder, const std::string& meetingId);

// The size a recording is listed with when it is neither an encrypted
// recording nor a WAV: its export can give back nothing.
inline constexpr std::uint64_t kUnreadableRecordingSize = 0;

// Newest first; the time is the file's modification time, the size the
// plain WAV's. A missing folder is an empty list; files that are not named
// as recordings are skipped.
std::vector<RecordingInfo> listRecordingFiles(const std::string& accountFolder);

// Copies the recording to `outputPath` through a partial file beside it
// (recorded in `recordFolder`) and a rename. A folder that cannot be written
// is refused with user_texts::folderNotWritable.
void exportRecordingFile(const std::string& accountFolder, const std::string& meetingId,
                         const std::string& outputPath, const std::string& recordFolder);

// "1 小时 2 分 3 秒", "2 分 3 秒", "3 秒", "不到 1 秒": how long a recording's
// audio is, in the user's words.
std::string recordingDurationText(std::int64_t ms);

// `recordingMeetingId` is the meeting being recorded now (empty: none); its
// recording is never deleted.
void deleteRecordingFile(const std::string& accountFolder, const std::string& meetingId,
                         const std::string& recordingMeetingId);
// Deletes the recordings made before nowMs - days × 24 h; returns how many.
std::uint32_t deleteRecordingsOlderThan(const std::string& accountFolder, std::uint32_t days, std::int64_t nowMs,
                                        const std::string& recordingMeetingId);

// Writes a short 16 kHz mono 16-bit WAV (a quiet tone that differs by
// meeting) as the meeting's recording. For tests, until the live meeting
// records real audio.
void writeTestRecording(const std::string& accountFolder, const std::string& meetingId, std::int64_t durationMs);

} // namespace cfcore
