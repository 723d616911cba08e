// Day headings of the meetings lists: calendar days in the zone of "now",
// around midnight and across clock changes.

#include "core/meetings/meeting_day_group.h"

#include <ostream>
#include <string>

#include <gmock/gmock.h>

#include <QTimeZone>

namespace cf {
namespace {

// A named zone with clock changes makes the results independent of the machine's zone. The tests
// assert isValid because the zone is built before any test runs and depends on time-zone data
// being present.
const QTimeZone kBerlin("Europe/Berlin");

// The millisecond argument serves the rows that sit on the last millisecond before midnight.
QDateTime berlin(int year, int month, int day, int hour, int minute, int second = 0, int ms = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second, ms), kBerlin);
}

// Only the id, start and status are set; the grouping reads the start time.
Meeting meetingAt(const QString& id, const QDateTime& start)
{
    Meeting meeting{};
    meeting.id = id;
    meeting.startedAtMs = start.toMSecsSinceEpoch();
    meeting.status = MeetingStatus::ended;
    return meeting;
}

struct DayCase {
    const char* name;
    QDateTime now;
    QDateTime time;
    const char* label;
};

void PrintTo(const DayCase& c, std::ostream* out)
{
    *out << c.name;
}

class MeetingDayLabelTest : public testing::TestWithParam<DayCase> {};

TEST_P(MeetingDayLabelTest, Label)
{
    ASSERT_TRUE(kBerlin.isValid());
    // The label comes from the calendar day of the meeting in the zone of now. The same day gives
    // 今天 and the day before gives 昨天. Anything else gives 更早, including the future, as in the
    // Tomorrow row.
    EXPECT_EQ(meetingDayLabel(GetParam().time.toMSecsSinceEpoch(), GetParam().now), QString::fromUtf8(GetParam().label));
}

// A fixed 24-hour window would fail on the fall-back rows. Midnight of 28 October is 23:00 UTC on
// the 27th, and 24 hours earlier is 01:00 local on the 27th. That would leave the 00:10 meeting
// outside yesterday.
INSTANTIATE_TEST_SUITE_P(
    Cases, MeetingDayLabelTest,
    testing::Values(
        DayCase{"SameMoment", berlin(2024, 5, 10, 9, 0), berlin(2024, 5, 10, 9, 0), "今天"},
        DayCase{"TodaysFirstMillisecond", berlin(2024, 5, 10, 0, 0), berlin(2024, 5, 10, 0, 0), "今天"},
        DayCase{"LastMillisecondBeforeMidnight", berlin(2024, 5, 10, 0, 0), berlin(2024, 5, 9, 23, 59, 59, 999), "昨天"},
        DayCase{"YesterdaysFirstMillisecond", berlin(2024, 5, 10, 23, 59), berlin(2024, 5, 9, 0, 0), "昨天"},
        DayCase{"TheDayBeforeYesterday", berlin(2024, 5, 10, 0, 0), berlin(2024, 5, 8, 23, 59, 59, 999), "更早"},
        DayCase{"LaterToday", berlin(2024, 5, 10, 8, 0), berlin(2024, 5, 10, 23, 59), "今天"},
        DayCase{"Tomorrow", berlin(2024, 5, 10, 23, 0), berlin(2024, 5, 11, 0, 0), "更早"},
        DayCase{"LastYear", berlin(2024, 5, 10, 8, 0), berlin(2023, 5, 9, 8, 0), "更早"},
        // The day of the clock change lasts 23 hours: 24 hours before today's
        // midnight is 23:00 the day before it.
        DayCase{"AfterSpringForwardEarly", berlin(2024, 4, 1, 10, 0), berlin(2024, 3, 31, 0, 30), "昨天"},
        DayCase{"AfterSpringForwardLate", berlin(2024, 4, 1, 10, 0), berlin(2024, 3, 31, 23, 30), "昨天"},
        DayCase{"AfterSpringForwardTheDayBefore", berlin(2024, 4, 1, 10, 0), berlin(2024, 3, 30, 23, 30), "更早"},
        // The day of the clock change lasts 25 hours.
        DayCase{"AfterFallBackEarly", berlin(2024, 10, 28, 10, 0), berlin(2024, 10, 27, 0, 10), "昨天"},
        DayCase{"AfterFallBackLate", berlin(2024, 10, 28, 10, 0), berlin(2024, 10, 27, 23, 50), "昨天"},
        DayCase{"OnFallBackDayItself", berlin(2024, 10, 27, 23, 50), berlin(2024, 10, 27, 0, 10), "今天"},
        DayCase{"LeapDay", berlin(2024, 3, 1, 0, 5), berlin(2024, 2, 29, 12, 0), "昨天"},
        DayCase{"NewYear", berlin(2025, 1, 1, 0, 5), berlin(2024, 12, 31, 23, 55), "昨天"}),
    [](const testing::TestParamInfo<DayCase>& param) { return std::string(param.param.name); });

// The one-argument form judges against the current time in the machine's zone, and a QDateTime
// built without a zone is local time too.
TEST(MeetingDayLabelLocal, NowIsToday)
{
    EXPECT_EQ(meetingDayLabel(QDateTime::currentMSecsSinceEpoch()), QStringLiteral("今天"));
    const QDateTime yesterdayNoon(QDate::currentDate().addDays(-1), QTime(12, 0));
    EXPECT_EQ(meetingDayLabel(yesterdayNoon.toMSecsSinceEpoch()), QStringLiteral("昨天"));
}

// Turns a brace list of headers and rows into the QList that groupMeetingsByDay returns, so the
// two compare with EXPECT_EQ.
QList<MeetingListItem> rows(std::initializer_list<MeetingListItem> items)
{
    return QList<MeetingListItem>(items);
}

TEST(GroupMeetingsByDay, EmptyGivesNothing)
{
    // No meetings yield no rows at all, not even a header.
    EXPECT_TRUE(groupMeetingsByDay({}, berlin(2024, 5, 10, 9, 0)).isEmpty());
}

TEST(GroupMeetingsByDay, DescendingMeetingsGetOneHeaderPerDay)
{
    const QDateTime now = berlin(2024, 5, 10, 0, 30);
    const Meeting a = meetingAt(QStringLiteral("a"), berlin(2024, 5, 10, 0, 10));
    const Meeting b = meetingAt(QStringLiteral("b"), berlin(2024, 5, 10, 0, 0));
    const Meeting c = meetingAt(QStringLiteral("c"), berlin(2024, 5, 9, 23, 59));
    const Meeting d = meetingAt(QStringLiteral("d"), berlin(2024, 5, 8, 9, 0));
    const Meeting e = meetingAt(QStringLiteral("e"), berlin(2023, 1, 1, 9, 0));

    // A header is written only when the label changes, so b at exactly midnight joins a under
    // today. d and e share one 更早 header although their years differ.
    EXPECT_EQ(groupMeetingsByDay({a, b, c, d, e}, now),
              rows({MeetingGroupHeader{QStringLiteral("今天")}, MeetingRow{a}, MeetingRow{b},
                    MeetingGroupHeader{QStringLiteral("昨天")}, MeetingRow{c},
                    MeetingGroupHeader{QStringLiteral("更早")}, MeetingRow{d}, MeetingRow{e}}));
}

TEST(GroupMeetingsByDay, UnsortedInputKeepsItsOrderAndRepeatsLabels)
{
    const QDateTime now = berlin(2024, 5, 10, 12, 0);
    const Meeting older = meetingAt(QStringLiteral("old"), berlin(2024, 5, 1, 9, 0));
    const Meeting today = meetingAt(QStringLiteral("today"), berlin(2024, 5, 10, 9, 0));
    const Meeting older2 = meetingAt(QStringLiteral("old2"), berlin(2024, 4, 1, 9, 0));

    // The input order is kept, and a header follows each change of label, so 更早 appears twice.
    EXPECT_EQ(groupMeetingsByDay({older, today, older2}, now),
              rows({MeetingGroupHeader{QStringLiteral("更早")}, MeetingRow{older},
                    MeetingGroupHeader{QStringLiteral("今天")}, MeetingRow{today},
                    MeetingGroupHeader{QStringLiteral("更早")}, MeetingRow{older2}}));
}

} // namespace
} // namespace cf
