#pragma once

#include <cstdint>

#include <QList>
#include <QString>

#include "native/generated/core_types.h"

namespace cf {

// "512 B", "1.5 KB", "5120.0 MB": megabytes are the largest unit.
QString formatSize(std::uint64_t bytes);

// "录音 " and the first 8 characters of the meeting id.
QString recordingLabel(const RecordingInfo& info);

// A path longer than 40 characters as "..." and its last 40.
QString truncatePath(const QString& path);

// "1.5 KB · 2025-03-07 09:05", the second line of a row; "录音文件已损坏 · …"
// for a recording of which nothing can be read.
QString recordingDetails(const RecordingInfo& info);

// "confera_recording_<id>.wav".
QString defaultRecordingFileName(const QString& meetingId);

// How many of `recordings` were made before `nowMs` less `days` days.
int countRecordingsOlderThan(const QList<RecordingInfo>& recordings, int days, std::int64_t nowMs);

} // namespace cf
