/*
 * Tests the rules behind a meeting card in the list. They decide which screen opening a meeting
 * leads to and whether delete and resume are offered. They also cover the rename menu, the title
 * and delete prompt, the route to the post-meeting screen, and the tooltip of an aborted import.
 * Most rules take the meeting together with the optional id of the meeting being recorded now. The
 * tables pair each status with that id either matching, differing or absent.
 */
#include "core/meetings/meeting_card_rules.h"

#include <ostream>
#include <vector>

#include <gtest/gtest.h>

namespace cf {
namespace {

// Value-initialises the Meeting so every field not set here keeps its default, for example the
// source that the tooltip test changes.
Meeting meeting(const char* id, MeetingStatus status, const char* title = "周会")
{
    Meeting m{};
    m.id = QString::fromUtf8(id);
    m.title = QString::fromUtf8(title);
    m.status = status;
    return m;
}

// kNoCurrent stands for no meeting being recorded; kCurrentM1 matches the id of the "m1" rows.
const std::optional<QString> kNoCurrent;
const std::optional<QString> kCurrentM1 = QStringLiteral("m1");

// The name doubles as the test-name suffix through the lambda at the end of the instantiation.
struct OpenCase {
    const char* name;
    Meeting meeting;
    std::optional<QString> current;
    MeetingOpenKind kind;

    friend void PrintTo(const OpenCase& c, std::ostream* os) { *os << c.name; }
};

class MeetingOpenKindTest : public testing::TestWithParam<OpenCase> {};

TEST_P(MeetingOpenKindTest, OpensTheScreenOfTheStatus)
{
    const OpenCase& c = GetParam();
    // By the table, a recording meeting resumes only when its id equals the current one; any other
    // recording meeting opens the recovery dialog. A paused meeting resumes whether or not it is
    // current. An empty id or one with '/' is refused whatever the status. Even a current value
    // holding an empty string does not make an empty id count as current.
    EXPECT_EQ(meetingOpenKind(c.meeting, c.current), c.kind);
}

INSTANTIATE_TEST_SUITE_P(
    ByStatus, MeetingOpenKindTest,
    testing::Values(
        OpenCase{"CurrentRecording", meeting("m1", MeetingStatus::recording), kCurrentM1, MeetingOpenKind::resumeCurrent},
        OpenCase{"LeftoverRecording", meeting("m2", MeetingStatus::recording), kCurrentM1, MeetingOpenKind::recoveryDialog},
        OpenCase{"RecordingWithoutCurrent", meeting("m1", MeetingStatus::recording), kNoCurrent,
                 MeetingOpenKind::recoveryDialog},
        OpenCase{"Paused", meeting("m1", MeetingStatus::paused), kCurrentM1, MeetingOpenKind::resumePaused},
        OpenCase{"PausedElsewhere", meeting("m2", MeetingStatus::paused), kNoCurrent, MeetingOpenKind::resumePaused},
        OpenCase{"Importing", meeting("m2", MeetingStatus::importing), kNoCurrent, MeetingOpenKind::importing},
        OpenCase{"Planned", meeting("m2", MeetingStatus::planned), kNoCurrent, MeetingOpenKind::editDraft},
        OpenCase{"Ended", meeting("m2", MeetingStatus::ended), kNoCurrent, MeetingOpenKind::postMeeting},
        OpenCase{"Archived", meeting("m2", MeetingStatus::archived), kNoCurrent, MeetingOpenKind::postMeeting},
        OpenCase{"Aborted", meeting("m2", MeetingStatus::aborted), kNoCurrent, MeetingOpenKind::postMeeting},
        OpenCase{"EmptyId", meeting("", MeetingStatus::ended), kNoCurrent, MeetingOpenKind::refused},
        OpenCase{"IdWithSlash", meeting("a/b", MeetingStatus::planned), kNoCurrent, MeetingOpenKind::refused},
        OpenCase{"EmptyIdIsNeverCurrent", meeting("", MeetingStatus::recording), std::optional<QString>(QString()),
                 MeetingOpenKind::refused}),
    [](const testing::TestParamInfo<OpenCase>& row) { return row.param.name; });

// canDelete also selects the expected tooltip, so both are checked from one flag.
struct GateCase {
    const char* name;
    Meeting meeting;
    std::optional<QString> current;
    bool canDelete;
    bool resumeButton;
    bool currentRecording;

    friend void PrintTo(const GateCase& c, std::ostream* os) { *os << c.name; }
};

class MeetingCardGateTest : public testing::TestWithParam<GateCase> {};

TEST_P(MeetingCardGateTest, GatesDeleteAndResume)
{
    const GateCase& c = GetParam();
    EXPECT_EQ(canDeleteMeeting(c.meeting, c.current), c.canDelete);
    // The tooltip is the delete label when deleting is allowed and the ask-to-end-first text
    // otherwise.
    EXPECT_EQ(deleteButtonTooltip(c.meeting, c.current), c.canDelete ? QStringLiteral("删除") : QStringLiteral("请先结束会议"));
    // By the rows, the resume button shows only for a recording meeting that is not the current
    // one. currentRecording needs both the recording status and a matching id, so CurrentPaused
    // gives false.
    EXPECT_EQ(showsResumeButton(c.meeting, c.current), c.resumeButton);
    EXPECT_EQ(isCurrentRecording(c.meeting, c.current), c.currentRecording);
}

// The current meeting is never deletable, whatever status the list shows
// for it: a paused one, or one the list has not caught up with yet.
INSTANTIATE_TEST_SUITE_P(
    ByStatus, MeetingCardGateTest,
    testing::Values(GateCase{"CurrentRecording", meeting("m1", MeetingStatus::recording), kCurrentM1, false, false, true},
                    GateCase{"CurrentPaused", meeting("m1", MeetingStatus::paused), kCurrentM1, false, false, false},
                    GateCase{"CurrentListedAsEnded", meeting("m1", MeetingStatus::ended), kCurrentM1, false, false, false},
                    GateCase{"LeftoverRecording", meeting("m2", MeetingStatus::recording), kCurrentM1, true, true, false},
                    GateCase{"RecordingWithoutCurrent", meeting("m1", MeetingStatus::recording), kNoCurrent, true, true,
                             false},
                    GateCase{"PausedNotCurrent", meeting("m2", MeetingStatus::paused), kCurrentM1, true, false, false},
                    GateCase{"Ended", meeting("m2", MeetingStatus::ended), kNoCurrent, true, false, false},
                    GateCase{"Planned", meeting("m2", MeetingStatus::planned), kCurrentM1, true, false, false}),
    [](const testing::TestParamInfo<GateCase>& row) { return row.param.name; });

// Only ended, archived and aborted meetings get the rename menu and the "ended" delete phase;
// every other status here gives "active".
TEST(MeetingCardRules, RenameMenuAndDeletePhaseFollowTheFinishedStatuses)
{
    const struct {
        MeetingStatus status;
        bool rename;
        const char* phase;
    } cases[] = {
        {MeetingStatus::recording, false, "active"}, {MeetingStatus::paused, false, "active"},
        {MeetingStatus::planned, false, "active"},   {MeetingStatus::importing, false, "active"},
        {MeetingStatus::ended, true, "ended"},       {MeetingStatus::archived, true, "ended"},
        {MeetingStatus::aborted, true, "ended"},
    };
    for (const auto& c : cases) {
        // The status is traced as its number so that a failing loop pass can be told apart.
        SCOPED_TRACE(static_cast<int>(c.status));
        EXPECT_EQ(hasRenameMenu(c.status), c.rename);
        EXPECT_EQ(meetingDeletedPhase(c.status), QString::fromLatin1(c.phase));
    }
}

// An empty title falls back to the same placeholder both on the card and inside the delete prompt.
TEST(MeetingCardRules, TitlesFallBackForAnEmptyTitle)
{
    EXPECT_EQ(meetingDisplayTitle(meeting("m", MeetingStatus::ended, "")), QStringLiteral("无标题会议"));
    EXPECT_EQ(deleteMeetingMessage(meeting("m", MeetingStatus::ended, "周会")),
              QStringLiteral("确定删除会议「周会」？录音、转写和纪要将永久删除，不可恢复。"));
    EXPECT_EQ(deleteMeetingMessage(meeting("m", MeetingStatus::ended, "")),
              QStringLiteral("确定删除会议「无标题会议」？录音、转写和纪要将永久删除，不可恢复。"));
}

// The id is percent-encoded as UTF-8 bytes. Space becomes %20, '?' %3F, '#' %23 and '%' %25. The
// two Chinese characters become six escaped bytes.
TEST(MeetingCardRules, RouteIdsAreRefusedWhenUnfitAndEncodedOtherwise)
{
    const struct {
        const char* id;
        std::optional<QString> location;
    } cases[] = {
        {"m-42", QStringLiteral("/postmeeting/m-42")},
        {"a b?c#d%", QStringLiteral("/postmeeting/a%20b%3Fc%23d%25")},
        {"会议", QStringLiteral("/postmeeting/%E4%BC%9A%E8%AE%AE")},
        {"", std::nullopt},
        {"a/b", std::nullopt},
        {"/", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(postMeetingLocation(QString::fromUtf8(c.id)), c.location);
        // Only presence is compared, so routableMeetingId must refuse exactly the ids that
        // postMeetingLocation refuses: empty ones and ones containing '/'.
        EXPECT_EQ(routableMeetingId(QString::fromUtf8(c.id)).has_value(), c.location.has_value());
    }
}

// An aborted meeting whose source is "imported" gets its title, a newline and a failure line. The
// line carries the given reason, or a fixed text when there is none. An aborted live meeting shows
// just its title and ignores the reason.
TEST(MeetingCardRules, AFailedImportsTooltipSaysWhyItFailed)
{
    Meeting failed = meeting("m1", MeetingStatus::aborted, "静音.wav");
    // Setting the source is what marks this meeting as an import; interruptedLive keeps the
    // default source.
    failed.source = QStringLiteral("imported");
    Meeting interruptedLive = meeting("m2", MeetingStatus::aborted, "周会");
    struct Case {
        const char* name;
        Meeting meeting;
        std::optional<QString> reason;
        QString tip;
    };
    const std::vector<Case> cases{
        {"reason heard", failed, QStringLiteral("导入在应用退出时中断，请重新导入"),
         QStringLiteral("静音.wav\n导入失败：导入在应用退出时中断，请重新导入")},
        {"no reason heard", failed, std::nullopt, QStringLiteral("静音.wav\n导入失败：导入未能完成，请重新导入该文件")},
        {"an aborted live meeting", interruptedLive, QStringLiteral("x"), QStringLiteral("周会")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(meetingCardToolTip(c.meeting, c.reason), c.tip);
    }
}

} // namespace
} // namespace cf
