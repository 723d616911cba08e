/*
 * Checks two pure view rules of the post-meeting pages against fixed inputs. The first is the text
 * shown for a meeting's time relative to now; the second is the layout chosen from a width, both
 * for the side panel and for the note editor's preview. relativeMeetingTime takes now as an
 * argument, so no result depends on the clock.
 */
#include "features/postmeeting/logic/postmeeting_layout.h"
#include "features/postmeeting/logic/relative_meeting_time.h"

#include <ostream>

#include <gmock/gmock.h>

namespace cf {
namespace {

// The "now" passed to every relativeMeetingTime call in the parameterized cases.
const QDateTime kNow(QDate(2026, 12, 15), QTime(10, 30));

struct TimeCase {
    const char* name;
    QDateTime time;
    QString text;
};

void PrintTo(const TimeCase& c, std::ostream* out)
{
    *out << c.name;
}

class RelativeMeetingTimeTest : public testing::TestWithParam<TimeCase> {};

TEST_P(RelativeMeetingTimeTest, Text)
{
    EXPECT_EQ(relativeMeetingTime(GetParam().time, kNow), GetParam().text);
}

// The same calendar day gives the today form, with hours padded to two digits. The previous
// calendar day gives the yesterday form. Any other day in the same year, earlier or later, shows
// month, day and time. Other years show the full date with no time.
INSTANTIATE_TEST_SUITE_P(
    Cases, RelativeMeetingTimeTest,
    testing::Values(TimeCase{"todayPadded", QDateTime(QDate(2026, 12, 15), QTime(9, 5)), QStringLiteral("今天 09:05")},
                    TimeCase{"todayMidnight", QDateTime(QDate(2026, 12, 15), QTime(0, 0)), QStringLiteral("今天 00:00")},
                    TimeCase{"yesterdayLate", QDateTime(QDate(2026, 12, 14), QTime(23, 59)),
                             QStringLiteral("昨天 23:59")},
                    // Less than 24 hours ago but two calendar days back.
                    TimeCase{"yesterdayEarly", QDateTime(QDate(2026, 12, 14), QTime(0, 1)),
                             QStringLiteral("昨天 00:01")},
                    TimeCase{"twoDaysBack", QDateTime(QDate(2026, 12, 13), QTime(23, 59)),
                             QStringLiteral("12月13日 23:59")},
                    TimeCase{"thisYear", QDateTime(QDate(2026, 3, 3), QTime(14, 0)), QStringLiteral("3月3日 14:00")},
                    TimeCase{"laterThisYear", QDateTime(QDate(2026, 12, 20), QTime(8, 0)),
                             QStringLiteral("12月20日 08:00")},
                    TimeCase{"otherYear", QDateTime(QDate(2025, 3, 3), QTime(14, 0)), QStringLiteral("2025年3月3日")}),
    [](const testing::TestParamInfo<TimeCase>& param) { return param.param.name; });

// "Yesterday" is decided by calendar day even across a year boundary. Two days back in the
// previous year falls to the other-year form.
TEST(RelativeMeetingTime, YesterdayAcrossTheYear)
{
    const QDateTime newYear(QDate(2027, 1, 1), QTime(8, 0));
    EXPECT_EQ(relativeMeetingTime(QDateTime(QDate(2026, 12, 31), QTime(22, 15)), newYear),
              QStringLiteral("昨天 22:15"));
    EXPECT_EQ(relativeMeetingTime(QDateTime(QDate(2026, 12, 30), QTime(22, 15)), newYear),
              QStringLiteral("2026年12月30日"));
}

TEST(PostMeetingSidePanelLayout, BesideFromContentWidth1080AndCoveringBelow)
{
    // Windows of 1300 and 1299 px less the 220 px sidebar.
    EXPECT_EQ(postMeetingSidePanelLayout(1080, 1080), (PostMeetingSidePanelLayout{.covers = false, .width = 360}));
    EXPECT_EQ(postMeetingSidePanelLayout(1079, 1079), (PostMeetingSidePanelLayout{.covers = true, .width = 1079}));
    // 1280 px window: covering; 1920 px window: beside at a third.
    EXPECT_EQ(postMeetingSidePanelLayout(1060, 1060), (PostMeetingSidePanelLayout{.covers = true, .width = 1060}));
    EXPECT_EQ(postMeetingSidePanelLayout(1700, 1700), (PostMeetingSidePanelLayout{.covers = false, .width = 566}));
}

TEST(PostMeetingSidePanelLayout, WidthIsAThirdClampedTo360Through600)
{
    // A third of 1500 is 500. A third of 2100 is 700, capped to 600. With 1200 and 900, the
    // expected 360 fits a third of the second argument, 300, raised to the floor.
    EXPECT_EQ(postMeetingSidePanelLayout(1500, 1500).width, 500);
    EXPECT_EQ(postMeetingSidePanelLayout(2100, 2100).width, 600);
    EXPECT_EQ(postMeetingSidePanelLayout(4000, 4000).width, 600);
    EXPECT_EQ(postMeetingSidePanelLayout(1200, 900).width, 360);
}

TEST(NoteEditorLayout, PreviewBesideFrom1440)
{
    // The threshold is inclusive: 1440 is side by side and 1439 is not.
    EXPECT_FALSE(noteEditorPreviewSideBySide(1439));
    EXPECT_TRUE(noteEditorPreviewSideBySide(1440));
    EXPECT_TRUE(noteEditorPreviewSideBySide(1700));
    EXPECT_FALSE(noteEditorPreviewSideBySide(1000));
}

} // namespace
} // namespace cf
