/*
 * Turns an ended meeting's start and end times into the duration text on its card, in whole hours
 * and leftover minutes, with seconds dropped.
 */
#include "core/meetings/meeting_duration.h"

#include <cstdint>

namespace cf {

std::optional<QString> meetingDurationText(const Meeting& meeting)
{
    if (meeting.status != MeetingStatus::ended || !meeting.endedAtMs || *meeting.endedAtMs <= meeting.startedAtMs)
        return std::nullopt;
    const std::int64_t durationMs = *meeting.endedAtMs - meeting.startedAtMs;
    const std::int64_t hours = durationMs / 3'600'000;
    // Minutes left over after the whole hours. For 3,930,000 ms, hours is 1 and minutes is 65 - 60
    // = 5, giving "时长 1 小时 5 分".
    const std::int64_t minutes = durationMs / 60'000 - 60 * hours;
    if (hours < 1) {
        if (minutes < 1)
            return QStringLiteral("时长不足 1 分钟");
        return QStringLiteral("时长 ") + QString::number(minutes) + QStringLiteral(" 分钟");
    }
    if (minutes < 1)
        return QStringLiteral("时长 ") + QString::number(hours) + QStringLiteral(" 小时");
    return QStringLiteral("时长 ") + QString::number(hours) + QStringLiteral(" 小时 ") + QString::number(minutes)
           + QStringLiteral(" 分");
}

} // namespace cf
