#pragma once

#include <cstdint>
#include <exception>
#include <memory>

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include "core/errors/result.h"
#include "native/generated/chat_port.h"
#include "native/generated/core_types.h"
#include "platform/async/stream.h"
#include "platform/state/providers.h"

namespace cf {

class PreferencesService;

// The core's Q&A calls, the topics and the answering, and the stored
// deep-thinking choice; none of them throws.
class QaService final {
public:
    QaService(std::shared_ptr<const ChatPort> chat, std::shared_ptr<PreferencesService> preferences);

    // Every topic of the account in the core's order.
    QCoro::Task<Result<QList<ChatTopic>>> topics() const;
    // The new topic's id.
    QCoro::Task<Result<QString>> createTopic() const;
    QCoro::Task<Result<void>> renameTopic(QString topicId, QString title) const;
    // The topic with its messages.
    QCoro::Task<Result<void>> deleteTopic(QString topicId) const;

    // The session's stored messages, the newest `limit` of them.
    QCoro::Task<Result<QList<ChatMessage>>> history(QString sessionId, std::int64_t limit) const;
    // The streamed answer to a question, or why it could not be asked.
    Result<Stream<QString>> ask(const QString& sessionId, const QString& question, const QString& scope,
                                bool thinking) const;
    // An error the answer's stream sent, as the outcome of a failed call.
    Fail answerFailure(std::exception_ptr error) const;

    // Deep thinking for the next question (off when never stored).
    QCoro::Task<Result<bool>> thinkingEnabled() const;
    QCoro::Task<Result<void>> setThinkingEnabled(bool enabled) const;

private:
    std::shared_ptr<const ChatPort> m_chat;
    std::shared_ptr<PreferencesService> m_preferences;
};

extern const Provider<std::shared_ptr<const QaService>> qaServiceProvider;

} // namespace cf
