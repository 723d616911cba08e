// The Q&A page's logic through a fake host: which topic is active as the
// list loads and changes, a topic made when there is none, creating and
// deleting, failures told to the host, and the panel's stored collapsed
// state.

#include "features/qa/logic/qa_page_controller.h"

#include <memory>
#include <optional>

#include <gmock/gmock.h>

#include <QCoreApplication>

#include "core/config/config_service.h"
#include "core/log_capture.h"
#include "core/ready_tasks.h"
#include "features/qa/logic/qa_page_host.h"
#include "features/qa/logic/qa_service.h"
#include "features/qa/logic/rag_qa_controller.h"
#include "native/api_error.h"
#include "native/generated/mock_chat_port.h"
#include "native/generated/mock_settings_port.h"
#include "support/completed_task.h"
#include "support/fake_clock.h"

namespace cf {
namespace {

using test::completed;
using test::failing;
using test::ready;
using test::readyVoid;
using testing::_;
using testing::NiceMock;
using testing::StrictMock;
using Topics = AsyncValue<QList<ChatTopic>>;

// Settings key where the panel's collapsed state is stored as "1" or "0".
const QString kCollapsedKey = QStringLiteral("qa_topics_panel_collapsed");

// Held as a StrictMock in the fixture, so any error a test did not expect fails it.
class FakeQaPageHost : public QaPageHost {
public:
    MOCK_METHOD(void, showError, (const QString& message), (override));
};

// Also strict: each test must expect every list reload it causes.
class FakeTopicsReload : public QaTopicsReload {
public:
    MOCK_METHOD(void, reload, (), (const, override));
};

// A topic with the given id and title; the remaining fields are zero or empty.
ChatTopic topic(const char* id, const char* title)
{
    return ChatTopic{QString::fromLatin1(id), QString::fromUtf8(title), 0, 0, 0, QString()};
}

// The network failure used for every scripted port error in these tests.
ApiError offline()
{
    return ApiError(QStringLiteral("NETWORK_ERROR"), QStringLiteral("offline"));
}

class QaPageControllerTest : public testing::Test {
protected:
    QaPageControllerTest()
    {
        // Defaults: history loads as empty and configGet finds no stored value.
        ON_CALL(*m_chat, chatHistoryLoad(_, _)).WillByDefault([](const QString&, std::int64_t) {
            return ready(QList<ChatMessage>{});
        });
        ON_CALL(*m_settings, configGet(_)).WillByDefault([](const QString&) {
            return ready(std::optional<QString>());
        });
    }

    // The controller as the page builds it, after its first frame.
    QaPageController& open(Topics topics)
    {
        // Built from the fixture's service, config, reload hook, conversations and host, then
        // opened and given one turn so work scheduled after the first frame has run.
        m_controller = std::make_unique<QaPageController>(m_qa, std::make_shared<ConfigService>(m_settings), m_reload,
                                                          m_conversations, std::move(topics), m_host);
        m_controller->opened();
        endTurn();
        return *m_controller;
    }

    // Runs queued events, which is where the controller picks the active topic after a list
    // change.
    static void endTurn() { QCoreApplication::processEvents(); }

    const QaPageViewState& state() const { return m_controller->state(); }

    // True when any line under the qa tag contains the text.
    bool logged(const QString& text) const
    {
        for (const QString& line : m_log.lines(QStringLiteral("qa"))) {
            if (line.contains(text))
                return true;
        }
        return false;
    }

    test::LogCapture m_log;
    std::shared_ptr<NiceMock<MockChatPort>> m_chat = std::make_shared<NiceMock<MockChatPort>>();
    std::shared_ptr<NiceMock<MockSettingsPort>> m_settings = std::make_shared<NiceMock<MockSettingsPort>>();
    // The QaService over the chat port; the second argument is null here.
    std::shared_ptr<const QaService> m_qa = std::make_shared<QaService>(m_chat, nullptr);
    test::FakeClock m_clock;
    // Every controller the conversations create runs on the fixture's fake clock.
    std::shared_ptr<RagQaConversations> m_conversations = std::make_shared<RagQaConversations>(
        std::make_shared<RagThinkingPreference>(m_qa), [this](std::shared_ptr<RagThinkingPreference> thinking) {
            return std::make_shared<RagQaController>(m_qa, m_clock.clock(), std::move(thinking));
        });
    std::shared_ptr<StrictMock<FakeTopicsReload>> m_reload = std::make_shared<StrictMock<FakeTopicsReload>>();
    StrictMock<FakeQaPageHost> m_host;
    std::unique_ptr<QaPageController> m_controller;
};

TEST_F(QaPageControllerTest, TheFirstTopicBecomesActiveOnceTheListIsLoaded)
{
    // While the list is loading, no topic is active.
    open(Topics::loading());
    EXPECT_EQ(state().topics, QaPageViewState::Topics::loading);
    EXPECT_EQ(state().activeTopicId, std::nullopt);

    m_controller->setTopics(Topics::data({topic("a", "周会问答"), topic("b", "评审")}));
    EXPECT_EQ(state().topics, QaPageViewState::Topics::list);
    // setTopics does not pick the topic itself; the first one becomes active only after the event
    // loop turns.
    EXPECT_EQ(state().activeTopicId, std::nullopt) << "chosen after the frame";
    endTurn();
    EXPECT_EQ(state().activeTopicId, QStringLiteral("a"));
    EXPECT_EQ(state().activeTitle, QStringLiteral("周会问答"));
    // The active topic has a conversation in m_conversations.
    EXPECT_NE(m_conversations->find(QStringLiteral("a")), nullptr) << "the active topic's conversation is followed";

    m_controller->select(QStringLiteral("b"));
    EXPECT_EQ(state().activeTitle, QStringLiteral("评审"));

    // A failed reload keeps nothing to show but the retry.
    m_controller->setTopics(Topics::error(std::make_exception_ptr(offline())));
    EXPECT_EQ(state().topics, QaPageViewState::Topics::failed);
    EXPECT_CALL(*m_reload, reload());
    m_controller->reloadTopics();
}

TEST_F(QaPageControllerTest, WithoutTopicsOneIsCreatedAndAFailureIsToldOnce)
{
    // With an empty list the controller creates a topic itself; the failure is shown once and
    // logged, and no topic becomes active.
    EXPECT_CALL(*m_chat, chatTopicCreate()).WillOnce([] { return failing<QString>(offline()); });
    EXPECT_CALL(m_host, showError(QStringLiteral("新建对话失败，请重试")));
    open(Topics::data({}));
    EXPECT_EQ(state().activeTopicId, std::nullopt);
    EXPECT_TRUE(logged(QStringLiteral("auto create topic failed")));

    // A second empty list tries again; this time the new id n becomes active and the list is
    // reloaded.
    EXPECT_CALL(*m_chat, chatTopicCreate()).WillOnce([] { return ready(QStringLiteral("n")); });
    EXPECT_CALL(*m_reload, reload());
    m_controller->setTopics(Topics::data({}));
    endTurn();
    EXPECT_EQ(state().activeTopicId, QStringLiteral("n"));
}

TEST_F(QaPageControllerTest, CreatingMakesTheNewTopicActiveAndReloadsTheList)
{
    open(Topics::data({topic("a", "周会问答")}));
    ASSERT_EQ(state().activeTopicId, QStringLiteral("a"));

    EXPECT_CALL(*m_chat, chatTopicCreate()).WillOnce([] { return ready(QStringLiteral("n")); });
    EXPECT_CALL(*m_reload, reload());
    // createTopic makes the new id active at once and reloads the list; the title stays empty
    // until the reloaded list holds it.
    completed(m_controller->createTopic());
    EXPECT_EQ(state().activeTopicId, QStringLiteral("n"));
    EXPECT_EQ(state().activeTitle, QString()) << "not in the list until it is loaded again";

    // A failed create shows the error and leaves n active.
    EXPECT_CALL(*m_chat, chatTopicCreate()).WillOnce([] { return failing<QString>(offline()); });
    EXPECT_CALL(m_host, showError(QStringLiteral("新建对话失败，请重试")));
    completed(m_controller->createTopic());
    EXPECT_EQ(state().activeTopicId, QStringLiteral("n"));
}

TEST_F(QaPageControllerTest, DeletingTheActiveTopicMakesTheFirstRemainingActive)
{
    open(Topics::data({topic("a", "周会问答"), topic("b", "评审")}));
    ASSERT_EQ(state().activeTopicId, QStringLiteral("a"));

    // Deleting the active topic clears it at once; the first topic of the next list becomes active
    // after the turn.
    m_controller->topicDeleted(QStringLiteral("a"));
    EXPECT_EQ(state().activeTopicId, std::nullopt);

    m_controller->setTopics(Topics::data({topic("b", "评审")}));
    endTurn();
    EXPECT_EQ(state().activeTopicId, QStringLiteral("b"));
}

TEST_F(QaPageControllerTest, ThePanelsCollapsedStateIsReadAndWrittenBack)
{
    // A stored "1" opens the panel collapsed.
    EXPECT_CALL(*m_settings, configGet(kCollapsedKey)).WillOnce([](const QString&) {
        return ready(std::optional<QString>(QStringLiteral("1")));
    });
    open(Topics::data({topic("a", "周会问答")}));
    EXPECT_TRUE(state().panelCollapsed);

    // Expanding writes "0" under the key.
    EXPECT_CALL(*m_settings, configSet(kCollapsedKey, QStringLiteral("0"))).WillOnce([](const QString&, const QString&) {
        return readyVoid();
    });
    completed(m_controller->setPanelCollapsed(false));
    EXPECT_FALSE(state().panelCollapsed);

    // A failed write keeps what the user chose.
    EXPECT_CALL(*m_settings, configSet(kCollapsedKey, QStringLiteral("1"))).WillOnce([](const QString&, const QString&) {
        return test::failingVoid(offline());
    });
    completed(m_controller->setPanelCollapsed(true));
    EXPECT_TRUE(state().panelCollapsed);
    EXPECT_TRUE(logged(QStringLiteral("persist panel collapsed state failed")));
}

} // namespace
} // namespace cf
