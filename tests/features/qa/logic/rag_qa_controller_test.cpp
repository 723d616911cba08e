// The question-answering controller against a scripted chat port and a fake
// clock: sending and the streamed answer, thinking stages, the watchdog, the
// history of a session with its background poll, retry, the deep-thinking
// preference, continuations of a session that is no longer current, and the
// account's conversations, one controller per session.

#include "features/qa/logic/rag_qa_controller.h"

#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include <QCoreApplication>

#include "core/log_capture.h"
#include "core/ready_tasks.h"
#include "core/config/config_service.h"
#include "core/config/preferences_service.h"
#include "features/qa/logic/qa_service.h"
#include "native/api_error.h"
#include "native/generated/mock_chat_port.h"
#include "native/generated/mock_settings_port.h"
#include "platform/async/spawn.h"
#include "platform/async/stream.h"
#include "support/completed_task.h"
#include "support/fake_clock.h"

namespace cf {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using testing::_;
using testing::NiceMock;
using testing::Return;

const QString kSession = QStringLiteral("m-1");
const QString kOther = QStringLiteral("m-2");
const QString kTag = QStringLiteral("rag");

ChatMessage stored(const char* role, const QString& content)
{
    return ChatMessage{QString::fromLatin1(role), content, 0};
}

RagQaMessage answer(const QString& content)
{
    RagQaMessage message;
    message.role = RagQaRole::assistant;
    message.content = content;
    return message;
}

RagQaMessage failedAnswer(const QString& error, const QString& content = QString())
{
    RagQaMessage message = answer(content);
    message.error = error;
    return message;
}

RagQaMessage citedAnswer(const QString& content, QList<RagCitation> citations)
{
    RagQaMessage message = answer(content);
    message.citations = std::move(citations);
    return message;
}

const QString kHit = QStringLiteral(
    "{\"meetingId\":\"%1\",\"meetingTitle\":\"%2\",\"text\":\"t\",\"meetingDate\":1,\"score\":0.5,"
    "\"sourceType\":\"segment\"}");

QString hitsFrame(const QStringList& ids)
{
    QStringList hits;
    for (const QString& id : ids)
        hits.push_back(kHit.arg(id, QStringLiteral("标题") + id));
    return QStringLiteral("[HITS: [") + hits.join(QLatin1Char(',')) + QStringLiteral("]]");
}

MATCHER_P(LineStartsWith, prefix, "")
{
    return arg.startsWith(QString::fromUtf8(prefix));
}

MATCHER_P(LineEndsWith, suffix, "")
{
    return arg.endsWith(suffix);
}

void pump()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// Fixture wiring a real controller over QaService, which sits on a mock chat port and a mock
// settings port, with time supplied by a fake clock so timers fire only when a test advances it.
class RagQaControllerTest : public testing::Test {
protected:
    RagQaControllerTest()
    {
        // The default history load reads m_history and m_historyFails when it is called, not when
        // it is set up, so a test can change what the next load returns or make it fail with an
        // ApiError.
        ON_CALL(*m_chat, chatHistoryLoad(_, _)).WillByDefault([this](const QString&, std::int64_t) {
            if (m_historyFails)
                return test::failing<QList<ChatMessage>>(ApiError(QStringLiteral("INTERNAL_ERROR"), QStringLiteral("db")));
            return test::ready(m_history);
        });
        // Storing a setting succeeds by default, so tests that toggle deep thinking without
        // expecting the write still get a completed call.
        ON_CALL(*m_settings, configSet(_, _)).WillByDefault([](const QString&, const QString&) {
            return test::readyVoid();
        });
    }

    RagQaController& controller() { return *m_controller; }
    const RagQaState& state() const { return m_controller->state(); }
    // Callers must make sure there is at least one message, since last() on an empty list is not
    // checked here.
    const RagQaMessage& last() const { return state().messages.last(); }

    // Sets the history the load will serve, then runs setSession to completion; the scope defaults
    // to "current".
    void open(const QString& session, QList<ChatMessage> history = {}, const QString& scope = QStringLiteral("current"))
    {
        m_history = std::move(history);
        test::completed(m_controller->setSession(session, scope));
    }

    // The next question's stream; the test adds its items.
    std::shared_ptr<StreamController<QString>> nextAnswer()
    {
        auto answerStream = std::make_shared<StreamController<QString>>();
        // The expectation retires after its one call, so each nextAnswer serves exactly the next
        // ragAsk, and a later nextAnswer sets up a fresh stream for the send after it.
        EXPECT_CALL(*m_chat, ragAsk(_, _, _, _)).WillOnce(Return(answerStream->stream())).RetiresOnSaturation();
        return answerStream;
    }

    // Sends and lets the stream's first drain run, so later items arrive at once.
    std::shared_ptr<StreamController<QString>> ask(const QString& question = QStringLiteral("结论？"))
    {
        auto answerStream = nextAnswer();
        // The pump lets the controller start draining the stream, so items a test adds later are
        // handled during add() and can be checked right after it.
        test::completed(m_controller->send(question));
        pump();
        return answerStream;
    }

    // Moves the fake clock and then pumps, so timer callbacks that fire and any work they post
    // have run before the test checks state.
    void advance(milliseconds by)
    {
        m_clock.advance(by);
        pump();
    }

    int historyLoads() const { return m_historyLoads; }

    test::LogCapture m_log;
    // Members are built in declaration order: m_service needs m_chat and m_settings, and
    // m_controller needs m_service and m_clock, so these lines cannot be reordered. In reverse
    // order the controller is destroyed before the clock.
    std::shared_ptr<NiceMock<MockChatPort>> m_chat = std::make_shared<NiceMock<MockChatPort>>();
    std::shared_ptr<NiceMock<MockSettingsPort>> m_settings = std::make_shared<NiceMock<MockSettingsPort>>();
    std::shared_ptr<const QaService> m_service = std::make_shared<QaService>(
        m_chat, std::make_shared<PreferencesService>(std::make_shared<ConfigService>(m_settings)));
    test::FakeClock m_clock;
    std::unique_ptr<RagQaController> m_controller = std::make_unique<RagQaController>(m_service, m_clock.clock());
    QList<ChatMessage> m_history;
    bool m_historyFails = false;
    int m_historyLoads = 0;
};

// A blank question sends nothing. Then the question is trimmed and passed to ragAsk together with
// the session's scope ("recent") and the deep-thinking flag.
TEST_F(RagQaControllerTest, SendsTheTrimmedQuestionWithScopeAndThinkingAndNothingBlank)
{
    open(kSession, {}, QStringLiteral("recent"));
    EXPECT_CALL(*m_chat, ragAsk(_, _, _, _)).Times(0);
    test::completed(controller().send(QStringLiteral("   \n ")));
    EXPECT_TRUE(state().messages.isEmpty());
    // Clears the Times(0) expectation so the ragAsk expected next is allowed.
    testing::Mock::VerifyAndClearExpectations(m_chat.get());

    controller().setThinkingEnabled(true);
    auto answerStream = std::make_shared<StreamController<QString>>();
    EXPECT_CALL(*m_chat, ragAsk(kSession, QStringLiteral("结论？"), QStringLiteral("recent"), true))
        .WillOnce(Return(answerStream->stream()));
    test::completed(controller().send(QStringLiteral("  结论？ ")));
    ASSERT_EQ(state().messages.size(), 2);
    EXPECT_EQ(state().messages.first(), RagQaMessage::question(QStringLiteral("结论？")));
    // Sending adds two bubbles at once: the question and an empty placeholder answer that the
    // stream will fill.
    EXPECT_EQ(last(), RagQaMessage::placeholder());
    EXPECT_TRUE(state().sending);

    // A second question while the first is answered is not sent.
    test::completed(controller().send(QStringLiteral("再问")));
    EXPECT_EQ(state().messages.size(), 2);
}

TEST_F(RagQaControllerTest, WithoutASessionNothingIsSent)
{
    EXPECT_CALL(*m_chat, ragAsk(_, _, _, _)).Times(0);
    test::completed(controller().send(QStringLiteral("结论？")));
    EXPECT_TRUE(state().messages.isEmpty());
}

// Expected stage timeline from the send: reviewing until 3999 ms, searching from exactly 4000 ms,
// and composing at 10 s (4 s plus 6 s). The first non-empty text clears the stage and starts the
// streamed answer.
TEST_F(RagQaControllerTest, StagesMoveAt4And10SecondsUntilTheFirstText)
{
    open(kSession);
    auto answerStream = ask();
    EXPECT_EQ(state().thinkingStage, RagThinkingStage::reviewing);
    advance(milliseconds(3'999));
    EXPECT_EQ(state().thinkingStage, RagThinkingStage::reviewing);
    advance(milliseconds(1));
    EXPECT_EQ(state().thinkingStage, RagThinkingStage::searching);
    advance(seconds(6));
    EXPECT_EQ(state().thinkingStage, RagThinkingStage::composing);

    // An empty item counts as no text, so it neither ends the stage nor starts the answer.
    answerStream->add(QString());
    EXPECT_EQ(state().thinkingStage, RagThinkingStage::composing) << "empty text keeps the stage";
    answerStream->add(QStringLiteral("根据"));
    EXPECT_EQ(state().thinkingStage, RagThinkingStage::none);
    EXPECT_EQ(last().content, QStringLiteral("根据"));
    EXPECT_TRUE(last().streaming);
}

// Text that arrives before 4 s ends the stage, and advancing past 10 s does not bring a stage
// back.
TEST_F(RagQaControllerTest, EarlyTextStopsTheStageTimers)
{
    open(kSession);
    auto answerStream = ask();
    answerStream->add(QStringLiteral("答"));
    advance(seconds(11));
    EXPECT_EQ(state().thinkingStage, RagThinkingStage::none);
}

// How a stream ends.
enum class End { none, close, apiError, otherError };

// One row of the stream table: the items fed in order, how the stream ends, the finished bubble
// expected, and an optional log line.
struct StreamCase {
    const char* name;
    std::vector<const char*> items;
    End end;
    RagQaMessage expected;
    const char* log;  // a line under "rag", or nullptr
};

// gtest calls this to print a row, so a failure names the row rather than dumping its bytes.
void PrintTo(const StreamCase& c, std::ostream* out)
{
    *out << c.name;
}

// Adds an error code to a bubble built by failedAnswer, for rows where an error frame carries a
// known code.
RagQaMessage withCode(RagQaMessage message, CfErrorCode code)
{
    message.errorCode = code;
    return message;
}

class RagQaStreamTest : public RagQaControllerTest, public testing::WithParamInterface<StreamCase> {};

// Feeds the row's items, ends the stream as the row says, then checks the final bubble, that
// sending is over, and that no stage is left.
TEST_P(RagQaStreamTest, TheAnswerEndsAsTheItemsSay)
{
    open(kSession);
    auto answerStream = ask();
    for (const char* item : GetParam().items)
        answerStream->add(QString::fromUtf8(item));
    switch (GetParam().end) {
    case End::none:
        break;
    case End::close:
        answerStream->close();
        break;
    case End::apiError:
        // An ApiError with code LLM_UNAVAILABLE gets its own message and keeps any partial text.
        answerStream->addError(std::make_exception_ptr(ApiError(QStringLiteral("LLM_UNAVAILABLE"), QStringLiteral("quota"))));
        break;
    case End::otherError:
        answerStream->addError(std::make_exception_ptr(std::runtime_error("socket closed")));
        break;
    }
    pump();
    EXPECT_EQ(last(), GetParam().expected) << last().toString().toStdString();
    EXPECT_FALSE(state().sending);
    EXPECT_EQ(state().thinkingStage, RagThinkingStage::none);
    if (GetParam().log) {
        EXPECT_THAT(m_log.lines(kTag), testing::Contains(QString::fromUtf8(GetParam().log)));
    }
    // Nothing is left to time out a finished answer.
    const RagQaMessage before = last();
    // 300 s is well past the 120 s watchdog shown below, so any leftover timer would have fired
    // and changed the bubble.
    advance(seconds(300));
    EXPECT_EQ(last(), before);
}

// The rows show these rules. "[DONE]" finishes the answer whether or not the stream is closed.
// Frames are matched only as whole items, so "[DO" and "NE]" arrive as plain text. "[THINKING]"
// adds no text, and an answer with no text fails with a warning. An "[ERROR: CODE|detail]" frame
// keeps the text before it, drops the items after it and maps the code. Without "|" the same frame
// gets the general message and no code.
INSTANTIATE_TEST_SUITE_P(
    Streams, RagQaStreamTest,
    testing::Values(
        StreamCase{"textThenDone", {"根据会议", "记录 [1]", "[DONE]"}, End::none, answer(QStringLiteral("根据会议记录 [1]")),
                   nullptr},
        StreamCase{"doneThenEnd", {"答案", "[DONE]"}, End::close, answer(QStringLiteral("答案")), nullptr},
        StreamCase{"endWithoutDone", {"答案"}, End::close, answer(QStringLiteral("答案")), nullptr},
        StreamCase{"doneAlone", {"[DONE]"}, End::none, failedAnswer(QStringLiteral("回答失败，请重试")),
                   "WARN ragAsk empty answer: sessionId=m-1"},
        StreamCase{"doneSplitIsText", {"[DO", "NE]"}, End::close, answer(QStringLiteral("[DONE]")), nullptr},
        StreamCase{"thinkingIsNoText", {"[THINKING]", "[THINKING]"}, End::close,
                   failedAnswer(QStringLiteral("回答失败，请重试")), "WARN ragAsk empty answer: sessionId=m-1"},
        StreamCase{"networkErrorFrame", {"部分", "[ERROR: NETWORK_ERROR|proxy refused]", "后来的"}, End::close,
                   withCode(failedAnswer(QStringLiteral("网络连接失败，请检查网络后重试"), QStringLiteral("部分")),
                            CfErrorCode::networkError),
                   "ERROR ragAsk error frame: sessionId=m-1 detail=NETWORK_ERROR|proxy refused"},
        StreamCase{"errorFrameWithoutCode", {"[ERROR: NETWORK_ERROR]"}, End::none,
                   failedAnswer(QStringLiteral("回答失败，请重试")),
                   "ERROR ragAsk error frame: sessionId=m-1 detail=NETWORK_ERROR"},
        StreamCase{"streamApiError", {"部分"}, End::apiError,
                   failedAnswer(QStringLiteral("AI 暂不可用，已保留问题，稍后重试"), QStringLiteral("部分")), nullptr},
        StreamCase{"streamOtherError", {}, End::otherError, failedAnswer(QStringLiteral("回答失败，请重试")),
                   "ERROR ragAsk stream error: sessionId=m-1"}),
    [](const testing::TestParamInfo<StreamCase>& row) { return std::string(row.param.name); });

TEST_F(RagQaControllerTest, AFailedAskFailsTheAnswerAtOnce)
{
    open(kSession);
    // The first send's ragAsk throws an ApiError and the second throws a plain runtime_error, both
    // before any stream exists.
    EXPECT_CALL(*m_chat, ragAsk(_, _, _, _))
        .WillOnce([](auto&&...) -> Stream<QString> { throw ApiError(QStringLiteral("CLOUD_DISABLED"), QStringLiteral("off")); })
        .WillOnce([](auto&&...) -> Stream<QString> { throw std::runtime_error("core not open"); });
    test::completed(controller().send(QStringLiteral("问")));
    EXPECT_EQ(last(), failedAnswer(QStringLiteral("云端功能已停用，可在「设置 → 云端功能」开启后使用")));
    EXPECT_FALSE(state().sending);

    test::completed(controller().send(QStringLiteral("问")));
    EXPECT_EQ(last(), failedAnswer(QStringLiteral("回答失败，请重试")));
    EXPECT_THAT(m_log.lines(kTag), testing::Contains(QStringLiteral("ERROR ragAsk send failed: sessionId=m-1")));
    // A pending count of zero on the fake clock shows that both the stage timers and the watchdog
    // were stopped or never started.
    EXPECT_EQ(m_clock.pending(), 0u) << "no watchdog or stage timer outlives a failed ask";
}

// Each HITS frame replaces the citations rather than adding to them. A frame whose payload is not
// a JSON array is logged and leaves the previous list in place. An empty array gives a present but
// empty list, which is not the same as having no citations.
TEST_F(RagQaControllerTest, CitationsReplaceEachOtherAndARefusedFrameKeepsTheLast)
{
    open(kSession);
    auto answerStream = ask();
    answerStream->add(hitsFrame({QStringLiteral("a"), QStringLiteral("b")}));
    ASSERT_TRUE(last().citations.has_value());
    EXPECT_EQ(last().citations->size(), 2);
    // Citations are not answer text, so the stage stays as it was.
    EXPECT_EQ(state().thinkingStage, RagThinkingStage::reviewing) << "citations keep the stage";

    // The payload is a JSON object, not an array, so the frame is refused.
    answerStream->add(QStringLiteral("[HITS: {\"meetingId\":\"x\"}]"));
    EXPECT_EQ(last().citations->size(), 2);
    EXPECT_THAT(m_log.lines(kTag), testing::Contains(testing::Truly([](const QString& line) {
                    return line.startsWith(QStringLiteral("ERROR hits frame parse failed: sessionId=m-1 error="))
                        && line.endsWith(QStringLiteral(" frame=[HITS: {\"meetingId\":\"x\"}]"));
                })));

    answerStream->add(hitsFrame({QStringLiteral("c")}));
    answerStream->add(QStringLiteral("见 [1]"));
    answerStream->add(QStringLiteral("[DONE]"));
    // Only the last good frame (id "c") remains, built from kHit's fixed fields.
    EXPECT_EQ(*last().citations, (QList<RagCitation>{{QStringLiteral("c"), QStringLiteral("标题c"), QStringLiteral("t"),
                                                      QStringLiteral("segment")}}));

    // A new question starts a new bubble with no citations, so the empty-array frame is checked on
    // its own.
    answerStream = ask();
    answerStream->add(QStringLiteral("[HITS: []]"));
    EXPECT_EQ(last().citations, std::optional<QList<RagCitation>>(QList<RagCitation>{}));
}

// The frame is 308 characters long ("[HITS: " is 7, plus 300 x, plus "]"). The log line ends with
// its first 200 characters: "[HITS: " and 193 x.
TEST_F(RagQaControllerTest, ARefusedFrameIsLoggedCutTo200Characters)
{
    open(kSession);
    auto answerStream = ask();
    const QString frame = QStringLiteral("[HITS: ") + QString(300, QLatin1Char('x')) + QLatin1Char(']');
    answerStream->add(frame);
    EXPECT_THAT(m_log.lines(kTag), testing::Contains(LineEndsWith(QStringLiteral(" frame=") + frame.left(200))));
}

// Watchdog timeline: text at 60 s resets the silence timer. The hits frame at 160 s does not reset
// it. So at 179 s the answer is still sending, and at 180 s, 120 s after the last text, it fails.
TEST_F(RagQaControllerTest, TheWatchdogFailsA120SecondSilenceThatCitationsDoNotBreak)
{
    open(kSession);
    auto answerStream = ask();
    advance(seconds(60));
    answerStream->add(QStringLiteral("开头"));
    advance(seconds(100));
    answerStream->add(hitsFrame({QStringLiteral("a")}));
    advance(seconds(19));
    EXPECT_TRUE(state().sending);
    advance(seconds(1));
    // The timed-out bubble keeps the partial text and the citations that had arrived.
    RagQaMessage timedOut = failedAnswer(QStringLiteral("回答超时，请重试"), QStringLiteral("开头"));
    timedOut.citations =
        QList<RagCitation>{{QStringLiteral("a"), QStringLiteral("标题a"), QStringLiteral("t"), QStringLiteral("segment")}};
    EXPECT_EQ(last(), timedOut);
    EXPECT_FALSE(state().sending);
    // The watchdog also cancels the stream, so no later item reaches the controller.
    EXPECT_TRUE(answerStream->isCancelled());
    EXPECT_THAT(m_log.lines(kTag), testing::Contains(QStringLiteral("ERROR ragAsk watchdog timeout: sessionId=m-1")));
}

// A "[THINKING]" every 60 s for 20 minutes keeps the watchdog from firing, because each gap is
// under 120 s. It does not move the stage past composing and leaves the placeholder empty.
TEST_F(RagQaControllerTest, ThinkingEvery60SecondsKeepsTheAnswerAliveWithoutChangingTheStage)
{
    open(kSession);
    auto answerStream = ask();
    // 10 s is exactly when the stage reaches composing.
    advance(seconds(10));
    ASSERT_EQ(state().thinkingStage, RagThinkingStage::composing);
    for (int minute = 0; minute < 20; ++minute) {
        advance(seconds(60));
        answerStream->add(QStringLiteral("[THINKING]"));
    }
    EXPECT_TRUE(state().sending);
    EXPECT_EQ(state().thinkingStage, RagThinkingStage::composing);
    EXPECT_EQ(last(), RagQaMessage::placeholder());
}

TEST_F(RagQaControllerTest, CancellingFromInsideTheItemHandlerIsSafe)
{
    open(kSession);
    auto answerStream = ask();
    bool cancelled = false;
    answerStream->setOnCancel([&cancelled] { cancelled = true; });
    // A screen reacting to the first text by switching session cancels the
    // stream from inside the handler of that very item.
    QObject::connect(&controller(), &ControllerBase::stateChanged, &controller(), [this] {
        if (state().messages.size() == 2 && state().messages.last().content == QStringLiteral("第一"))
            spawn(controller().setSession(kOther, QStringLiteral("current")));
    });
    answerStream->add(QStringLiteral("第一"));
    // The cancel has already happened by the time add() returns, so it came from inside the
    // handling of that item.
    EXPECT_TRUE(cancelled);
    answerStream->add(QStringLiteral("第二"));
    answerStream->add(QStringLiteral("[DONE]"));
    pump();
    EXPECT_EQ(controller().sessionId(), kOther);
    // The later items and "[DONE]" belong to the cancelled stream and leave the new session's
    // empty state alone.
    EXPECT_TRUE(state().messages.isEmpty());
    EXPECT_FALSE(state().sending);
}

TEST_F(RagQaControllerTest, AnErrorFrameAmongBufferedItemsCancelsTheRestSafely)
{
    open(kSession);
    auto answerStream = nextAnswer();
    // No pump here, so the items below queue up before the stream's first drain and are handled in
    // a single drain.
    test::completed(controller().send(QStringLiteral("问")));
    // Buffered before the first drain: the error frame's handler cancels the
    // stream while the drain still holds the next items.
    answerStream->add(QStringLiteral("部分"));
    // The error frame carries code LLM_UPSTREAM_FAIL with detail 502. The item after it must not
    // reach the bubble even though the drain already holds it.
    answerStream->add(QStringLiteral("[ERROR: LLM_UPSTREAM_FAIL|502]"));
    answerStream->add(QStringLiteral("不该出现"));
    answerStream->close();
    pump();
    EXPECT_EQ(last(), withCode(failedAnswer(QStringLiteral("AI 服务暂时不可用，请稍后重试"), QStringLiteral("部分")),
                               CfErrorCode::llmUpstreamFail));
    EXPECT_TRUE(answerStream->isCancelled());
}

// Switching session cancels the running stream and shows the new session's loaded history. A late
// item and 200 s of clock then change nothing, and no timer is left.
TEST_F(RagQaControllerTest, SwitchingSessionCancelsTheStreamAndOldItemsAndTimersChangeNothing)
{
    open(kSession);
    auto answerStream = ask();
    answerStream->add(QStringLiteral("旧"));
    m_history = {stored("user", QStringLiteral("别的问题")), stored("assistant", QStringLiteral("别的回答"))};
    test::completed(controller().setSession(kOther, QStringLiteral("current")));
    EXPECT_TRUE(answerStream->isCancelled());
    const RagQaState shown = state();
    EXPECT_EQ(shown.messages, (QList<RagQaMessage>{RagQaMessage::question(QStringLiteral("别的问题")),
                                                   answer(QStringLiteral("别的回答"))}));
    answerStream->add(QStringLiteral("晚到的"));
    advance(seconds(200));
    EXPECT_EQ(state(), shown);
    EXPECT_EQ(m_clock.pending(), 0u);
}

TEST_F(RagQaControllerTest, TheSameSessionAgainChangesNothingNotEvenTheScope)
{
    // History is loaded with a limit of 200 messages, and only once even though setSession is
    // called twice.
    EXPECT_CALL(*m_chat, chatHistoryLoad(kSession, 200)).Times(1);
    open(kSession, {}, QStringLiteral("current"));
    test::completed(controller().setSession(kSession, QStringLiteral("recent")));
    EXPECT_EQ(controller().scope(), QStringLiteral("current"));
}

// The first session's load is held at a gate while the second session opens. When the first load
// then returns a pending question, the result is ignored: no bubbles, loading cleared, and no poll
// timer started for it.
TEST_F(RagQaControllerTest, AHistoryLoadOfAnEarlierSessionIsDropped)
{
    // The gate keeps the load's coroutine suspended until release() is called.
    auto gate = std::make_shared<test::Gate>();
    EXPECT_CALL(*m_chat, chatHistoryLoad(kSession, 200)).WillOnce([gate](const QString&, std::int64_t) {
        // The gate is passed as an argument rather than captured, because a coroutine frame keeps
        // copies of its parameters but not of the captures of this temporary lambda.
        return [](std::shared_ptr<test::Gate> g) -> QCoro::Task<QList<ChatMessage>> {
            co_await test::GateAwaiter{*g};
            co_return QList<ChatMessage>{stored("user", QStringLiteral("旧会话"))};
        }(gate);
    });
    EXPECT_CALL(*m_chat, chatHistoryLoad(kOther, 200)).WillOnce([](const QString&, std::int64_t) {
        return test::ready(QList<ChatMessage>{});
    });
    // spawn lets setSession suspend at the gate while the test goes on; loading stays true until
    // the load returns.
    spawn(controller().setSession(kSession, QStringLiteral("current")));
    EXPECT_TRUE(state().loading);
    open(kOther);
    gate->release();
    EXPECT_TRUE(state().messages.isEmpty());
    EXPECT_FALSE(state().loading);
    EXPECT_EQ(m_clock.pending(), 0u) << "no poll for the old session's pending question";
}

// A failed load leaves the default state, exactly as if the session had no history, and logs a
// warning with the session id.
TEST_F(RagQaControllerTest, AFailedHistoryLoadShowsAnEmptySession)
{
    m_historyFails = true;
    open(kSession);
    EXPECT_EQ(state(), RagQaState{});
    EXPECT_THAT(m_log.lines(kTag), testing::Contains(LineStartsWith("WARN chatHistoryLoad failed: sessionId=m-1 error=")));
}

// A question sent while the history is still loading is not overwritten when the history arrives.
// The two stored messages come first and the new pair follows, giving 4 bubbles with the new
// question at index 2.
TEST_F(RagQaControllerTest, AQuestionSentWhileTheHistoryLoadsKeepsItsBubbles)
{
    auto gate = std::make_shared<test::Gate>();
    EXPECT_CALL(*m_chat, chatHistoryLoad(kSession, 200)).WillOnce([gate](const QString&, std::int64_t) {
        return [](std::shared_ptr<test::Gate> g) -> QCoro::Task<QList<ChatMessage>> {
            co_await test::GateAwaiter{*g};
            co_return QList<ChatMessage>{stored("user", QStringLiteral("早先")), stored("assistant", QStringLiteral("早答"))};
        }(gate);
    });
    spawn(controller().setSession(kSession, QStringLiteral("current")));
    auto answerStream = ask(QStringLiteral("新问"));
    gate->release();
    ASSERT_EQ(state().messages.size(), 4);
    EXPECT_EQ(state().messages.at(2), RagQaMessage::question(QStringLiteral("新问")));
    EXPECT_TRUE(state().sending);
    answerStream->add(QStringLiteral("新答"));
    answerStream->add(QStringLiteral("[DONE]"));
    EXPECT_EQ(state().messages.at(1), answer(QStringLiteral("早答")));
    EXPECT_EQ(last(), answer(QStringLiteral("新答")));
}

// The first stream ends with "[DONE]", a second question starts, and only then does the first
// stream close. That late close must not finish or fail the second, still empty placeholder.
TEST_F(RagQaControllerTest, TheEndOfAFinishedStreamDoesNotTouchTheNextAnswer)
{
    open(kSession);
    auto first = ask(QStringLiteral("一"));
    first->add(QStringLiteral("答一"));
    first->add(QStringLiteral("[DONE]"));
    auto second = ask(QStringLiteral("二"));
    first->close();
    pump();
    EXPECT_EQ(last(), RagQaMessage::placeholder());
    EXPECT_TRUE(state().sending);
    second->add(QStringLiteral("答二"));
    second->close();
    pump();
    EXPECT_EQ(state().messages.at(1), answer(QStringLiteral("答一")));
    EXPECT_EQ(last(), answer(QStringLiteral("答二")));
}

// A row: stored chat messages and the bubbles mapRagHistory is expected to make from them.
struct HistoryCase {
    const char* name;
    QList<ChatMessage> stored;
    QList<RagQaMessage> mapped;
};

void PrintTo(const HistoryCase& c, std::ostream* out)
{
    *out << c.name;
}

// A fixture with no controller, since the mapping is a free function over stored messages.
class RagHistoryMappingTest : public testing::TestWithParam<HistoryCase> {};

TEST_P(RagHistoryMappingTest, MapsStoredMessagesToBubbles)
{
    EXPECT_EQ(mapRagHistory(GetParam().stored), GetParam().mapped);
}

// The stored text of an answer that failed in the background; the rows below show where it counts.
const QString kMarker = QStringLiteral("[FAILED: LLM_UPSTREAM_FAIL]");

// The rows show these rules. "user" becomes a question and any other role an answer. The marker as
// the last message becomes a failed answer, while an earlier marker is dropped entirely. A user
// message holding the marker stays a question, and a marker spanning two lines is plain text. A
// hits frame on the answer's last line becomes its citations and is removed from the text, or is
// only removed if it is refused. A frame on an earlier line stays text.
INSTANTIATE_TEST_SUITE_P(
    Histories, RagHistoryMappingTest,
    testing::Values(
        HistoryCase{"empty", {}, {}},
        HistoryCase{"pair",
                    {stored("user", QStringLiteral("问")), stored("assistant", QStringLiteral("答"))},
                    {RagQaMessage::question(QStringLiteral("问")), answer(QStringLiteral("答"))}},
        HistoryCase{"otherRoleIsAnAnswer",
                    {stored("bot", QStringLiteral("答"))},
                    {answer(QStringLiteral("答"))}},
        HistoryCase{"finalMarker",
                    {stored("user", QStringLiteral("问")), stored("assistant", kMarker)},
                    {RagQaMessage::question(QStringLiteral("问")), failedAnswer(QStringLiteral("回答在后台生成时中断，请重试"))}},
        HistoryCase{"earlierMarkerDropped",
                    {stored("user", QStringLiteral("问")), stored("assistant", kMarker), stored("user", QStringLiteral("再问")),
                     stored("assistant", QStringLiteral("答"))},
                    {RagQaMessage::question(QStringLiteral("问")), RagQaMessage::question(QStringLiteral("再问")),
                     answer(QStringLiteral("答"))}},
        HistoryCase{"userMarkerStaysAQuestion",
                    {stored("user", kMarker)},
                    {RagQaMessage::question(kMarker)}},
        HistoryCase{"markerOverTwoLinesIsAnAnswer",
                    {stored("assistant", QStringLiteral("[FAILED: a\nb]"))},
                    {answer(QStringLiteral("[FAILED: a\nb]"))}},
        // The core keeps an answer's citations on its last line.
        HistoryCase{"keptCitations",
                    {stored("assistant", QStringLiteral("见 [1]\n") + hitsFrame({QStringLiteral("m1")}))},
                    {citedAnswer(QStringLiteral("见 [1]"), {{QStringLiteral("m1"), QStringLiteral("标题m1"),
                                                            QStringLiteral("t"), QStringLiteral("segment")}})}},
        HistoryCase{"refusedKeptFrameIsTakenOff",
                    {stored("assistant", QStringLiteral("答\n[HITS: {\"meetingId\":\"x\"}]"))},
                    {answer(QStringLiteral("答"))}},
        HistoryCase{"frameInsideTheTextStays",
                    {stored("assistant", QStringLiteral("[HITS: []]\n答"))},
                    {answer(QStringLiteral("[HITS: []]\n答"))}}),
    [](const testing::TestParamInfo<HistoryCase>& row) { return std::string(row.param.name); });

// Poll fixture: every history load is counted. This default replaces the base one because gmock
// uses the most recent matching ON_CALL, so m_historyFails is not consulted here.
class RagQaPollTest : public RagQaControllerTest {
protected:
    RagQaPollTest()
    {
        ON_CALL(*m_chat, chatHistoryLoad(_, _)).WillByDefault([this](const QString&, std::int64_t) {
            ++m_historyLoads;
            return test::ready(m_history);
        });
    }

    // A history that ends with a user question counts as a pending question. The count is reset so
    // the opening load is not included.
    void openPending()
    {
        open(kSession, {stored("user", QStringLiteral("早先的问题"))});
        m_historyLoads = 0;
    }

    const QList<ChatMessage> m_answered{stored("user", QStringLiteral("早先的问题")),
                                        stored("assistant", QStringLiteral("后台的回答"))};
    const QList<RagQaMessage> m_answeredBubbles{RagQaMessage::question(QStringLiteral("早先的问题")),
                                                answer(QStringLiteral("后台的回答"))};
};

// Polls run every 5 s: two loads after 10 s. The third load at 15 s finds the answer, shows the
// stored pair, clears the stage and ends the poll, so 600 s more adds no load.
TEST_F(RagQaPollTest, APendingQuestionShowsTheComposingPlaceholderUntilAPollFindsTheAnswer)
{
    openPending();
    EXPECT_EQ(state().messages, (QList<RagQaMessage>{RagQaMessage::question(QStringLiteral("早先的问题")),
                                                     RagQaMessage::placeholder()}));
    EXPECT_EQ(state().thinkingStage, RagThinkingStage::composing);
    EXPECT_FALSE(state().sending);
    EXPECT_FALSE(state().loading);

    advance(seconds(5));
    advance(seconds(5));
    EXPECT_EQ(historyLoads(), 2);
    EXPECT_TRUE(last().isPlaceholder());

    m_history = m_answered;
    advance(seconds(5));
    EXPECT_EQ(state().messages, m_answeredBubbles);
    EXPECT_EQ(state().thinkingStage, RagThinkingStage::none);
    advance(seconds(600));
    EXPECT_EQ(historyLoads(), 3) << "a found answer ends the poll";
}

// After 120 s the placeholder becomes an error bubble. 25 loads by then: 120 / 5 = 24 ticks plus
// the load the give-up does itself. Polling then slows to every 30 s: nothing at 29 s, one load at
// 30 s. A found answer still replaces the error.
TEST_F(RagQaPollTest, AfterTwoMinutesTheWaitTurnsIntoAnErrorAndPollingSlowsDown)
{
    openPending();
    advance(seconds(120));
    EXPECT_EQ(last(), failedAnswer(QStringLiteral("回答未返回，请重试")));
    EXPECT_EQ(state().thinkingStage, RagThinkingStage::none);
    const int atGiveUp = historyLoads();
    EXPECT_EQ(atGiveUp, 25) << "24 ticks and the give-up's own poll";

    advance(seconds(29));
    EXPECT_EQ(historyLoads(), atGiveUp);
    advance(seconds(1));
    EXPECT_EQ(historyLoads(), atGiveUp + 1);

    m_history = m_answered;
    advance(seconds(30));
    EXPECT_EQ(state().messages, m_answeredBubbles);
}

// The slow phase lasts 600 s, which is 600 / 30 = 20 loads. The tick at 630 s only stops polling,
// with no load, no timer left and the error bubble unchanged.
TEST_F(RagQaPollTest, SlowPollingStopsAfterTenMinutesAndTheErrorStays)
{
    openPending();
    advance(seconds(120));
    const int atGiveUp = historyLoads();
    advance(seconds(600));
    EXPECT_EQ(historyLoads(), atGiveUp + 20);
    advance(seconds(30));
    EXPECT_EQ(historyLoads(), atGiveUp + 20) << "the tick after the window only stops the poll";
    EXPECT_EQ(m_clock.pending(), 0u);
    EXPECT_EQ(last(), failedAnswer(QStringLiteral("回答未返回，请重试")));
}

// Finding the stored marker ends the poll with the interrupted message rather than a wait.
TEST_F(RagQaPollTest, AStoredFailureMarkerEndsThePollWithTheInterruptedMessage)
{
    openPending();
    m_history = {stored("user", QStringLiteral("早先的问题")), stored("assistant", kMarker)};
    advance(seconds(5));
    EXPECT_EQ(last(), failedAnswer(QStringLiteral("回答在后台生成时中断，请重试")));
    EXPECT_EQ(m_clock.pending(), 0u);
}

// A failing poll is logged as a warning and polling goes on. This default checks m_historyFails
// again, since the poll fixture's default ignores it.
TEST_F(RagQaPollTest, AFailedPollIsLoggedAndPollingGoesOn)
{
    openPending();
    m_historyFails = true;
    ON_CALL(*m_chat, chatHistoryLoad(_, _)).WillByDefault([this](const QString&, std::int64_t) {
        ++m_historyLoads;
        if (m_historyFails)
            return test::failing<QList<ChatMessage>>(ApiError(QStringLiteral("INTERNAL_ERROR"), QStringLiteral("db")));
        return test::ready(m_history);
    });
    advance(seconds(5));
    EXPECT_THAT(m_log.lines(kTag),
                testing::Contains(LineStartsWith("WARN background poll failed: sessionId=m-1 error=INTERNAL_ERROR")));
    m_historyFails = false;
    m_history = m_answered;
    advance(seconds(5));
    EXPECT_EQ(state().messages, m_answeredBubbles);
}

// Sending drops the placeholder that was waiting for the background answer, puts the new pair
// after the old question, and stops polling. No load happens over the next 200 s.
TEST_F(RagQaPollTest, SendingRemovesThePlaceholderAndStopsPolling)
{
    openPending();
    auto answerStream = ask(QStringLiteral("新问题"));
    EXPECT_EQ(state().messages, (QList<RagQaMessage>{RagQaMessage::question(QStringLiteral("早先的问题")),
                                                     RagQaMessage::question(QStringLiteral("新问题")),
                                                     RagQaMessage::placeholder()}));
    EXPECT_EQ(state().thinkingStage, RagThinkingStage::reviewing);
    answerStream->add(QStringLiteral("新回答"));
    answerStream->close();
    pump();
    advance(seconds(200));
    EXPECT_EQ(historyLoads(), 0);
}

// The error bubble left after the give-up is kept when a new question is sent: question, error,
// new question, placeholder.
TEST_F(RagQaPollTest, AnErrorBubbleOfTheGiveUpStaysWhenSending)
{
    openPending();
    advance(seconds(120));
    auto answerStream = ask(QStringLiteral("新问题"));
    ASSERT_EQ(state().messages.size(), 4);
    EXPECT_EQ(state().messages.at(1), failedAnswer(QStringLiteral("回答未返回，请重试")));
}

// After leaving a pending session, 300 s brings no loads and the new session stays empty.
TEST_F(RagQaPollTest, PollsOfALeftSessionChangeNothing)
{
    openPending();
    open(kOther);
    m_historyLoads = 0;
    advance(seconds(300));
    EXPECT_EQ(historyLoads(), 0);
    EXPECT_TRUE(state().messages.isEmpty());
}

// Two failed pairs fill indices 0 to 3. retry(1) targets the first failed answer, which is not the
// last one, so its pair stays and a new pair asking the same question is appended at 4 and 5.
TEST_F(RagQaControllerTest, RetryAsksTheFailedQuestionAgainAtTheEnd)
{
    open(kSession);
    auto first = ask(QStringLiteral("一"));
    first->add(QStringLiteral("[ERROR: NETWORK_ERROR|x]"));
    auto second = ask(QStringLiteral("二"));
    second->add(QStringLiteral("[ERROR: NETWORK_ERROR|x]"));
    ASSERT_EQ(state().messages.size(), 4);

    // The failed pair in the middle stays; a new pair is appended.
    auto again = nextAnswer();
    test::completed(controller().retry(1));
    ASSERT_EQ(state().messages.size(), 6);
    EXPECT_EQ(state().messages.at(0), RagQaMessage::question(QStringLiteral("一")));
    EXPECT_TRUE(state().messages.at(1).error.has_value());
    EXPECT_EQ(state().messages.at(4), RagQaMessage::question(QStringLiteral("一")));
    EXPECT_TRUE(state().sending);
    again->add(QStringLiteral("[ERROR: NETWORK_ERROR|x]"));
    pump();

    // The last failed pair is replaced.
    auto lastRetry = nextAnswer();
    // Index 5 is the failed answer of the last pair, so that pair is replaced in place and the
    // count stays 6.
    test::completed(controller().retry(5));
    ASSERT_EQ(state().messages.size(), 6);
    EXPECT_EQ(state().messages.at(4), RagQaMessage::question(QStringLiteral("一")));
    EXPECT_EQ(state().messages.at(5), RagQaMessage::placeholder());
}

TEST_F(RagQaControllerTest, RetryOfNoFailedAnswerDoesNothing)
{
    open(kSession, {stored("user", QStringLiteral("问")), stored("assistant", QStringLiteral("答"))});
    EXPECT_CALL(*m_chat, ragAsk(_, _, _, _)).Times(0);
    const RagQaState before = state();
    // -1 and 7 are out of range, 0 and 2 are questions, and 1 is an answer without an error, so
    // none of them retries.
    for (int index : {-1, 0, 1, 2, 7})
        test::completed(controller().retry(index));
    EXPECT_EQ(state(), before);
}

// A retry while an answer is still streaming does nothing, so the list stays at 4.
TEST_F(RagQaControllerTest, RetryWaitsWhileAnAnswerStreams)
{
    open(kSession);
    auto first = ask(QStringLiteral("一"));
    first->add(QStringLiteral("[ERROR: NETWORK_ERROR|x]"));
    auto second = ask(QStringLiteral("二"));
    test::completed(controller().retry(1));
    EXPECT_EQ(state().messages.size(), 4);
}

struct PrefCase {
    const char* name;
    std::optional<QString> stored;
    bool enabled;
};

void PrintTo(const PrefCase& c, std::ostream* out)
{
    *out << c.name;
}

class RagThinkingPrefTest : public RagQaControllerTest, public testing::WithParamInterface<PrefCase> {};

// Only the stored value "1" turns thinking on. configGet is expected once, so the second load
// after a successful read does not read again.
TEST_P(RagThinkingPrefTest, OnlyOneMeansOn)
{
    EXPECT_CALL(*m_settings, configGet(QStringLiteral("rag_thinking"))).WillOnce([](const QString&) {
        return test::ready(GetParam().stored);
    });
    test::completed(controller().loadThinkingPref());
    test::completed(controller().loadThinkingPref());
    EXPECT_EQ(state().thinkingEnabled, GetParam().enabled);
}

INSTANTIATE_TEST_SUITE_P(Stored, RagThinkingPrefTest,
                         testing::Values(PrefCase{"one", QStringLiteral("1"), true},
                                         PrefCase{"zero", QStringLiteral("0"), false},
                                         PrefCase{"wordTrue", QStringLiteral("true"), false},
                                         PrefCase{"unset", std::nullopt, false}),
                         [](const testing::TestParamInfo<PrefCase>& row) { return std::string(row.param.name); });

// After a failed read the error is logged and thinking stays off. The next load reads again and
// this time gets "1".
TEST_F(RagQaControllerTest, AFailedPreferenceReadIsTriedAgain)
{
    EXPECT_CALL(*m_settings, configGet(QStringLiteral("rag_thinking")))
        .WillOnce([](const QString&) {
            return test::failing<std::optional<QString>>(ApiError(QStringLiteral("INTERNAL_ERROR"), QStringLiteral("db")));
        })
        .WillOnce([](const QString&) { return test::ready(std::optional<QString>(QStringLiteral("1"))); });
    test::completed(controller().loadThinkingPref());
    EXPECT_FALSE(state().thinkingEnabled);
    EXPECT_THAT(m_log.lines(kTag), testing::Contains(LineStartsWith("ERROR load thinking pref failed: ")));
    test::completed(controller().loadThinkingPref());
    EXPECT_TRUE(state().thinkingEnabled);
}

// Setting true twice stores "1" only once, because a value that did not change is not written
// again. A failed write of "0" is only logged; the state still shows thinking off.
TEST_F(RagQaControllerTest, TogglingThinkingStoresOneOrZeroAndAFailureIsOnlyLogged)
{
    EXPECT_CALL(*m_settings, configSet(QStringLiteral("rag_thinking"), QStringLiteral("1")))
        .WillOnce([](const QString&, const QString&) { return test::readyVoid(); });
    EXPECT_CALL(*m_settings, configSet(QStringLiteral("rag_thinking"), QStringLiteral("0")))
        .WillOnce([](const QString&, const QString&) {
            return test::failingVoid(ApiError(QStringLiteral("INTERNAL_ERROR"), QStringLiteral("db")));
        });
    controller().setThinkingEnabled(true);
    controller().setThinkingEnabled(true);
    EXPECT_TRUE(state().thinkingEnabled);
    controller().setThinkingEnabled(false);
    EXPECT_FALSE(state().thinkingEnabled);
    pump();
    EXPECT_THAT(m_log.lines(kTag), testing::Contains(LineStartsWith("ERROR persist thinking pref failed: ")));
}

// dispose clears the session, cancels the stream and leaves no timer. Afterwards a load is held at
// a gate, the controller is destroyed, and only then is the load allowed to finish, so its end
// runs after the controller is gone.
TEST_F(RagQaControllerTest, DisposeStopsEverythingAndLateItemsDoNothing)
{
    open(kSession);
    auto answerStream = ask();
    controller().dispose();
    EXPECT_FALSE(controller().sessionId().has_value());
    EXPECT_TRUE(answerStream->isCancelled());
    EXPECT_EQ(m_clock.pending(), 0u);
    // The controller going while a history load waits: the load's end finds it gone.
    auto gate = std::make_shared<test::Gate>();
    EXPECT_CALL(*m_chat, chatHistoryLoad(kOther, 200)).WillOnce([gate](const QString&, std::int64_t) {
        return [](std::shared_ptr<test::Gate> g) -> QCoro::Task<QList<ChatMessage>> {
            co_await test::GateAwaiter{*g};
            co_return QList<ChatMessage>{};
        }(gate);
    });
    spawn(controller().setSession(kOther, QStringLiteral("current")));
    m_controller.reset();
    gate->release();
}

// toString prints each field by name, and absent optionals print as null.
TEST(RagQaStateTextTest, ReadsAsItsFields)
{
    RagQaMessage message = failedAnswer(QStringLiteral("网络错误"), QStringLiteral("部分"));
    message.errorCode = CfErrorCode::networkError;
    message.citations = QList<RagCitation>{{QStringLiteral("m1"), QStringLiteral("周会")}};
    EXPECT_EQ(message.toString(),
              QStringLiteral("RagQaMessage(role: RagQaRole.assistant, content: 部分, streaming: false, error: 网络错误, "
                             "errorCode: CfErrorCode.networkError, citations: [RagCitation(meetingId: m1, meetingTitle: 周会)])"));
    RagQaState state;
    state.messages = {RagQaMessage::question(QStringLiteral("问"))};
    EXPECT_EQ(state.toString(),
              QStringLiteral("RagQaState(messages: [RagQaMessage(role: RagQaRole.user, content: 问, streaming: false, "
                             "error: null, errorCode: null, citations: null)], sending: false, loading: false, "
                             "thinkingStage: RagThinkingStage.none, thinkingEnabled: false)"));
}

// The account's conversations: a controller per session, each with its own
// messages and answer stream; the deep-thinking choice is one for all.
class RagQaConversationsTest : public RagQaControllerTest {
protected:
    // Built after the base members, so m_service and m_clock exist. The factory hands the one
    // shared preference to every controller it makes.
    RagQaConversations m_conversations{std::make_shared<RagThinkingPreference>(m_service),
                                       [this](std::shared_ptr<RagThinkingPreference> thinking) {
                                           return std::make_shared<RagQaController>(m_service, m_clock.clock(),
                                                                                    std::move(thinking));
                                       }};
};

// conversation() makes a controller and loads its history only on the first call for a session id.
// find() returns an existing controller or nullptr. sendingAmong() returns a session from the
// given ids whose answer is still streaming, or nullopt.
TEST_F(RagQaConversationsTest, EachSessionKeepsItsOwnControllerAndAnswer)
{
    EXPECT_CALL(*m_chat, chatHistoryLoad(kSession, 200)).WillOnce([](const QString&, std::int64_t) {
        return test::ready(QList<ChatMessage>{stored("user", QStringLiteral("旧问题")), stored("assistant", QStringLiteral("旧回答"))});
    });
    EXPECT_CALL(*m_chat, chatHistoryLoad(kOther, 200)).WillOnce([](const QString&, std::int64_t) {
        return test::ready(QList<ChatMessage>{});
    });
    const auto meeting = m_conversations.conversation(kSession, QStringLiteral("current"));
    const auto topic = m_conversations.conversation(kOther, QStringLiteral("recent"));
    ASSERT_NE(meeting, topic);
    EXPECT_EQ(m_conversations.conversation(kSession, QStringLiteral("current")), meeting) << "made once, loaded once";
    EXPECT_EQ(m_conversations.find(kOther), topic);
    EXPECT_EQ(m_conversations.find(QStringLiteral("m-3")), nullptr);
    EXPECT_EQ(meeting->sessionId(), std::optional<QString>(kSession));
    EXPECT_EQ(topic->scope(), QStringLiteral("recent"));
    EXPECT_EQ(meeting->state().messages.size(), 2);

    auto meetingAnswer = std::make_shared<StreamController<QString>>();
    auto topicAnswer = std::make_shared<StreamController<QString>>();
    EXPECT_CALL(*m_chat, ragAsk(kSession, QStringLiteral("结论？"), QStringLiteral("current"), false))
        .WillOnce(Return(meetingAnswer->stream()));
    EXPECT_CALL(*m_chat, ragAsk(kOther, QStringLiteral("进度？"), QStringLiteral("recent"), false))
        .WillOnce(Return(topicAnswer->stream()));
    test::completed(meeting->send(QStringLiteral("结论？")));
    test::completed(topic->send(QStringLiteral("进度？")));
    pump();
    EXPECT_EQ(m_conversations.sendingAmong({QStringLiteral("m-3"), kOther}), std::optional<QString>(kOther));
    meetingAnswer->add(QStringLiteral("预算通过"));
    topicAnswer->add(QStringLiteral("按计划"));
    topicAnswer->add(QStringLiteral("[DONE]"));
    pump();
    EXPECT_EQ(topic->state().messages.last(), answer(QStringLiteral("按计划")));
    EXPECT_FALSE(topic->state().sending);
    EXPECT_TRUE(meeting->state().sending);
    EXPECT_EQ(meeting->state().messages.last().content, QStringLiteral("预算通过"));
    // Two stored messages, the new question, and the answer still streaming.
    EXPECT_EQ(meeting->state().messages.size(), 4);
    EXPECT_EQ(m_conversations.sendingAmong({kOther}), std::nullopt);

    // A deleted topic's controller ends its work and is not made anew.
    m_conversations.close(kSession);
    EXPECT_TRUE(meetingAnswer->isCancelled());
    EXPECT_EQ(m_conversations.find(kSession), meeting);
}

// The preference is read once (configGet is expected once) and shared. A controller made after the
// read starts enabled, and turning it off on one controller stores "0" once and turns it off on
// the other too.
TEST_F(RagQaConversationsTest, TheThinkingChoiceIsSharedReadOnceAndStoredOnce)
{
    EXPECT_CALL(*m_settings, configGet(QStringLiteral("rag_thinking"))).WillOnce([](const QString&) {
        return test::ready(std::optional<QString>(QStringLiteral("1")));
    });
    const auto meeting = m_conversations.conversation(kSession, QStringLiteral("current"));
    test::completed(meeting->loadThinkingPref());
    const auto topic = m_conversations.conversation(kOther, QStringLiteral("recent"));
    test::completed(topic->loadThinkingPref());
    EXPECT_TRUE(meeting->state().thinkingEnabled);
    EXPECT_TRUE(topic->state().thinkingEnabled) << "made after the read, it starts from the shared choice";

    EXPECT_CALL(*m_settings, configSet(QStringLiteral("rag_thinking"), QStringLiteral("0")))
        .WillOnce([](const QString&, const QString&) { return test::readyVoid(); });
    topic->setThinkingEnabled(false);
    pump();
    EXPECT_FALSE(meeting->state().thinkingEnabled);
    EXPECT_FALSE(m_conversations.thinking()->enabled());
}

} // namespace
} // namespace cf
