#pragma once

#include <memory>
#include <optional>

#include <QHash>
#include <QList>
#include <QString>

// moc cannot parse the concepts of the coroutine headers.
#ifndef Q_MOC_RUN
#include <qcoro/qcorotask.h>

#include "core/errors/result.h"
#endif

#include "features/qa/logic/qa_topics.h"
#include "native/generated/core_types.h"
#include "platform/state/async_value.h"
#include "platform/state/state_controller.h"

namespace cf {

class ConfigService;
class ProviderContainer;
class QaPageHost;
class QaService;
class RagQaConversations;

// What the Q&A page shows: the topics panel's list (or its spinner or
// failure), the active topic with its title and whether its answer is
// still arriving, and whether the panel is collapsed.
struct QaPageViewState {
    enum class Topics { loading, failed, list };

    Topics topics = Topics::loading;
    // The loaded topics; kept while a reload runs.
    QList<ChatTopic> topicList;
    std::optional<QString> activeTopicId;
    // The active topic's title; empty while it is not in the list.
    QString activeTitle;
    bool activeSending = false;
    bool panelCollapsed = false;

    bool operator==(const QaPageViewState&) const = default;
};

// The Q&A page without its widgets. One topic is always active while the
// list is loaded: the first one (or the one whose answer is still arriving)
// when the active one is gone, a new one when there is none. Follows each
// shown topic's conversation so that a finished answer reloads the list,
// and keeps the panel's collapsed state in the settings.
class QaPageController final : public StateController<QaPageViewState> {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QaPageController)

public:
    QaPageController(std::shared_ptr<const QaService> qa, std::shared_ptr<const ConfigService> config,
                     std::shared_ptr<const QaTopicsReload> topicsReload,
                     std::shared_ptr<RagQaConversations> conversations, AsyncValue<QList<ChatTopic>> topics,
                     QaPageHost& host);
    ~QaPageController() override;

    // Reads the stored collapsed state, and makes a topic active after the
    // first frame.
    void opened();

    // The account's topics as now loaded.
    void setTopics(AsyncValue<QList<ChatTopic>> topics);
    // Another account's conversations: the old ones are gone.
    void setConversations(std::shared_ptr<RagQaConversations> conversations);

    // The failed list's "重试".
    void reloadTopics();
    // A topic chosen in the panel; none hides the conversation.
    void select(const std::optional<QString>& topicId);
    // "新建对话": the new topic becomes the active one.
    QCoro::Task<void> createTopic();
    // After the panel deleted a topic: its conversation stops for good.
    void topicDeleted(const QString& topicId);
    // Takes effect at once; stored without waiting.
    QCoro::Task<void> setPanelCollapsed(bool collapsed);

private:
    void refresh();
    void follow(const QString& topicId);
    void onConversation(const QString& topicId);
    bool sending(const QString& topicId) const;
    void ensureActiveAfterFrame();
    void ensureActive();
    QCoro::Task<void> autoCreateTopic();
    QCoro::Task<Result<QString>> createAndReload();
    QCoro::Task<void> loadCollapsed();

    std::shared_ptr<const QaService> m_qa;
    std::shared_ptr<const ConfigService> m_config;
    std::shared_ptr<const QaTopicsReload> m_topicsReload;
    std::shared_ptr<RagQaConversations> m_conversations;
    AsyncValue<QList<ChatTopic>> m_topics;
    QaPageHost& m_host;
    std::optional<QString> m_activeTopicId;
    bool m_panelCollapsed = false;
    bool m_autoCreatingTopic = false;
    // Whether each followed topic's answer was arriving at its last change.
    QHash<QString, bool> m_lastSending;
};

// The page's controller over the container's services, following the
// account's topics and conversations.
std::unique_ptr<QaPageController> composeQaPageController(ProviderContainer& container, QaPageHost& host);

} // namespace cf
