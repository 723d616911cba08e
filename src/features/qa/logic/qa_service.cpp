/*
 * Wraps the chat port's topic, history and answering calls and the stored deep-thinking preference
 * so that each outcome comes back as a Result. Every asynchronous method copies its shared pointer
 * into a local before its first co_await and names its call for guardServiceCall. ask is
 * synchronous and turns a throw from ragAsk into a Fail through answerFailure, the same path used
 * for an error the returned stream sends.
 */
#include "features/qa/logic/qa_service.h"

#include <utility>

#include "core/config/preferences_service.h"
#include "core/config/settings.h"
#include "core/errors/guard_service_call.h"
#include "core/providers/core_providers.h"
#include "native/api_error.h"

namespace cf {

namespace {

const QString kTag = QStringLiteral("qa_service");

} // namespace

QaService::QaService(std::shared_ptr<const ChatPort> chat, std::shared_ptr<PreferencesService> preferences)
    : m_chat(std::move(chat))
    , m_preferences(std::move(preferences))
{
}

// The calls capture by reference only: see src/platform/async/README.md.

QCoro::Task<Result<QList<ChatTopic>>> QaService::topics() const
{
    // The local copy lives in the coroutine frame, so the port stays referenced while the call is
    // suspended, and the lambda, which captures by reference, never touches this.
    const std::shared_ptr<const ChatPort> port = m_chat;
    co_return co_await guardServiceCall(kTag, QStringLiteral("chatTopicsList"), [&] { return port->chatTopicsList(); });
}

QCoro::Task<Result<QString>> QaService::createTopic() const
{
    const std::shared_ptr<const ChatPort> port = m_chat;
    co_return co_await guardServiceCall(kTag, QStringLiteral("chatTopicCreate"), [&] { return port->chatTopicCreate(); });
}

// The id and title are taken by value so that they live in the coroutine frame; the lambda's
// references to them stay valid until the call finishes.
QCoro::Task<Result<void>> QaService::renameTopic(QString topicId, QString title) const
{
    const std::shared_ptr<const ChatPort> port = m_chat;
    co_return co_await guardServiceCall(kTag, QStringLiteral("chatTopicRename"),
                                        [&] { return port->chatTopicRename(topicId, title); });
}

QCoro::Task<Result<void>> QaService::deleteTopic(QString topicId) const
{
    const std::shared_ptr<const ChatPort> port = m_chat;
    co_return co_await guardServiceCall(kTag, QStringLiteral("chatTopicDelete"),
                                        [&] { return port->chatTopicDelete(topicId); });
}

QCoro::Task<Result<QList<ChatMessage>>> QaService::history(QString sessionId, std::int64_t limit) const
{
    const std::shared_ptr<const ChatPort> port = m_chat;
    co_return co_await guardServiceCall(kTag, QStringLiteral("chatHistoryLoad"),
                                        [&] { return port->chatHistoryLoad(sessionId, limit); });
}

Result<Stream<QString>> QaService::ask(const QString& sessionId, const QString& question, const QString& scope,
                                       bool thinking) const
{
    // Any exception thrown while starting the stream, of any type, becomes a Fail through the same
    // path as an error sent later by the stream.
    try {
        return Success<Stream<QString>>(m_chat->ragAsk(sessionId, question, scope, thinking));
    } catch (...) {
        return answerFailure(std::current_exception());
    }
}

Fail QaService::answerFailure(std::exception_ptr error) const
{
    return guardStreamError(kTag, QStringLiteral("ragAsk"), std::move(error));
}

QCoro::Task<Result<bool>> QaService::thinkingEnabled() const
{
    // Same local copy as the port: the preferences stay referenced across the suspension.
    const std::shared_ptr<const PreferencesService> preferences = m_preferences;
    co_return co_await preferences->read(settings::ragThinking);
}

QCoro::Task<Result<void>> QaService::setThinkingEnabled(bool enabled) const
{
    const std::shared_ptr<PreferencesService> preferences = m_preferences;
    co_return co_await preferences->write(settings::ragThinking, enabled);
}

const Provider<std::shared_ptr<const QaService>> qaServiceProvider(
    "qaServiceProvider", [](Ref ref) -> std::shared_ptr<const QaService> {
        return std::make_shared<QaService>(ref.watch(apiPortProvider), ref.read(preferencesServiceProvider));
    });

} // namespace cf
