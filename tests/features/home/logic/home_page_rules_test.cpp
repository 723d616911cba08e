/*
 * Checks the home page's pure rules against plain values: the greeting for each hour band, the
 * date line, the meeting clock text, which meetings count as recent, and which orphan recording
 * the recovery banner stands for. Each test builds meetings with the local helper below and
 * compares either ids or formatted strings.
 */
#include "features/home/logic/home_page_rules.h"

#include <optional>
#include <ostream>

#include <gtest/gtest.h>

namespace cf {
namespace {

// Value-initialises the meeting and sets only its id, status and a start of 1,000,000 ms;
// endedAtMs keeps its default, which recentMeetingClock treats as an absent end.
Meeting meeting(const char* id, MeetingStatus status)
{
    Meeting m{};
    m.id = QString::fromLatin1(id);
    m.status = status;
    m.startedAtMs = 1'000'000;
    return m;
}

QStringList idsOf(const QList<Meeting>& meetings)
{
    QStringList ids;
    for (const Meeting& m : meetings)
        ids.append(m.id);
    return ids;
}

struct GreetingCase {
    int hour;
    const char* greeting;
};

class HomeGreetingTest : public testing::TestWithParam<GreetingCase> {};

TEST_P(HomeGreetingTest, FollowsTheLocalHour)
{
    EXPECT_EQ(homeGreeting(GetParam().hour), QString::fromUtf8(GetParam().greeting));
}

// Each pair is the first and last hour of a band: 0 to 5, 6 to 11, 12 to 17 and 18 to 23. Each
// band has its own greeting.
INSTANTIATE_TEST_SUITE_P(Hours, HomeGreetingTest,
                         testing::Values(GreetingCase{0, "夜深了"}, GreetingCase{5, "夜深了"},
                                         GreetingCase{6, "早上好"}, GreetingCase{11, "早上好"},
                                         GreetingCase{12, "下午好"}, GreetingCase{17, "下午好"},
                                         GreetingCase{18, "晚上好"}, GreetingCase{23, "晚上好"}),
                         [](const testing::TestParamInfo<GreetingCase>& row) {
                             // Names each case after its hour, for example Hour0, so a failure
                             // points at the boundary that broke.
                             return "Hour" + std::to_string(row.param.hour);
                         });

TEST(HomeDateString, ShowsUnpaddedNumbersAndTheWeekday)
{
    const struct {
        QDate date;
        const char* text;
    } cases[] = {
        {QDate(2026, 3, 9), "2026 年 3 月 9 日 · 周一"},     {QDate(2026, 3, 10), "2026 年 3 月 10 日 · 周二"},
        {QDate(2026, 12, 16), "2026 年 12 月 16 日 · 周三"}, {QDate(2026, 1, 1), "2026 年 1 月 1 日 · 周四"},
        {QDate(2026, 1, 2), "2026 年 1 月 2 日 · 周五"},     {QDate(2026, 1, 3), "2026 年 1 月 3 日 · 周六"},
        {QDate(2026, 1, 4), "2026 年 1 月 4 日 · 周日"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(homeDateString(c.date), QString::fromUtf8(c.text)) << c.text;
}

TEST(FormatMeetingClock, CutsToWholeSecondsAndShowsHoursFromOneHourOn)
{
    const struct {
        qint64 start;
        qint64 end;
        const char* clock;
    } cases[] = {
        {1'000, 1'000 + 3'725'000, "01:02:05"},
        {1'000, 1'000 + 59'000, "00:59"},
        {1'000, 1'000 + 59'900, "00:59"},
        {1'000, 1'000 + 3'599'999, "59:59"},
        {1'000, 1'000 + 3'600'000, "01:00:00"},
        {0, 360'000'000, "100:00:00"},
        {1'000, 0, "--:--"},
        {5'000, 5'000, "--:--"},
        {5'000, 4'000, "--:--"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatMeetingClock(c.start, c.end), QString::fromLatin1(c.clock)) << c.clock;
}

TEST(RecentMeetingClock, ReadsRecordingWhileItRecordsAndTakesAnAbsentEndAsZero)
{
    Meeting recording = meeting("r", MeetingStatus::recording);
    recording.endedAtMs = recording.startedAtMs + 60'000;
    // A recording meeting shows the recording text even when an end time is set.
    EXPECT_EQ(recentMeetingClock(recording), QStringLiteral("录制中"));
    Meeting ended = meeting("e", MeetingStatus::ended);
    EXPECT_EQ(recentMeetingClock(ended), QStringLiteral("--:--"));
    ended.endedAtMs = ended.startedAtMs + 61'000;
    // 61,000 ms after the start reads 01:01.
    EXPECT_EQ(recentMeetingClock(ended), QStringLiteral("01:01"));
}

TEST(RecentMeetings, TakesTheFirstFiveThatAreNotDrafts)
{
    QList<Meeting> meetings;
    meetings.append(meeting("d1", MeetingStatus::planned));
    for (const char* id : {"e1", "e2", "e3"})
        meetings.append(meeting(id, MeetingStatus::ended));
    meetings.append(meeting("d2", MeetingStatus::planned));
    for (const char* id : {"e4", "e5", "e6", "e7"})
        meetings.append(meeting(id, MeetingStatus::ended));
    // d1 and d2 are planned and so are skipped; e6 and e7 fall past the limit of five.
    EXPECT_EQ(idsOf(recentMeetings(meetings)), (QStringList{"e1", "e2", "e3", "e4", "e5"}));

    const QList<Meeting> mixed{meeting("r", MeetingStatus::recording), meeting("p", MeetingStatus::paused),
                               meeting("i", MeetingStatus::importing), meeting("a", MeetingStatus::aborted),
                               meeting("d", MeetingStatus::planned)};
    // Recording, paused, importing and aborted all count as recent; only planned is left out.
    EXPECT_EQ(idsOf(recentMeetings(mixed)), (QStringList{"r", "p", "i", "a"}));
    // A list that holds only drafts yields no recent meetings.
    EXPECT_TRUE(recentMeetings({meeting("d", MeetingStatus::planned)}).isEmpty());
}

TEST(RecoveryBannerMeeting, StandsForTheFirstOrphanUnlessItWasDismissed)
{
    const QList<Meeting> meetings{meeting("e", MeetingStatus::ended), meeting("r1", MeetingStatus::recording),
                                  meeting("p", MeetingStatus::paused), meeting("r2", MeetingStatus::recording)};
    const auto banner = [&](std::optional<QString> current, QSet<QString> dismissed) {
        const std::optional<Meeting> m = recoveryBannerMeeting(meetings, current, dismissed);
        return m ? m->id : QStringLiteral("none");
    };
    EXPECT_EQ(banner(std::nullopt, {}), QStringLiteral("r1"));
    // Both nullopt and an empty id mean that no meeting is current.
    EXPECT_EQ(banner(QString(), {}), QStringLiteral("r1"));
    // The current recording is no orphan.
    EXPECT_EQ(banner(QStringLiteral("r1"), {}), QStringLiteral("r2"));
    // With r1 current the banner skips the paused p and lands on r2, so a paused meeting is not an
    // orphan. A paused current id leaves r1 first.
    EXPECT_EQ(banner(QStringLiteral("p"), {}), QStringLiteral("r1"));
    // Closing the first orphan's banner hides it although another remains.
    EXPECT_EQ(banner(std::nullopt, {QStringLiteral("r1")}), QStringLiteral("none"));
    EXPECT_EQ(banner(std::nullopt, {QStringLiteral("r2")}), QStringLiteral("r1"));
    // When r1 is current it is no orphan at all, so having dismissed it does not hide r2.
    EXPECT_EQ(banner(QStringLiteral("r1"), {QStringLiteral("r1")}), QStringLiteral("r2"));
    // A list with no recording meeting gives an empty optional.
    EXPECT_FALSE(recoveryBannerMeeting({meeting("e", MeetingStatus::ended)}, std::nullopt, {}));
}

TEST(OrphanRecordings, KeepsListOrderAndLeavesOutTheCurrentOne)
{
    const QList<Meeting> meetings{meeting("r1", MeetingStatus::recording), meeting("r2", MeetingStatus::recording),
                                  meeting("r3", MeetingStatus::recording)};
    // The current id is left out and the rest keep their list order.
    EXPECT_EQ(idsOf(orphanRecordings(meetings, QStringLiteral("r2"))), (QStringList{"r1", "r3"}));
    EXPECT_EQ(idsOf(orphanRecordings(meetings, std::nullopt)), (QStringList{"r1", "r2", "r3"}));
}

} // namespace
} // namespace cf
