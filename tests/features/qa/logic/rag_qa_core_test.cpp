// Question answering on the stand-in core: a question about a recorded
// meeting passes the thinking stage, gets its hits and a streamed answer,
// and a session opened again while the core still answers shows the pending
// question until the background poll finds the stored answer.

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

#include <gmock/gmock.h>

#include "core/providers/core_providers.h"
#include "features/qa/logic/qa_service.h"
#include "features/qa/logic/rag_qa_controller.h"
#include "native/bridge/confera_api.h"
#include "native/generated/confera_api_port.h"
#include "platform/state/provider_container.h"
#include "support/core_test_hooks.h"
#include "support/fake_clock.h"
#include "support/run_task.h"
#include "support/stand_in_core.h"

namespace cf {
namespace {

const QString kUser = QStringLiteral("7d1c2b3a-4e5f-4a6b-8c7d-9e0f1a2b3c4d");

using test::driveCoreUntil;

template <typename T>
QCoro::Task<void> storeInto(QCoro::Task<T> task, std::optional<T>& out, std::exception_ptr& error)
{
    try {
        out.emplace(co_await std::move(task));
    } catch (...) {
        error = std::current_exception();
    }
}

QCoro::Task<void> flagDone(QCoro::Task<void> task, bool& done, std::exception_ptr& error)
{
    try {
        co_await std::move(task);
    } catch (...) {
        error = std::current_exception();
    }
    done = true;
}

template <typename T>
T settled(QCoro::Task<T> task)
{
    std::optional<T> out;
    std::exception_ptr error;
    QCoro::Task<void> driver = storeInto(std::move(task), out, error);
    EXPECT_TRUE(driveCoreUntil([&] { return out.has_value() || error; })) << "the core never answered";
    if (error)
        std::rethrow_exception(error);
    return std::move(out).value();
}

void settled(QCoro::Task<void> task)
{
    bool done = false;
    std::exception_ptr error;
    QCoro::Task<void> driver = flagDone(std::move(task), done, error);
    EXPECT_TRUE(driveCoreUntil([&] { return done; })) << "the core never answered";
    if (error)
        std::rethrow_exception(error);
}

class RagQaCoreTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_container.set(apiHolderProvider, std::shared_ptr<const ConferaApi>(test::sharedStandInCore(kUser).api));
        ASSERT_TRUE(test::useManualCoreClock(1'765'000'000'000));
        m_port = m_container.read(apiPortProvider);
        settled(m_port->setCloudFeaturesEnabled(true));
        m_controller = std::make_unique<RagQaController>(m_container.read(qaServiceProvider), m_clock.clock());
        QObject::connect(m_controller.get(), &ControllerBase::stateChanged, m_controller.get(),
                         [this] { m_states.push_back(m_controller->state()); });
    }

    // A meeting recorded and ended in the core; its first final segment's text.
    QString recordMeeting(QString& id)
    {
        id = settled(m_port->generateMeetingId());
        settled(m_port->meetingStart(id, QStringLiteral("季度预算评审"), std::nullopt, std::nullopt, std::nullopt,
                                     std::nullopt));
        EXPECT_GT(test::burstMeeting(120'000), 0);
        settled(m_port->meetingEndFast(id));
        const QList<TranscriptSegment> finals = settled(m_port->getFinalSegments(id));
        EXPECT_FALSE(finals.isEmpty());
        return finals.isEmpty() ? QString() : finals.first().text;
    }

    const RagQaState& state() const { return m_controller->state(); }

    ProviderContainer m_container;
    std::shared_ptr<const ConferaApiPort> m_port;
    test::FakeClock m_clock;
    std::unique_ptr<RagQaController> m_controller;
    std::vector<RagQaState> m_states;
};

TEST_F(RagQaCoreTest, AQuestionAboutARecordedMeetingIsAnsweredAndAReopenedSessionFindsItsPendingQuestion)
{
    QString meetingId;
    const QString segment = recordMeeting(meetingId);
    ASSERT_GE(segment.size(), 4);
    const QString question = segment.left(6);

    settled(m_controller->setSession(meetingId, QStringLiteral("current")));
    EXPECT_TRUE(state().messages.isEmpty());
    m_states.clear();

    settled(m_controller->send(question));
    ASSERT_TRUE(driveCoreUntil([&] { return !state().sending; }));
    ASSERT_EQ(state().messages.size(), 2);
    const RagQaMessage answered = state().messages.last();
    ASSERT_FALSE(answered.error.has_value()) << answered.toString().toStdString();
    EXPECT_TRUE(answered.content.startsWith(QStringLiteral("根据会议记录，相关内容如下："))) << answered.content.toStdString();
    EXPECT_TRUE(answered.content.contains(QStringLiteral("[1]")));
    ASSERT_TRUE(answered.citations.has_value());
    ASSERT_FALSE(answered.citations->isEmpty());
    EXPECT_EQ(answered.citations->first().meetingId, meetingId);
    EXPECT_EQ(answered.citations->first().meetingTitle, QStringLiteral("季度预算评审"));
    // Each citation names its own passage and the segment to show.
    EXPECT_TRUE(answered.citations->first().text.contains(question)) << answered.citations->first().text.toStdString();
    EXPECT_FALSE(answered.citations->first().segmentId.isEmpty());

    bool sawThinking = false;
    int growingTexts = 0;
    qsizetype lastLength = 0;
    for (const RagQaState& s : m_states) {
        if (s.thinkingStage == RagThinkingStage::reviewing && !s.messages.isEmpty() && s.messages.last().isPlaceholder())
            sawThinking = true;
        if (s.messages.size() == 2 && s.messages.last().streaming && s.messages.last().content.size() > lastLength) {
            lastLength = s.messages.last().content.size();
            ++growingTexts;
        }
    }
    EXPECT_TRUE(sawThinking);
    EXPECT_GT(growingTexts, 5) << "the answer arrives in pieces";

    // Asked again, left while the core still thinks, opened again.
    const QString topicId = settled(m_port->chatTopicCreate());
    settled(m_controller->send(question + QStringLiteral("？")));
    settled(m_controller->setSession(topicId, QStringLiteral("recent")));
    settled(m_controller->setSession(meetingId, QStringLiteral("current")));
    ASSERT_EQ(state().messages.size(), 4) << state().toString().toStdString();
    EXPECT_EQ(state().messages.at(2), RagQaMessage::question(question + QStringLiteral("？")));
    EXPECT_TRUE(state().messages.at(3).isPlaceholder());
    EXPECT_EQ(state().thinkingStage, RagThinkingStage::composing);

    // The core finishes on its own; a poll picks the stored answer up. One
    // poll per second of the core's time, far within the two minutes the
    // client waits before it gives up.
    int step = 0;
    ASSERT_TRUE(driveCoreUntil([&] {
        if (++step % 50 == 0)
            m_clock.advance(RagQaController::pollInterval);
        return state().messages.size() == 4 && !state().messages.at(3).streaming;
    }));
    const RagQaMessage& stored = state().messages.at(3);
    EXPECT_FALSE(stored.error.has_value());
    EXPECT_TRUE(stored.content.startsWith(QStringLiteral("根据会议记录，相关内容如下："))) << stored.content.toStdString();
    EXPECT_EQ(state().thinkingStage, RagThinkingStage::none);
    ASSERT_TRUE(stored.citations.has_value()) << "the poll's answer keeps its citations";
    EXPECT_FALSE(stored.citations->isEmpty());

    // Opened again, as after a restart: the answers show as they streamed,
    // with their citations and without what the core kept them in.
    settled(m_controller->setSession(topicId, QStringLiteral("recent")));
    settled(m_controller->setSession(meetingId, QStringLiteral("current")));
    ASSERT_EQ(state().messages.size(), 4);
    EXPECT_EQ(state().messages.at(1), answered) << state().messages.at(1).toString().toStdString();
    EXPECT_FALSE(state().messages.at(3).content.contains(QStringLiteral("[HITS: ")));
}

} // namespace
} // namespace cf

namespace cf {
namespace {

// A question past the core's limit is refused before the core stores it;
// the answer bubble says why in the core's words rather than the frame
// table's text for a meeting too long to summarise, and the history keeps
// nothing of it.
TEST_F(RagQaCoreTest, AQuestionPastItsLimitIsRefusedWithItsOwnMessageAndNotStored)
{
    const QString topicId = settled(m_port->chatTopicCreate());
    settled(m_controller->setSession(topicId, QStringLiteral("recent")));

    settled(m_controller->send(QString(2'001, QChar(0x95EE))));
    ASSERT_TRUE(driveCoreUntil([&] { return !state().sending; }));

    ASSERT_EQ(state().messages.size(), 2);
    EXPECT_EQ(state().messages.last().error, std::optional<QString>(QStringLiteral("问题不能超过 2000 字，请精简后再问")));
    EXPECT_TRUE(settled(m_port->chatHistoryLoad(topicId, 200)).isEmpty());
}

} // namespace
} // namespace cf
