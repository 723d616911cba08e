// The meeting service against scripted area ports: every reply of the core
// becomes a Result, and calls that change a meeting leave an information line.

#include "core/services/meeting_service.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/log_capture.h"
#include "native/api_error.h"
#include "native/generated/mock_meetings_port.h"
#include "native/generated/mock_notes_port.h"
#include "native/generated/mock_transcript_port.h"
#include "support/run_task.h"

namespace cf {
namespace {

using test::runTask;
using testing::_;
using testing::ElementsAre;
using testing::Return;
using testing::StrictMock;

// The three ways a scripted port can answer: with a value, with an ApiError coded
// ASR_SESSION_BUSY, or with any other exception.
enum class Reply { value, apiError, otherError };

// Because this is a coroutine, the exception is kept in the returned task and rethrown only when
// the service awaits it.
template <typename T>
QCoro::Task<T> answer(Reply reply, T value)
{
    if (reply == Reply::apiError)
        throw ApiError(QStringLiteral("ASR_SESSION_BUSY"), QStringLiteral("busy"));
    if (reply == Reply::otherError)
        throw std::runtime_error("socket closed");
    co_return value;
}

// The same three outcomes, for port calls that return nothing.
QCoro::Task<void> answerVoid(Reply reply)
{
    if (reply == Reply::apiError)
        throw ApiError(QStringLiteral("ASR_SESSION_BUSY"), QStringLiteral("busy"));
    if (reply == Reply::otherError)
        throw std::runtime_error("socket closed");
    co_return;
}

// The ports are StrictMocks, so any call a row did not expect fails the test. Each row thereby
// proves that the service calls only its one port method.
struct Ports {
    std::shared_ptr<StrictMock<MockMeetingsPort>> meetings = std::make_shared<StrictMock<MockMeetingsPort>>();
    std::shared_ptr<StrictMock<MockTranscriptPort>> transcript = std::make_shared<StrictMock<MockTranscriptPort>>();
    std::shared_ptr<StrictMock<MockNotesPort>> notes = std::make_shared<StrictMock<MockNotesPort>>();
};

// error is set only when the Result failed, and holds the CfException it carried.
struct Outcome {
    bool success = false;
    std::optional<CfException> error;
};

// Reduces a Result of any value type to one shape, so that rows with different return types share
// a single table.
template <typename T>
Outcome outcomeOf(const Result<T>& result)
{
    if (result.isSuccess())
        return {true, std::nullopt};
    return {false, result.failure()->error()};
}

struct Operation {
    const char* name;
    QString operation;
    // Sets the single WillOnce for the reply kind under test; it must run before call, because
    // StrictMock rejects unexpected calls.
    std::function<void(Ports&, Reply)> expect;
    // Runs the service method and reduces its Result to an Outcome.
    std::function<Outcome(const MeetingService&)> call;
    // The information line after a success; empty when the call writes none.
    QString infoLine;
};

// Lets gtest print a row by its name instead of dumping its std::function members.
void PrintTo(const Operation& row, std::ostream* out)
{
    *out << row.name;
}

const QString kId = QStringLiteral("m1");

// Every row passes kId, except setMicMuted, which passes true. The operation string is the text
// expected at the start of warning lines.
std::vector<Operation> operations()
{
    return {
        {"listMeetings", QStringLiteral("listMeetings"),
         [](Ports& p, Reply r) {
             EXPECT_CALL(*p.meetings, listMeetings()).WillOnce([r] { return answer(r, QList<Meeting>{}); });
         },
         [](const MeetingService& s) { return outcomeOf(runTask(s.listMeetings())); }, QString()},
        {"listOpenActionItems", QStringLiteral("listOpenActionItems"),
         [](Ports& p, Reply r) {
             EXPECT_CALL(*p.notes, listOpenActionItems()).WillOnce([r] { return answer(r, QList<ActionItemRow>{}); });
         },
         [](const MeetingService& s) { return outcomeOf(runTask(s.listOpenActionItems())); }, QString()},
        {"start", QStringLiteral("start"),
         [](Ports& p, Reply r) {
             // Only the id is matched here, because start is called with kId alone. The other five
             // arguments are checked in StartPassesItsValuesThroughAndAnswersTheCoresId.
             EXPECT_CALL(*p.meetings, meetingStart(kId, _, _, _, _, _)).WillOnce([r] {
                 // The info line logs this returned id, so it reads "started core-id" rather than
                 // m1.
                 return answer(r, QStringLiteral("core-id"));
             });
         },
         [](const MeetingService& s) { return outcomeOf(runTask(s.start(kId))); }, QStringLiteral("started core-id")},
        {"pause", QStringLiteral("pause"),
         [](Ports& p, Reply r) { EXPECT_CALL(*p.meetings, meetingPause(kId)).WillOnce([r] { return answerVoid(r); }); },
         [](const MeetingService& s) { return outcomeOf(runTask(s.pause(kId))); }, QStringLiteral("paused m1")},
        {"resume", QStringLiteral("resume"),
         [](Ports& p, Reply r) { EXPECT_CALL(*p.meetings, meetingResume(kId)).WillOnce([r] { return answerVoid(r); }); },
         [](const MeetingService& s) { return outcomeOf(runTask(s.resume(kId))); }, QStringLiteral("resumed m1")},
        {"endFast", QStringLiteral("endFast"),
         [](Ports& p, Reply r) { EXPECT_CALL(*p.meetings, meetingEndFast(kId)).WillOnce([r] { return answerVoid(r); }); },
         [](const MeetingService& s) { return outcomeOf(runTask(s.endFast(kId))); },
         QStringLiteral("ended fast m1 (no LLM)")},
        {"markAborted", QStringLiteral("markAborted"),
         [](Ports& p, Reply r) {
             EXPECT_CALL(*p.meetings, markMeetingAborted(kId)).WillOnce([r] { return answerVoid(r); });
         },
         [](const MeetingService& s) { return outcomeOf(runTask(s.markAborted(kId))); }, QStringLiteral("aborted m1")},
        {"cleanupOtherOrphans", QStringLiteral("cleanupOtherOrphans"),
         [](Ports& p, Reply r) {
             EXPECT_CALL(*p.meetings, cleanupOtherOrphans(kId)).WillOnce([r] { return answerVoid(r); });
         },
         [](const MeetingService& s) { return outcomeOf(runTask(s.cleanupOtherOrphans(kId))); }, QString()},
        {"setMicMuted", QStringLiteral("setMicMuted"),
         [](Ports& p, Reply r) { EXPECT_CALL(*p.meetings, setMicMuted(true)).WillOnce([r] { return answer(r, true); }); },
         [](const MeetingService& s) { return outcomeOf(runTask(s.setMicMuted(true))); },
         QStringLiteral("mic muted=true ok=true")},
        {"reconnectNow", QStringLiteral("reconnectNow"),
         [](Ports& p, Reply r) { EXPECT_CALL(*p.meetings, reconnectNow(kId)).WillOnce([r] { return answerVoid(r); }); },
         [](const MeetingService& s) { return outcomeOf(runTask(s.reconnectNow(kId))); },
         QStringLiteral("reconnect_now m1")},
        {"position", QStringLiteral("position"),
         [](Ports& p, Reply r) {
             // Only success and the absence of an info line are checked for this row.
             EXPECT_CALL(*p.meetings, meetingPosition(kId)).WillOnce([r] { return answer(r, std::int64_t{20'480}); });
         },
         [](const MeetingService& s) { return outcomeOf(runTask(s.position(kId))); }, QString()},
        {"getFinalSegments", QStringLiteral("getFinalSegments"),
         [](Ports& p, Reply r) {
             EXPECT_CALL(*p.transcript, getFinalSegments(kId)).WillOnce([r] {
                 return answer(r, QList<TranscriptSegment>{});
             });
         },
         [](const MeetingService& s) { return outcomeOf(runTask(s.getFinalSegments(kId))); }, QString()},
        {"delete", QStringLiteral("delete"),
         [](Ports& p, Reply r) { EXPECT_CALL(*p.meetings, deleteMeeting(kId)).WillOnce([r] { return answerVoid(r); }); },
         [](const MeetingService& s) { return outcomeOf(runTask(s.deleteMeeting(kId))); }, QStringLiteral("deleted m1")},
    };
}

// The parameter pairs each of the 13 rows with each reply kind, which gives 39 tests.
class MeetingServiceReplyTest : public testing::TestWithParam<std::tuple<Operation, Reply>> {
protected:
    Ports m_ports;
    // m_ports is declared first, so its mocks exist by the time m_service is built from them.
    MeetingService m_service{m_ports.meetings, m_ports.transcript, m_ports.notes};
    test::LogCapture m_log;
};

TEST_P(MeetingServiceReplyTest, ReplyBecomesResultAndLogLine)
{
    const auto& [operation, reply] = GetParam();
    operation.expect(m_ports, reply);

    const Outcome outcome = operation.call(m_service);
    // Only lines under the meeting tag are checked.
    const std::vector<QString> lines = m_log.lines(QStringLiteral("meeting"));

    switch (reply) {
    case Reply::value:
        EXPECT_TRUE(outcome.success);
        // A row with an empty infoLine must log nothing on success.
        if (operation.infoLine.isEmpty())
            EXPECT_TRUE(lines.empty());
        else
            EXPECT_THAT(lines, ElementsAre(QStringLiteral("INFO ") + operation.infoLine));
        break;
    case Reply::apiError:
        ASSERT_FALSE(outcome.success);
        // The code string ASR_SESSION_BUSY maps to CfErrorCode::asrSessionBusy, and the message
        // carries over. The warning reads "<operation> failed: CODE message".
        EXPECT_EQ(outcome.error->code(), CfErrorCode::asrSessionBusy);
        EXPECT_EQ(outcome.error->message(), QStringLiteral("busy"));
        EXPECT_THAT(lines, ElementsAre(QStringLiteral("WARN ") + operation.operation +
                                       QStringLiteral(" failed: ASR_SESSION_BUSY busy")));
        break;
    case Reply::otherError:
        ASSERT_FALSE(outcome.success);
        // Any exception other than ApiError becomes internalError with its what() text as the
        // message, and is logged as "unexpected" instead of "failed".
        EXPECT_EQ(outcome.error->code(), CfErrorCode::internalError);
        EXPECT_EQ(outcome.error->message(), QStringLiteral("socket closed"));
        EXPECT_THAT(lines, ElementsAre(QStringLiteral("WARN ") + operation.operation +
                                       QStringLiteral(" unexpected: socket closed")));
        break;
    }
}

// Gives the suffix used in generated test names, for example start_ApiError.
std::string replyName(Reply reply)
{
    switch (reply) {
    case Reply::value:
        return "Value";
    case Reply::apiError:
        return "ApiError";
    case Reply::otherError:
        return "OtherError";
    }
    // Not reached for the three enumerators; it only gives the function a return on every path.
    return {};
}

INSTANTIATE_TEST_SUITE_P(EveryOperation, MeetingServiceReplyTest,
                         testing::Combine(testing::ValuesIn(operations()),
                                          testing::Values(Reply::value, Reply::apiError, Reply::otherError)),
                         [](const testing::TestParamInfo<std::tuple<Operation, Reply>>& row) {
                             // The test name is the row name joined to the reply name, for example
                             // delete_OtherError.
                             return std::string(std::get<0>(row.param).name) + "_" +
                                    replyName(std::get<1>(row.param));
                         });

// Fixture for single cases outside the table, with the same strict ports.
class MeetingServiceTest : public testing::Test {
protected:
    Ports m_ports;
    MeetingService m_service{m_ports.meetings, m_ports.transcript, m_ports.notes};
    test::LogCapture m_log;
};

TEST_F(MeetingServiceTest, StartPassesItsValuesThroughAndAnswersTheCoresId)
{
    const QList<Participant> participants{{QStringLiteral("王芳"), QStringLiteral("主持")}};
    const QList<Hotword> hotwords{{QStringLiteral("季度目标"), 5}};
    // Each argument must arrive wrapped in optional, and the nullopt passed as the second optional
    // must stay nullopt.
    EXPECT_CALL(*m_ports.meetings,
                meetingStart(kId, std::optional<QString>(QStringLiteral("周会")), std::optional<QString>(),
                             std::optional<QList<Participant>>(participants), std::optional<QString>(QStringLiteral("p9")),
                             std::optional<QList<Hotword>>(hotwords)))
        .WillOnce([] { return answer(Reply::value, QStringLiteral("m2")); });

    const Result<QString> result =
        runTask(m_service.start(kId, QStringLiteral("周会"), std::nullopt, participants, QStringLiteral("p9"), hotwords));

    ASSERT_TRUE(result.isSuccess());
    // The Result carries the id the core returned, "m2", not the kId that was passed in. The info
    // line names the same id.
    EXPECT_EQ(result.success()->value(), QStringLiteral("m2"));
    EXPECT_THAT(m_log.lines(QStringLiteral("meeting")), ElementsAre(QStringLiteral("INFO started m2")));
}

TEST_F(MeetingServiceTest, MicNotAppliedIsASuccessWithFalse)
{
    // A false answer is still a success: false reaches the Result, and the info line shows
    // ok=false.
    EXPECT_CALL(*m_ports.meetings, setMicMuted(false)).WillOnce([] { return answer(Reply::value, false); });

    const Result<bool> result = runTask(m_service.setMicMuted(false));

    ASSERT_TRUE(result.isSuccess());
    EXPECT_FALSE(result.success()->value());
    EXPECT_THAT(m_log.lines(QStringLiteral("meeting")), ElementsAre(QStringLiteral("INFO mic muted=false ok=false")));
}

TEST_F(MeetingServiceTest, ListsComeInTheCoresOrder)
{
    Meeting later{};
    later.id = QStringLiteral("b");
    Meeting earlier{};
    earlier.id = QStringLiteral("a");
    // The port answers b before a, and the transcript port s2 before s1.
    EXPECT_CALL(*m_ports.meetings, listMeetings()).WillOnce([=] {
        return answer(Reply::value, QList<Meeting>{later, earlier});
    });
    TranscriptSegment second{};
    second.segmentId = QStringLiteral("s2");
    TranscriptSegment first{};
    first.segmentId = QStringLiteral("s1");
    EXPECT_CALL(*m_ports.transcript, getFinalSegments(kId)).WillOnce([=] {
        return answer(Reply::value, QList<TranscriptSegment>{second, first});
    });

    const Result<QList<Meeting>> meetings = runTask(m_service.listMeetings());
    const Result<QList<TranscriptSegment>> segments = runTask(m_service.getFinalSegments(kId));

    ASSERT_TRUE(meetings.isSuccess());
    // Both lists come back in the order the ports gave them, so the service neither sorts nor
    // reorders them.
    EXPECT_EQ(meetings.success()->value(), (QList<Meeting>{later, earlier}));
    ASSERT_TRUE(segments.isSuccess());
    EXPECT_EQ(segments.success()->value(), (QList<TranscriptSegment>{second, first}));
}

} // namespace
} // namespace cf
