/*
 * Drives the Q&A page. refresh folds the topic list, the active topic id, whether that topic's
 * conversation is sending, and the panel collapsed flag into a QaPageViewState. The controller
 * subscribes once to each followed topic's conversation and reloads the topics when an exchange
 * finishes. When the active topic is missing from the list, it picks another topic, or creates one
 * if the list is empty. It persists the topics panel's collapsed flag through the config service.
 * composeQaPageController wires the provider container so that new topic lists and new
 * conversation sets reach the controller.
 */
#include "features/qa/logic/qa_page_controller.h"

#include <algorithm>
#include <utility>

#include <QPointer>
#include <QTimer>

#include "core/config/config_service.h"
#include "core/config/settings.h"
#include "core/errors/guard_service_call.h"
#include "core/logging/cf_log.h"
#include "core/providers/core_providers.h"
#include "core/stats/stats.h"
#include "features/qa/logic/qa_page_host.h"
#include "features/qa/logic/qa_service.h"
#include "features/qa/logic/qa_topics.h"
#include "features/qa/logic/rag_qa_controller.h"
#include "platform/async/spawn.h"
#include "platform/state/provider_container.h"

namespace cf {

namespace {

const QString kTag = QStringLiteral("qa");
// The page's conversations are about all meetings.
const QString kScope = QStringLiteral("recent");

QString errorText(const std::exception& error)
{
    return QString::fromUtf8(error.what());
}

} // namespace

QaPageController::QaPageController(std::shared_ptr<const QaService> qa, std::shared_ptr<const ConfigService> config,
                                   std::shared_ptr<const QaTopicsReload> topicsReload,
                                   std::shared_ptr<RagQaConversations> conversations,
                                   AsyncValue<QList<ChatTopic>> topics, QaPageHost& host)
    : StateController(QaPageViewState{})
    , m_qa(std::move(qa))
    , m_config(std::move(config))
    , m_topicsReload(std::move(topicsReload))
    , m_conversations(std::move(conversations))
    , m_topics(std::move(topics))
    , m_host(host)
{
    // The initial view state is computed at construction, before opened is called.
    refresh();
}

QaPageController::~QaPageController() = default;

void QaPageController::opened()
{
    spawn(loadCollapsed());
    ensureActiveAfterFrame();
}

void QaPageController::setTopics(AsyncValue<QList<ChatTopic>> topics)
{
    m_topics = std::move(topics);
    refresh();
    // An active topic is ensured only after a loaded list arrives; a loading or failed list leaves
    // the selection as it is.
    if (!m_topics.isLoading() && m_topics.hasValue())
        ensureActiveAfterFrame();
}

void QaPageController::setConversations(std::shared_ptr<RagQaConversations> conversations)
{
    m_conversations = std::move(conversations);
    // The sending flags recorded for the old conversations are cleared, so follow subscribes again
    // to the new object's conversations.
    m_lastSending.clear();
    refresh();
}

// Rebuilds the state from scratch. While the topic list is loading, topics keeps QaPageViewState's
// default. If no listed topic matches the active id, activeTitle stays at its default.
void QaPageController::refresh()
{
    QaPageViewState next;
    if (m_topics.hasValue()) {
        next.topics = QaPageViewState::Topics::list;
        next.topicList = m_topics.value();
    } else if (m_topics.hasError()) {
        next.topics = QaPageViewState::Topics::failed;
    }
    next.activeTopicId = m_activeTopicId;
    if (m_activeTopicId) {
        follow(*m_activeTopicId);
        next.activeSending = sending(*m_activeTopicId);
        for (const ChatTopic& topic : next.topicList) {
            if (topic.id == *m_activeTopicId)
                next.activeTitle = topic.title;
        }
    }
    next.panelCollapsed = m_panelCollapsed;
    setState(std::move(next));
}

void QaPageController::follow(const QString& topicId)
{
    // m_lastSending doubles as the set of followed topics, so each topic is connected at most once
    // until the entry is cleared or removed.
    if (m_lastSending.contains(topicId))
        return;
    const std::shared_ptr<RagQaController> conversation = m_conversations->conversation(topicId, kScope);
    m_lastSending.insert(topicId, conversation->state().sending);
    // The lambda keeps only the topic id; onConversation looks the conversation up again with find
    // and returns quietly once it has been closed.
    connect(conversation.get(), &ControllerBase::stateChanged, this, [this, topicId] { onConversation(topicId); });
}

void QaPageController::onConversation(const QString& topicId)
{
    const std::shared_ptr<RagQaController> conversation = m_conversations->find(topicId);
    if (!conversation)
        return;
    const bool now = conversation->state().sending;
    // True only on a change from sending to not sending. For example, stored true and now false
    // triggers a reload, while stored false and now false does not.
    const bool finished = m_lastSending.value(topicId) && !now;
    m_lastSending.insert(topicId, now);
    if (topicId == m_activeTopicId)
        refresh();
    // Titles, previews and the order follow the finished exchange.
    if (finished)
        m_topicsReload->reload();
}

bool QaPageController::sending(const QString& topicId) const
{
    const std::shared_ptr<RagQaController> conversation = m_conversations->find(topicId);
    return conversation && conversation->state().sending;
}

void QaPageController::reloadTopics()
{
    m_topicsReload->reload();
}

void QaPageController::select(const std::optional<QString>& topicId)
{
    // Choosing the topic that is already active does nothing, which avoids a refresh.
    if (topicId == m_activeTopicId)
        return;
    m_activeTopicId = topicId;
    refresh();
}

void QaPageController::ensureActiveAfterFrame()
{
    // Deferred to the next event-loop turn and checked again then, because the list may have
    // started loading meanwhile. The timer is bound to this, so it is dropped if the controller
    // goes away first.
    QTimer::singleShot(0, this, [this] {
        if (!m_topics.isLoading() && m_topics.hasValue())
            ensureActive();
    });
}

void QaPageController::ensureActive()
{
    // While a topic is being created, new topic lists do not start a second creation.
    if (m_autoCreatingTopic)
        return;
    const QList<ChatTopic> topics = m_topics.value();
    const auto has = [&topics](const QString& id) {
        return std::any_of(topics.begin(), topics.end(), [&id](const ChatTopic& topic) { return topic.id == id; });
    };
    if (m_activeTopicId && has(*m_activeTopicId))
        return;
    if (!topics.isEmpty()) {
        QList<QString> ids;
        for (const ChatTopic& topic : topics)
            ids.push_back(topic.id);
        // An answer still arriving keeps its topic on screen.
        const std::optional<QString> streaming = m_conversations->sendingAmong(ids);
        // Prefers the topic whose answer is still arriving; otherwise the first listed topic
        // becomes active.
        select(streaming.value_or(topics.first().id));
        return;
    }
    spawn(autoCreateTopic());
}

QCoro::Task<void> QaPageController::autoCreateTopic()
{
    // After the co_await the controller may be gone, so members and the host are touched only
    // while self is alive. If the controller has gone, m_autoCreatingTopic is left untouched
    // because it no longer exists.
    const QPointer<QaPageController> self(this);
    m_autoCreatingTopic = true;
    const Result<QString> created = co_await createAndReload();
    if (const Fail* failure = created.failure()) {
        cfError(kTag, QStringLiteral("auto create topic failed: ") + thrownTextOf(*failure));
        if (self)
            m_host.showError(QStringLiteral("新建对话失败，请重试"));
    } else if (self) {
        select(created.success()->value());
    }
    if (self)
        m_autoCreatingTopic = false;
}

QCoro::Task<void> QaPageController::createTopic()
{
    const QPointer<QaPageController> self(this);
    const Result<QString> created = co_await createAndReload();
    if (const Fail* failure = created.failure()) {
        cfError(kTag, QStringLiteral("create topic failed: ") + thrownTextOf(*failure));
        if (self)
            m_host.showError(QStringLiteral("新建对话失败，请重试"));
        co_return;
    }
    // The count is logged even when the page has gone, because logging touches no member.
    Stats::logCount(QStringLiteral("qa_session_managed"), {{QStringLiteral("action"), QStringLiteral("create")}});
    if (self)
        select(created.success()->value());
}

QCoro::Task<Result<QString>> QaPageController::createAndReload()
{
    // Both are held by the task: the list is reloaded even when the page
    // has gone meanwhile.
    const std::shared_ptr<const QaService> qa = m_qa;
    const std::shared_ptr<const QaTopicsReload> topicsReload = m_topicsReload;
    Result<QString> created = co_await qa->createTopic();
    if (created.isSuccess())
        topicsReload->reload();
    co_return created;
}

void QaPageController::topicDeleted(const QString& topicId)
{
    // The active topic is cleared before the conversation is closed. Dropping its sending entry
    // means a later follow of the same id would connect again.
    if (m_activeTopicId == topicId)
        select(std::nullopt);
    m_lastSending.remove(topicId);
    m_conversations->close(topicId);
}

QCoro::Task<void> QaPageController::setPanelCollapsed(bool collapsed)
{
    // The new flag is shown at once. A failed write is only logged and does not revert the state.
    m_panelCollapsed = collapsed;
    refresh();
    const std::shared_ptr<const ConfigService> config = m_config;
    const Result<void> written = co_await config->write(settings::qaTopicsPanelCollapsed, collapsed);
    if (const Fail* failure = written.failure())
        cfWarn(kTag, QStringLiteral("persist panel collapsed state failed: ") + errorText(failure->error()));
}

QCoro::Task<void> QaPageController::loadCollapsed()
{
    const QPointer<QaPageController> self(this);
    const std::shared_ptr<const ConfigService> config = m_config;
    const Result<bool> stored = co_await config->read(settings::qaTopicsPanelCollapsed);
    if (const Fail* failure = stored.failure()) {
        cfWarn(kTag, QStringLiteral("load panel collapsed state failed: ") + errorText(failure->error()));
        co_return;
    }
    // Only a stored true changes anything, so a stored false does not undo a collapse the user
    // made while the read was pending.
    if (self && stored.success()->value()) {
        m_panelCollapsed = true;
        refresh();
    }
}

std::unique_ptr<QaPageController> composeQaPageController(ProviderContainer& container, QaPageHost& host)
{
    auto controller = std::make_unique<QaPageController>(
        container.read(qaServiceProvider), container.read(configServiceProvider),
        qaTopicsReloadOf(container), container.read(ragQaConversationsProvider),
        container.read(qaTopicsProvider), host);
    QaPageController* raw = controller.get();
    // Each listener ignores the previous value and passes only the new one to the controller.
    container.listen(qaTopicsProvider, raw,
                     [raw](const std::optional<AsyncValue<QList<ChatTopic>>>&, const AsyncValue<QList<ChatTopic>>& now) {
                         raw->setTopics(now);
                     });
    container.listen(ragQaConversationsProvider, raw,
                     [raw](const std::optional<std::shared_ptr<RagQaConversations>>&,
                           const std::shared_ptr<RagQaConversations>& now) { raw->setConversations(now); });
    return controller;
}

} // namespace cf
