#include "features/recordings/logic/recording_format.h"

#include <limits>

#include "core/errors/user_text.h"
#include "core/format/meeting_time.h"
#include "core/format/rune_text.h"

namespace cf {

namespace {

constexpr std::int64_t kKilobyte = 1024;
constexpr std::int64_t kMegabyte = 1024 * 1024;
constexpr qsizetype kLabelIdLength = 8;
constexpr qsizetype kPathTail = 40;
constexpr std::int64_t kDayMs = 86'400'000;

QString oneDecimal(std::int64_t bytes, std::int64_t unit)
{
    return QString::number(static_cast<double>(bytes) / static_cast<double>(unit), 'f', 1);
}

} // namespace

QString formatSize(std::uint64_t bytes)
{
    constexpr auto kLargest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    const auto size = static_cast<std::int64_t>(bytes > kLargest ? kLargest : bytes);
    if (size < kKilobyte)
        return QString::number(size) + QStringLiteral(" B");
    if (size < kMegabyte)
        return oneDecimal(size, kKilobyte) + QStringLiteral(" KB");
    return oneDecimal(size, kMegabyte) + QStringLiteral(" MB");
}

QString recordingLabel(const RecordingInfo& info)
{
    return QStringLiteral("录音 ") + leftRunes(info.meetingId, kLabelIdLength);
}

// Counted in code points like every user text: a character outside the
// Basic Multilingual Plane is one, and its surrogate pair is never split.
QString truncatePath(const QString& path)
{
    if (runeCount(path) <= kPathTail)
        return path;
    qsizetype start = path.size();
    for (qsizetype runes = 0; runes < kPathTail; ++runes) {
        --start;
        if (start > 0 && path.at(start).isLowSurrogate() && path.at(start - 1).isHighSurrogate())
            --start;
    }
    return QStringLiteral("...") + path.mid(start);
}

QString recordingDetails(const RecordingInfo& info)
{
    // Every recording's WAV has at least its header: the core lists a file
    // of which nothing can be read with nothing to give back.
    const QString size = info.sizeBytes == 0 ? userText(user_texts::Name::recordingDamaged) : formatSize(info.sizeBytes);
    return size + QStringLiteral(" · ") + formatMeetingTime(info.createdAtMs);
}

QString defaultRecordingFileName(const QString& meetingId)
{
    return QStringLiteral("confera_recording_") + meetingId + QStringLiteral(".wav");
}

int countRecordingsOlderThan(const QList<RecordingInfo>& recordings, int days, std::int64_t nowMs)
{
    const std::int64_t cutoff = nowMs - static_cast<std::int64_t>(days) * kDayMs;
    int count = 0;
    for (const RecordingInfo& info : recordings) {
        if (info.createdAtMs < cutoff)
            ++count;
    }
    return count;
}

} // namespace cf
