// A start or a resume that meets another current meeting: the question
// first, the current meeting ended (never aborted) when the user agrees,
// nothing touched when the user declines, and no new meeting when the end
// fails.

#include <optional>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include <gmock/gmock.h>

#include "features/meeting/logic/meeting_page_fixture.h"

namespace cf {
namespace {

using testing::_;

// Every case marks kLive as the current recording. A resume entry names kOther, so the end call is
// expected only for kLive and the resume call only for kOther.
const QString kLive = QStringLiteral("live");
const QString kOther = QStringLiteral("other");

// Builds the QString from UTF-8 so that the non-ASCII expected messages compare exactly.
QString u(const char* text)
{
    return QString::fromUtf8(text);
}

// agree and endFails both answer the question with yes; they differ only in what meetingEndFast
// returns. decline answers no, so no end is attempted.
enum class Answer { agree, decline, endFails };

// A row is three inputs (entry, answer, canGoBack) followed by what the page must then have done.
struct EndCurrentCase {
    const char* name;
    MeetingEntry entry;
    Answer answer;
    // In these rows, a decline or failed end with canGoBack true records no location, while false
    // records one.
    bool canGoBack;
    // What follows.
    int starts;
    int resumes;
    // "new-id" in a row is the id the fixture's generateMeetingId answers.
    std::optional<QString> currentAfter;
    std::vector<QString> locations;
    std::vector<QString> errors;
};

// Prints the row name rather than the raw bytes, for readable failure messages.
void PrintTo(const EndCurrentCase& c, std::ostream* out)
{
    *out << c.name;
}

MeetingEntry startEntry()
{
    return MeetingEntryStart{std::make_shared<const PreMeetingForm>()};
}

class EndCurrentMeetingTest : public test::MeetingPageFixture, public testing::WithParamInterface<EndCurrentCase> {};

TEST_P(EndCurrentMeetingTest, AsksFirstAndEndsTheCurrentMeetingOnlyWhenTheUserAgrees)
{
    const EndCurrentCase& c = GetParam();
    meeting()->setCurrentRecording(kLive, true);
    // One queued answer, matching the single confirmation the test asserts.
    host.confirmAnswers = {c.answer != Answer::decline};
    host.canGoBack = c.canGoBack;
    // Captures c by reference, which holds because the parameter outlives the test body.
    ON_CALL(*meetingsPort, meetingEndFast(kLive)).WillByDefault([&c](const QString&) {
        if (c.answer == Answer::endFails)
            return test::failingVoid(test::apiError("NETWORK_ERROR", "offline"));
        return test::readyVoid();
    });
    EXPECT_CALL(*meetingsPort, meetingEndFast(kLive)).Times(c.answer == Answer::decline ? 0 : 1);
    // The current meeting must be ended and never marked aborted, whatever the answer.
    EXPECT_CALL(*meetingsPort, markMeetingAborted(_)).Times(0);
    EXPECT_CALL(*meetingsPort, meetingStart(_, _, _, _, _, _)).Times(c.starts);
    EXPECT_CALL(*meetingsPort, meetingResume(kOther)).Times(c.resumes);

    page(c.entry).dispatch();
    settle();

    ASSERT_EQ(host.confirmations.size(), 1U);
    // A resume asks in its own words: no new meeting is begun.
    EXPECT_EQ(host.confirmations[0].message, std::holds_alternative<MeetingEntryStart>(c.entry)
                                                 ? u("当前会议仍在进行，先结束它再开始新会议？")
                                                 : u("当前会议仍在进行，先结束它再恢复这场会议？"));
    EXPECT_EQ(host.confirmations[0].confirmLabel, u("结束并继续"));
    EXPECT_FALSE(host.confirmations[0].destructive);
    EXPECT_EQ(meeting()->state().currentRecordingId, c.currentAfter);
    EXPECT_EQ(host.locations(), c.locations);
    EXPECT_EQ(host.errors, c.errors);
    // When nothing was started or resumed, the page must be left idle, with no meeting id, not
    // starting and not busy.
    if (!c.starts && !c.resumes) {
        EXPECT_FALSE(logic->state().meetingId);
        EXPECT_FALSE(logic->state().starting);
        EXPECT_FALSE(logic->state().busy);
    }
}

// The failing mock returns the NETWORK_ERROR code, and the page shows this prefix followed by the
// text for that code.
const std::vector<QString> kEndFailed{u("结束当前会议失败：") + u("网络连接失败，请检查网络后重试")};

// Test names come from row.name, so each name must be unique and a valid identifier.
INSTANTIATE_TEST_SUITE_P(
    Cases, EndCurrentMeetingTest,
    testing::Values(
        EndCurrentCase{"start_agreed_ends_then_starts", startEntry(), Answer::agree, false, 1, 0, u("new-id"), {}, {}},
        EndCurrentCase{"start_declined_returns_to_the_form", startEntry(), Answer::decline, false, 0, 0, kLive,
                       {u("/pre-meeting")}, {}},
        EndCurrentCase{"start_declined_goes_back", startEntry(), Answer::decline, true, 0, 0, kLive, {}, {}},
        EndCurrentCase{"start_with_a_failed_end_starts_nothing", startEntry(), Answer::endFails, false, 0, 0, kLive,
                       {u("/pre-meeting")}, kEndFailed},
        EndCurrentCase{"resume_agreed_ends_then_resumes", MeetingEntryResume{kOther}, Answer::agree, false, 0, 1,
                       kOther, {}, {}},
        EndCurrentCase{"resume_declined_returns_to_the_meetings", MeetingEntryResume{kOther}, Answer::decline, false, 0,
                       0, kLive, {u("/meetings")}, {}},
        EndCurrentCase{"resume_with_a_failed_end_resumes_nothing", MeetingEntryResume{kOther}, Answer::endFails, true,
                       0, 0, kLive, {}, kEndFailed},
        EndCurrentCase{"paused_return_agreed_ends_then_resumes", MeetingEntryResumePaused{kOther}, Answer::agree,
                       false, 0, 1, kOther, {}, {}},
        EndCurrentCase{"paused_return_declined_keeps_the_live_meeting", MeetingEntryResumePaused{kOther},
                       Answer::decline, false, 0, 0, kLive, {u("/meetings")}, {}}),
    [](const testing::TestParamInfo<EndCurrentCase>& row) { return std::string(row.param.name); });

} // namespace
} // namespace cf
