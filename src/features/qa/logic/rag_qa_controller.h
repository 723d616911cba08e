#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include <QList>
#include <QString>

// moc cannot parse the concepts of the coroutine headers.
#ifndef Q_MOC_RUN
#include <qcoro/qcorotask.h>

#include "platform/state/providers.h"
#endif
#include "core/errors/cf_error_code.h"
#include "features/qa/logic/rag_frames.h"
#include "native/generated/core_types.h"
#include "platform/async/clock.h"
#include "platform/async/stream.h"
#include "platform/state/state_controller.h"

namespace cf {

class QaService;

enum class RagQaRole { user, assistant };

// The hint shown while an answer has no text yet.
enum class RagThinkingStage { none, reviewing, searching, composing };

// "RagQaRole.user", "RagThinkingStage.composing".
QString toString(RagQaRole role);
QString toString(RagThinkingStage stage);

// One chat bubble.
struct RagQaMessage {
    RagQaRole role = RagQaRole::user;
    // The question, or the answer's Markdown; grows while an answer streams.
    QString content;
    // The answer is still arriving.
    bool streaming = false;
    // When set the view shows an error bubble instead of the content.
    std::optional<QString> error;
    // Only from an error frame naming a known code; networkError offers the
    // proxy settings.
    std::optional<CfErrorCode> errorCode;
    // From the last accepted citations frame, or those the history kept
    // with a restored answer; absent when there were none.
    std::optional<QList<RagCitation>> citations;

    bool operator==(const RagQaMessage&) const = default;

    static RagQaMessage question(QString text);
    // An answer still arriving, without text yet.
    static RagQaMessage placeholder();
    bool isPlaceholder() const;

    // "RagQaMessage(role: RagQaRole.user, content: ..., streaming: false, ...)".
    QString toString() const;
};

struct RagQaState {
    QList<RagQaMessage> messages;
    // An answer stream of this controller is running.
    bool sending = false;
    // The history of a new session is loading.
    bool loading = false;
    RagThinkingStage thinkingStage = RagThinkingStage::none;
    // Deep thinking requested of the core (stored under "rag_thinking").
    bool thinkingEnabled = false;

    bool operator==(const RagQaState&) const = default;

    // "RagQaState(messages: [...], sending: false, ...)".
    QString toString() const;
};

// The stored history as bubbles: a failure marker as the last message becomes
// "回答在后台生成时中断，请重试", anywhere else it is dropped.
QList<RagQaMessage> mapRagHistory(const QList<ChatMessage>& stored);

// Whether the next question asks the core to think deeply: one choice for
// every conversation of the account, stored under "rag_thinking".
class RagThinkingPreference final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RagThinkingPreference)

public:
    explicit RagThinkingPreference(std::shared_ptr<const QaService> service);
    ~RagThinkingPreference() override;

    bool enabled() const { return m_enabled; }
    // Takes effect at once; stored without waiting.
    void set(bool enabled);
    // Reads the stored choice once (again after a failed read).
    QCoro::Task<void> load();

signals:
    void changed(bool enabled);

private:
    std::shared_ptr<const QaService> m_service;
    bool m_enabled = false;
    bool m_loaded = false;
};

// Question answering for one conversation: a meeting (scope "current") or
// a Q&A topic (scope "recent"). Loads the session's history, asks the core
// and follows the streamed answer with its thinking stages and watchdog,
// and polls the stored history for an answer the core finishes while
// nobody listens. Every continuation applies only while the session it
// started with is still current.
class RagQaController final : public StateController<RagQaState> {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RagQaController)

public:
    static constexpr std::chrono::milliseconds watchdogTimeout{120'000};
    static constexpr std::chrono::milliseconds searchingStageDelay{4'000};
    static constexpr std::chrono::milliseconds composingStageDelay{10'000};
    static constexpr std::chrono::milliseconds pollInterval{5'000};
    static constexpr std::chrono::milliseconds pollGiveUpAfter{120'000};
    static constexpr std::chrono::milliseconds slowPollInterval{30'000};
    static constexpr std::chrono::milliseconds slowPollWindow{600'000};
    static constexpr std::int64_t historyLimit = 200;

    // Without a shared thinking preference the controller keeps one of its
    // own.
    RagQaController(std::shared_ptr<const QaService> service, std::unique_ptr<Clock> clock,
                    std::shared_ptr<RagThinkingPreference> thinking = nullptr);
    ~RagQaController() override;

    // Switches to a session and loads its history; the current session
    // again changes nothing (not even the scope).
    QCoro::Task<void> setSession(QString sessionId, QString scope);
    // Asks a question in the current session; a blank question, a running
    // answer or no session does nothing.
    QCoro::Task<void> send(QString question);
    // Asks again the question of the failed answer at `index`.
    QCoro::Task<void> retry(int index);
    // Takes effect with the next question; stored without waiting. Shared
    // with every controller on the same preference.
    void setThinkingEnabled(bool enabled);
    // Reads the stored mode once per preference (again after a failed read).
    QCoro::Task<void> loadThinkingPref();
    // Stops every timer and the stream; late continuations do nothing.
    void dispose();

    const std::optional<QString>& sessionId() const { return m_sessionId; }
    const QString& scope() const { return m_scope; }

private:
    // Which session, and which answer within it, a continuation belongs to.
    struct Token {
        std::uint64_t session = 0;
        std::uint64_t answer = 0;
    };

    bool isCurrent(std::uint64_t session) const { return session == m_sessionEpoch && m_sessionId.has_value(); }
    bool isCurrentAnswer(const Token& token) const;

    void startAnswer(const QString& question);
    void onAnswerItem(Token token, const QString& item);
    void onAnswerError(Token token, std::exception_ptr error);
    void onAnswerDone(Token token);
    void attachCitations(const QString& frame);
    void updateLastAnswer(const QString& text, bool streaming);
    void finishAnswer(const QString& buffer);
    void completeAnswer();
    void failAnswer(const QString& message, std::optional<CfErrorCode> code = std::nullopt);

    void armThinkingStages();
    void stopStageTimers();
    void armWatchdog();
    void stopWatchdog();
    void armBackgroundPoll();
    void stopPoll();
    void onGiveUp(std::uint64_t session);
    QCoro::Task<void> giveUp(std::uint64_t session);
    QCoro::Task<void> pollOnce(std::uint64_t session);
    void cancelAnswerStream();

    std::shared_ptr<const QaService> m_service;
    std::unique_ptr<Clock> m_clock;
    std::optional<QString> m_sessionId;
    QString m_scope = QStringLiteral("current");
    // Bumped by every session switch and by dispose.
    std::uint64_t m_sessionEpoch = 0;
    // Bumped by every question sent.
    std::uint64_t m_answerEpoch = 0;
    // The answer still open for stream items; 0 once finished or failed.
    std::uint64_t m_activeAnswer = 0;
    QString m_answerBuffer;
    std::optional<StreamSubscription> m_answerSubscription;
    std::unique_ptr<ClockTimer> m_watchdogTimer;
    std::unique_ptr<ClockTimer> m_searchingStageTimer;
    std::unique_ptr<ClockTimer> m_composingStageTimer;
    std::unique_ptr<ClockTimer> m_pollTimer;
    std::unique_ptr<ClockTimer> m_pollGiveUpTimer;
    std::optional<std::chrono::milliseconds> m_slowPollSince;
    std::shared_ptr<RagThinkingPreference> m_thinking;
};

// The account's conversations: one controller per session, made by the
// first view that shows the session and kept while the account lasts, so
// an answer goes on streaming into its own conversation whichever views
// are on screen. Only the thinking preference is shared between them.
class RagQaConversations final {
    Q_DISABLE_COPY_MOVE(RagQaConversations)

public:
    using Factory = std::function<std::shared_ptr<RagQaController>(std::shared_ptr<RagThinkingPreference>)>;

    RagQaConversations(std::shared_ptr<RagThinkingPreference> thinking, Factory factory);
    ~RagQaConversations();

    // The session's controller, made and switched to the session (loading
    // its history) the first time it is asked for; the scope is the one
    // it was first asked with.
    std::shared_ptr<RagQaController> conversation(const QString& sessionId, const QString& scope);
    // The session's controller if one was made.
    std::shared_ptr<RagQaController> find(const QString& sessionId) const;
    // The first of `sessionIds` whose answer is still arriving.
    std::optional<QString> sendingAmong(const QList<QString>& sessionIds) const;
    // Stops the session's controller for good (its topic was deleted): its
    // stream and polls end, and it is not made again for a view still
    // pointing at the session.
    void close(const QString& sessionId);

    const std::shared_ptr<RagThinkingPreference>& thinking() const { return m_thinking; }

private:
    std::shared_ptr<RagThinkingPreference> m_thinking;
    Factory m_factory;
    std::map<QString, std::shared_ptr<RagQaController>> m_controllers;
};

// One set of conversations per account; it follows the port. A new value
// (after a logout or login) means new controllers: views ask for theirs
// again.
extern const Provider<std::shared_ptr<RagQaConversations>> ragQaConversationsProvider;

} // namespace cf
