#pragma once

#include <memory>
#include <optional>

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "features/qa/logic/rag_qa_controller.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace cf {

class AppSwitch;
class ProviderContainer;
class QaMessageBubble;
class QaQuestionInput;
class Router;

// The chat panel in which the user asks about meetings and reads streamed
// answers: the state of its session's RagQaController, with the question
// field, deep thinking and the empty state's suggestions. It owns only its
// field and scroll position; the conversation is the controller's, which
// no other view's session can take over.
class RagQaView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RagQaView)

public:
    RagQaView(ProviderContainer& container, Router* router, QString sessionId, QString scope,
              QWidget* parent = nullptr);
    ~RagQaView() override;

    // A new session id shows that session's conversation; the same one
    // with another scope changes only the texts.
    void setSession(const QString& sessionId, const QString& scope);
    QString sessionId() const { return m_sessionId; }
    // The shown session's conversation.
    std::shared_ptr<RagQaController> controller() const;

    QList<QaMessageBubble*> bubbles() const { return m_bubbles; }
    QScrollArea* messageArea() const { return m_scroll; }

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
    void scrollAfterFrame(bool lengthChanged);

    struct Controls {
        bool thinkingEnabled = false;
        bool sending = false;
        bool busy = false;
        QString scope;

        bool operator==(const Controls&) const = default;
    };

    ProviderContainer& m_container;
    QPointer<Router> m_router;
    QString m_sessionId;
    QString m_scope;
    std::weak_ptr<RagQaController> m_followed;
    QMetaObject::Connection m_stateConnection;
    bool m_scrolledOnEnter = false;
    bool m_followingEnd = true;
    std::optional<Controls> m_controls;
    qsizetype m_lastCount = -1;
    qsizetype m_lastLength = -1;
    QList<QaMessageBubble*> m_bubbles;

    QStackedWidget* m_messageStack;
    QScrollArea* m_scroll;
    QVBoxLayout* m_listLayout;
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
