/*
 * Checks meetingDurationText for a meeting that starts at a fixed instant and ends a given number
 * of milliseconds later. Text appears only for an ended meeting with a positive length. A length
 * under a minute has its own wording. Hours and minutes are rounded down, and the minute part is
 * left out when it is zero.
 */
#include "core/meetings/meeting_duration.h"

#include <cstdint>
#include <ostream>
#include <string>

#include <gmock/gmock.h>

namespace cf {
namespace {

// Every row shares this start, so the row's length alone sets the end time.
constexpr std::int64_t kStart = 1'715'328'000'000;

struct DurationCase {
    const char* name;
    MeetingStatus status;
    // An absent length leaves the end at its default; an absent text means no duration is shown.
    std::optional<std::int64_t> lengthMs;
    std::optional<QString> text;
};

void PrintTo(const DurationCase& c, std::ostream* out)
{
    *out << c.name;
}

class MeetingDurationTextTest : public testing::TestWithParam<DurationCase> {};

TEST_P(MeetingDurationTextTest, Text)
{
    const DurationCase& c = GetParam();
    Meeting meeting{};
    meeting.startedAtMs = kStart;
    meeting.status = c.status;
    // The end is set only when a length is given, which lets the NoEnd row test a meeting without
    // an end time.
    if (c.lengthMs)
        meeting.endedAtMs = kStart + *c.lengthMs;
    EXPECT_EQ(meetingDurationText(meeting), c.text);
}

// 3'659'999 ms is one hour and 59.999 seconds, so the minutes round down to zero and are dropped.
// 3'660'000 ms adds the first minute. Twenty-five hours stay in hours. The archived, aborted,
// recording and paused rows give nothing even with a full hour, because only the ended status gets
// text.
INSTANTIATE_TEST_SUITE_P(
    Cases, MeetingDurationTextTest,
    testing::Values(
        DurationCase{"OneMillisecond", MeetingStatus::ended, 1, QStringLiteral("时长不足 1 分钟")},
        DurationCase{"JustUnderAMinute", MeetingStatus::ended, 59'999, QStringLiteral("时长不足 1 分钟")},
        DurationCase{"OneMinute", MeetingStatus::ended, 60'000, QStringLiteral("时长 1 分钟")},
        DurationCase{"FiftyNineMinutes", MeetingStatus::ended, 3'599'999, QStringLiteral("时长 59 分钟")},
        DurationCase{"OneHour", MeetingStatus::ended, 3'600'000, QStringLiteral("时长 1 小时")},
        DurationCase{"OneHourAndALittle", MeetingStatus::ended, 3'659'999, QStringLiteral("时长 1 小时")},
        DurationCase{"OneHourOneMinute", MeetingStatus::ended, 3'660'000, QStringLiteral("时长 1 小时 1 分")},
        DurationCase{"FiveHoursFiftyNine", MeetingStatus::ended, 5 * 3'600'000 + 59 * 60'000,
                     QStringLiteral("时长 5 小时 59 分")},
        DurationCase{"TwentyFiveHours", MeetingStatus::ended, 25 * 3'600'000, QStringLiteral("时长 25 小时")},
        DurationCase{"EndEqualsStart", MeetingStatus::ended, 0, std::nullopt},
        DurationCase{"EndBeforeStart", MeetingStatus::ended, -60'000, std::nullopt},
        DurationCase{"NoEnd", MeetingStatus::ended, std::nullopt, std::nullopt},
        DurationCase{"Recording", MeetingStatus::recording, 3'600'000, std::nullopt},
        DurationCase{"Archived", MeetingStatus::archived, 3'600'000, std::nullopt},
        DurationCase{"Aborted", MeetingStatus::aborted, 3'600'000, std::nullopt},
        DurationCase{"Paused", MeetingStatus::paused, 3'600'000, std::nullopt}),
    [](const testing::TestParamInfo<DurationCase>& param) { return std::string(param.param.name); });

} // namespace
} // namespace cf
