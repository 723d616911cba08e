#pragma once

#include <memory>
#include <optional>

#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include "features/proxy/logic/proxy_config_source.h"
#include "features/qa/logic/rag_qa_controller.h"
#include "features/qa/logic/rag_qa_conversations_source.h"
#include "features/qa/ui/qa_answer_settle.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;

namespace cf {

class AppSwitch;
class QaMessageListModel;
class QaMessageListView;
class QaQuestionInput;
class Router;

// The chat panel in which the user asks about meetings and reads streamed
// answers: the state of its session's RagQaController, with the question
// field, deep thinking and the empty state's suggestions. It owns only its
// field and scroll position; the conversation is the controller's, which
// no other view's session can take over. It reaches nothing but the
// conversations and the proxy setting its page hands it.
class RagQaView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RagQaView)

public:
    RagQaView(std::shared_ptr<const RagQaConversationsSource> conversations,
              std::shared_ptr<const ProxyConfigSource> proxyConfig, Router* router, QString sessionId, QString scope,
              QWidget* parent = nullptr);
    ~RagQaView() override;

    // A new session id shows that session's conversation; the same one
    // with another scope changes only the texts.
    void setSession(const QString& sessionId, const QString& scope);
    QString sessionId() const { return m_sessionId; }
    // The shown session's conversation.
    std::shared_ptr<RagQaController> controller() const;

    // The messages' list ("rag-messages"), one row per message.
    QaMessageListView* messageList() const { return m_list; }
    QaMessageListModel* messageModel() const { return m_model; }
    // Rows shown in the list.
    int shownMessageCount() const;
    // The answer at `message` (the last one for -1) as its row renders it:
    // the Markdown read so far, with the cursor while it streams; empty
    // until the row was laid out.
    QString renderedAnswer(int message = -1) const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Listens to the shown session's controller, a new one after a change
    // of session or account.
    void follow();
    void render();
    void renderMessages(const RagQaState& state);
    void renderEmptyState();
    // The chip's suggestion or the field's text; the field is cleared.
    void sendText(const QString& text);
    void copyAnswer(int index);
    int bubbleWidth() const;
    void applyBubbleWidth();
    void scrollToEndOnEnter();
    // Hands the list the messages; a streaming answer's new text at most
    // once per frame and, after a burst, a few paragraphs per frame.
    void showMessages(const RagQaState& state);
    void scheduleMessagesFrame();

    struct Controls {
        bool thinkingEnabled = false;
        bool sending = false;
        bool busy = false;
        QString scope;

        bool operator==(const Controls&) const = default;
    };

    std::shared_ptr<const RagQaConversationsSource> m_conversations;
    std::shared_ptr<const ProxyConfigSource> m_proxyConfig;
    QPointer<Router> m_router;
    QString m_sessionId;
    QString m_scope;
    std::weak_ptr<RagQaController> m_followed;
    // The controller whose messages the list shows.
    std::weak_ptr<RagQaController> m_shown;
    QMetaObject::Connection m_stateConnection;
    bool m_scrolledOnEnter = false;
    std::optional<Controls> m_controls;
    QTimer m_messagesFrame;
    QElapsedTimer m_sinceMessages;
    QElapsedTimer m_sincePacedStep;
    // Where the streaming answer may be cut into settled paragraphs, and
    // how much of it the list shows.
    MarkdownSettledScan m_streamScan;
    int m_streamMessage = -1;

    QStackedWidget* m_messageStack;
    QaMessageListModel* m_model;
    QaMessageListView* m_list;
    QWidget* m_emptyState;
    QLabel* m_emptySubtitle = nullptr;
    QWidget* m_examples = nullptr;
    QString m_emptyScope;
    QLabel* m_thinkingIcon;
    QLabel* m_thinkingLabel;
    AppSwitch* m_thinkingSwitch;
    QLabel* m_thinkingNote;
    QaQuestionInput* m_input;
    QPushButton* m_send;
    QProgressBar* m_sendRing;
};

} // namespace cf
