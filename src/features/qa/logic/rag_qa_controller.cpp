/*
 * Runs question answering for one conversation at a time. setSession loads the stored history, and
 * send and startAnswer open an answer stream whose items are classified, gathered in
 * m_answerBuffer and closed by finishAnswer or failAnswer. Every stream handler, timer and awaited
 * call checks a session epoch, and stream items also check an answer number, so callbacks left
 * over from a session switch, a finished answer or dispose do nothing. Clock timers drive the
 * thinking-stage hint, the watchdog, and a background poll of the history when a session opens on
 * an unanswered question. RagThinkingPreference holds the deep-thinking flag shared by all
 * controllers, and RagQaConversations keeps one controller per session, built through the
 * provider's factory.
 */
#include "features/qa/logic/rag_qa_controller.h"

#include <utility>

#include <QPointer>

#include "core/errors/guard_service_call.h"
#include "core/format/value_text.h"
#include "core/logging/cf_log.h"
#include "core/providers/per_account_providers.h"
#include "features/qa/logic/qa_service.h"
#include "platform/async/spawn.h"

namespace cf {

namespace {

const QString kTag = QStringLiteral("rag");
// Generic failure text, used for unexpected failures, for an answer that ended with no text and
// when an error frame has no code.
const QString kFailedAnswer = QStringLiteral("回答失败，请重试");
// Shown when the watchdog fires.
const QString kTimedOutAnswer = QStringLiteral("回答超时，请重试");
// Replaces a still-pending answer once giveUp's last poll finds nothing stored.
const QString kNotReturnedAnswer = QStringLiteral("回答未返回，请重试");
// Replaces a failure marker that ends the restored history.
const QString kInterruptedAnswer = QStringLiteral("回答在后台生成时中断，请重试");

QString optionalText(const std::optional<QString>& value)
{
    // Lets toString tell an absent error apart from an empty one.
    return value ? *value : QStringLiteral("null");
}

// A history ending in a user message means the core has not stored an answer yet; an empty history
// is not pending.
bool isPendingQuestion(const QList<RagQaMessage>& messages)
{
    return !messages.isEmpty() && messages.last().role == RagQaRole::user;
}

// Guards every write to messages.last(): an empty list or a trailing question must never be
// changed as if it were an answer.
bool endsWithAnswer(const QList<RagQaMessage>& messages)
{
    return !messages.isEmpty() && messages.last().role == RagQaRole::assistant;
}

// The user's text for a failed ask: the core's error as CfException shows
// it, anything else the generic text after a log line.
QString failureText(const Fail& failure, const QString& logMessage)
{
    // Expected failures carry text meant for the user; only unexpected ones are logged and hidden
    // behind the generic text.
    if (!failure.isUnexpected())
        return failure.error().userMessage();
    cfError(kTag, logMessage, failure.error().message());
    return kFailedAnswer;
}

} // namespace

QString toString(RagQaRole role)
{
    return role == RagQaRole::user ? QStringLiteral("RagQaRole.user") : QStringLiteral("RagQaRole.assistant");
}

QString toString(RagThinkingStage stage)
{
    switch (stage) {
    case RagThinkingStage::none:
        return QStringLiteral("RagThinkingStage.none");
    case RagThinkingStage::reviewing:
        return QStringLiteral("RagThinkingStage.reviewing");
    case RagThinkingStage::searching:
        return QStringLiteral("RagThinkingStage.searching");
    case RagThinkingStage::composing:
        return QStringLiteral("RagThinkingStage.composing");
    }
    // Reached only for a value outside the enumerators.
    return QString();
}

RagQaMessage RagQaMessage::question(QString text)
{
    RagQaMessage message;
    message.role = RagQaRole::user;
    message.content = std::move(text);
    return message;
}

RagQaMessage RagQaMessage::placeholder()
{
    RagQaMessage message;
    message.role = RagQaRole::assistant;
    message.streaming = true;
    return message;
}

bool RagQaMessage::isPlaceholder() const
{
    // A user bubble, an answer with text or an error, or a finished answer is not a placeholder.
    return role == RagQaRole::assistant && streaming && content.isEmpty() && !error;
}

QString RagQaMessage::toString() const
{
    // "null" when citations are absent and "[]" when present but empty, so the two cases stay
    // apart in logs.
    QString citationsText = QStringLiteral("null");
    if (citations) {
        QStringList parts;
        for (const RagCitation& citation : *citations)
            parts.push_back(citation.toString());
        citationsText = QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    return QStringLiteral("RagQaMessage(role: %1, content: %2, streaming: %3, error: %4, errorCode: %5, citations: %6)")
        .arg(cf::toString(role), content, boolText(streaming), optionalText(error),
             errorCode ? cf::toString(*errorCode) : QStringLiteral("null"), citationsText);
}

QString RagQaState::toString() const
{
    QStringList parts;
    for (const RagQaMessage& message : messages)
        parts.push_back(message.toString());
    return QStringLiteral("RagQaState(messages: [%1], sending: %2, loading: %3, thinkingStage: %4, thinkingEnabled: %5)")
        .arg(parts.join(QStringLiteral(", ")), boolText(sending), boolText(loading), cf::toString(thinkingStage),
             boolText(thinkingEnabled));
}

QList<RagQaMessage> mapRagHistory(const QList<ChatMessage>& stored)
{
    QList<RagQaMessage> mapped;
    mapped.reserve(stored.size());
    // Any role other than "user" is taken as an answer. Example: stored [user, FAILED, user,
    // answer] maps to [question, question, answer], and [user, FAILED] maps to a question and an
    // error bubble.
    for (qsizetype i = 0; i < stored.size(); ++i) {
        const ChatMessage& message = stored.at(i);
        if (message.role == QLatin1String("user")) {
            mapped.push_back(RagQaMessage::question(message.content));
            continue;
        }
        RagQaMessage answer;
        answer.role = RagQaRole::assistant;
        if (isFailureMarker(message.content)) {
            // A failed answer followed by more of the conversation is left
            // out; only the newest one tells the user something.
            if (i != stored.size() - 1)
                continue;
            answer.error = kInterruptedAnswer;
        } else {
            // A trailing citations line is removed from the text even when it is refused.
            RagStoredAnswer kept = splitStoredAnswer(message.content);
            answer.content = std::move(kept.content);
            answer.citations = std::move(kept.citations);
        }
        mapped.push_back(std::move(answer));
    }
    return mapped;
}

RagThinkingPreference::RagThinkingPreference(std::shared_ptr<const QaService> service)
    : m_service(std::move(service))
{
}

RagThinkingPreference::~RagThinkingPreference() = default;

void RagThinkingPreference::set(bool enabled)
{
    // Setting the same value neither emits nor stores.
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    emit changed(enabled);
    // The coroutine receives the service and flag as parameters, which are copied into its frame;
    // captures would die with the lambda temporary. A failed store is only logged, and m_enabled
    // keeps the new value.
    spawn([](std::shared_ptr<const QaService> service, bool on) -> QCoro::Task<void> {
        const Result<void> stored = co_await service->setThinkingEnabled(on);
        if (const Fail* failure = stored.failure())
            cfError(kTag, QStringLiteral("persist thinking pref failed: ") + describeFailure(*failure));
    }(m_service, enabled));
}

QCoro::Task<void> RagThinkingPreference::load()
{
    if (m_loaded)
        co_return;
    // Marked before the await so a second load during the read returns at once; reset on failure
    // so a later call reads again.
    m_loaded = true;
    // The QPointer notices if the preference is destroyed while the read is pending; the service
    // copy keeps the service alive meanwhile.
    const QPointer<RagThinkingPreference> self(this);
    const std::shared_ptr<const QaService> service = m_service;
    const Result<bool> stored = co_await service->thinkingEnabled();
    if (!self)
        co_return;
    if (const Fail* failure = stored.failure()) {
        m_loaded = false;
        cfError(kTag, QStringLiteral("load thinking pref failed: ") + describeFailure(*failure));
        co_return;
    }
    const bool enabled = stored.success()->value();
    // Emits only when the stored choice differs from the one in memory.
    if (enabled != m_enabled) {
        m_enabled = enabled;
        emit changed(enabled);
    }
}

RagQaController::RagQaController(std::shared_ptr<const QaService> service, std::unique_ptr<Clock> clock,
                                 std::shared_ptr<RagThinkingPreference> thinking)
    : StateController<RagQaState>(RagQaState{})
    , m_service(std::move(service))
    , m_clock(std::move(clock))
    , m_thinking(thinking ? std::move(thinking) : std::make_shared<RagThinkingPreference>(m_service))
{
    // The state starts with thinking off, so it is seeded from a preference that may already be
    // loaded.
    if (m_thinking->enabled())
        update([](RagQaState& s) { s.thinkingEnabled = true; });
    // With this as context the connection ends when the controller is destroyed.
    connect(m_thinking.get(), &RagThinkingPreference::changed, this,
            [this](bool enabled) { update([enabled](RagQaState& s) { s.thinkingEnabled = enabled; }); });
}

RagQaController::~RagQaController()
{
    // Stops timers and the stream so no callback reaches a destroyed controller.
    dispose();
}


bool RagQaController::isCurrentAnswer(const Token& token) const
{
    // Answer numbers start at 1, and m_activeAnswer drops to 0 when an answer ends. Example:
    // answer 3 finishes, then a late item with answer 3 is rejected because 3 no longer equals 0.
    return isCurrent(token.session) && token.answer != 0 && token.answer == m_activeAnswer;
}

QCoro::Task<void> RagQaController::setSession(QString sessionId, QString scope)
{
    // The same session returns here even when a different scope is passed.
    if (m_sessionId && *m_sessionId == sessionId)
        co_return;
    // Everything owned by the previous session is torn down before the epoch changes.
    cancelAnswerStream();
    stopWatchdog();
    stopStageTimers();
    stopPoll();
    m_activeAnswer = 0;
    m_sessionId = sessionId;
    m_scope = std::move(scope);
    // Any continuation holding the old epoch is stale from here on.
    const std::uint64_t session = ++m_sessionEpoch;
    // Lets the code after the load tell whether a question was sent while the history was loading.
    const std::uint64_t answersBefore = m_answerEpoch;
    update([](RagQaState& s) {
        s.messages.clear();
        s.sending = false;
        s.loading = true;
        s.thinkingStage = RagThinkingStage::none;
    });

    const QPointer<RagQaController> self(this);
    const std::shared_ptr<const QaService> service = m_service;
    const Result<QList<ChatMessage>> loaded = co_await service->history(sessionId, historyLimit);
    // The controller may be gone, or the session switched or disposed, while the history was
    // loading.
    if (!self || !isCurrent(session))
        co_return;
    // A failed load leaves an empty conversation and only logs a warning.
    if (const Fail* failure = loaded.failure()) {
        cfWarn(kTag, QStringLiteral("chatHistoryLoad failed: sessionId=%1 error=%2").arg(sessionId, describeFailure(*failure)));
        update([](RagQaState& s) {
            s.messages.clear();
            s.sending = false;
            s.loading = false;
            s.thinkingStage = RagThinkingStage::none;
        });
        co_return;
    }
    QList<RagQaMessage> mapped = mapRagHistory(loaded.success()->value());
    // The running answer owns the thinking stage and the sending flag, so only loading is cleared.
    if (m_answerEpoch != answersBefore) {
        // A question was sent while the history loaded: keep its bubbles
        // after the history instead of dropping the answer being built.
        update([&mapped](RagQaState& s) {
            mapped.append(s.messages);
            s.messages = std::move(mapped);
            s.loading = false;
        });
        co_return;
    }
    // The core is still working on a stored question: show a placeholder with the composing hint
    // and poll until the answer is stored.
    if (isPendingQuestion(mapped)) {
        mapped.push_back(RagQaMessage::placeholder());
        update([&mapped](RagQaState& s) {
            s.messages = std::move(mapped);
            s.loading = false;
            s.thinkingStage = RagThinkingStage::composing;
        });
        armBackgroundPoll();
        co_return;
    }
    update([&mapped](RagQaState& s) {
        s.messages = std::move(mapped);
        s.loading = false;
    });
}

QCoro::Task<void> RagQaController::send(QString question)
{
    const QString text = question.trimmed();
    // Only one answer runs at a time per controller.
    if (text.isEmpty() || state().sending || !m_sessionId)
        co_return;
    // A new question replaces any background wait for an earlier answer.
    stopPoll();
    // Drops the placeholder setSession added for a pending question before adding new bubbles.
    if (!state().messages.isEmpty() && state().messages.last().isPlaceholder()) {
        update([](RagQaState& s) {
            s.messages.removeLast();
            s.thinkingStage = RagThinkingStage::none;
        });
    }
    startAnswer(text);
}

void RagQaController::startAnswer(const QString& question)
{
    // The bubbles exist before the ask, so failAnswer can mark the answer even when the ask fails
    // at once.
    update([&question](RagQaState& s) {
        s.messages.push_back(RagQaMessage::question(question));
        s.messages.push_back(RagQaMessage::placeholder());
        s.sending = true;
    });
    // Pre-increment, so the first answer is 1 and never the 0 that means none.
    m_activeAnswer = ++m_answerEpoch;
    const Token token{m_sessionEpoch, m_activeAnswer};
    armWatchdog();
    armThinkingStages();

    const QString sessionId = *m_sessionId;
    // The thinking flag is read from state when the question is sent; later changes apply to the
    // next question.
    const Result<Stream<QString>> asked = m_service->ask(sessionId, question, m_scope, state().thinkingEnabled);
    if (const Fail* failure = asked.failure()) {
        if (!isCurrentAnswer(token))
            return;
        failAnswer(failureText(*failure, QStringLiteral("ragAsk send failed: sessionId=") + sessionId));
        return;
    }
    // The buffer is per answer; any earlier subscription is cancelled before the new one is
    // stored.
    m_answerBuffer.clear();
    cancelAnswerStream();
    // The handlers copy what they need before acting: an item may cancel
    // the subscription, which destroys the handler while it runs.
    const QPointer<RagQaController> controller(this);
    // Each handler holds only a QPointer and the Token by value, so it never touches a destroyed
    // controller or acts on another answer.
    m_answerSubscription = asked.success()->value().listen(
        [controller, token](const QString& item) {
            const QPointer<RagQaController> self = controller;
            const Token current = token;
            if (self)
                self->onAnswerItem(current, item);
        },
        [controller, token](std::exception_ptr error) {
            const QPointer<RagQaController> self = controller;
            const Token current = token;
            if (self)
                self->onAnswerError(current, error);
        },
        [controller, token] {
            const QPointer<RagQaController> self = controller;
            const Token current = token;
            if (self)
                self->onAnswerDone(current);
        });
}

void RagQaController::onAnswerItem(Token token, const QString& item)
{
    if (!isCurrentAnswer(token))
        return;
    switch (classifyRagItem(item)) {
    case RagFrameKind::done:
        // A done frame closes the answer; a later stream end finds m_activeAnswer at 0 and does
        // nothing.
        finishAnswer(m_answerBuffer);
        return;
    case RagFrameKind::thinking:
        // Thinking frames re-arm the watchdog, so a long reasoning phase without text does not
        // time out.
        armWatchdog();
        return;
    case RagFrameKind::citations:
        // Citations attach to the current answer bubble, whether they come before or after its
        // text.
        attachCitations(item);
        return;
    case RagFrameKind::error: {
        const QString detail = errorFrameDetail(item);
        cfError(kTag, QStringLiteral("ragAsk error frame: sessionId=%1 detail=%2").arg(*m_sessionId, detail));
        // A code is kept only when the detail starts with a known wire code; otherwise the generic
        // text is shown.
        const std::optional<CfErrorCode> code = splitErrorFrameCode(detail);
        failAnswer(ragErrorMessage(code), code);
        return;
    }
    case RagFrameKind::text:
        // The whole buffer is written on each chunk. Re-arming the watchdog makes its 120 s
        // measure silence, not the total answer time.
        m_answerBuffer += item;
        updateLastAnswer(m_answerBuffer, true);
        armWatchdog();
        return;
    }
}

void RagQaController::onAnswerError(Token token, std::exception_ptr error)
{
    if (!isCurrentAnswer(token))
        return;
    // The service turns the stream's exception into a Fail that failureText can show or log.
    failAnswer(failureText(m_service->answerFailure(error), QStringLiteral("ragAsk stream error: sessionId=") + *m_sessionId));
}

void RagQaController::onAnswerDone(Token token)
{
    if (!isCurrentAnswer(token))
        return;
    // A stream that ends without a done frame still finishes with what it gathered.
    finishAnswer(m_answerBuffer);
}

void RagQaController::attachCitations(const QString& frame)
{
    if (!endsWithAnswer(state().messages))
        return;
    RagCitationsParse parsed = parseCitationsFrame(frame);
    // A refused frame is logged with at most 200 characters and leaves earlier citations in place.
    if (!parsed.accepted()) {
        cfError(kTag, QStringLiteral("hits frame parse failed: sessionId=%1 error=%2 frame=%3")
                          .arg(*m_sessionId, parsed.error, frame.left(200)));
        return;
    }
    // An accepted frame replaces any citations from an earlier frame.
    update([&parsed](RagQaState& s) { s.messages.last().citations = std::move(parsed.citations); });
}

void RagQaController::updateLastAnswer(const QString& text, bool streaming)
{
    if (!endsWithAnswer(state().messages))
        return;
    // The first non-empty text ends the stage hint; empty text keeps it showing.
    if (!text.isEmpty())
        stopStageTimers();
    update([&text, streaming](RagQaState& s) {
        RagQaMessage& answer = s.messages.last();
        answer.content = text;
        answer.streaming = streaming;
        if (!text.isEmpty())
            s.thinkingStage = RagThinkingStage::none;
    });
}

void RagQaController::finishAnswer(const QString& buffer)
{
    const QList<RagQaMessage>& messages = state().messages;
    // An answer already marked failed is only closed; its error bubble stays and the buffer is
    // ignored.
    if (endsWithAnswer(messages) && messages.last().error) {
        stopStageTimers();
        completeAnswer();
        return;
    }
    // A stream that brought only thinking or citations frames counts as a failed answer.
    if (buffer.isEmpty()) {
        cfWarn(kTag, QStringLiteral("ragAsk empty answer: sessionId=") + m_sessionId.value_or(QString()));
        failAnswer(kFailedAnswer);
        return;
    }
    updateLastAnswer(buffer, false);
    completeAnswer();
    stopStageTimers();
}

void RagQaController::completeAnswer()
{
    // The stream may still deliver its end; it finds no open answer.
    m_answerSubscription.reset();
    // Later stream items now fail isCurrentAnswer.
    m_activeAnswer = 0;
    stopWatchdog();
    update([](RagQaState& s) {
        s.sending = false;
        s.thinkingStage = RagThinkingStage::none;
    });
}

void RagQaController::failAnswer(const QString& message, std::optional<CfErrorCode> code)
{
    if (!endsWithAnswer(state().messages))
        return;
    stopStageTimers();
    // Cleared before the update, so any item arriving during the cancel below is ignored.
    m_activeAnswer = 0;
    update([&message, code](RagQaState& s) {
        RagQaMessage& answer = s.messages.last();
        answer.streaming = false;
        answer.error = message;
        answer.errorCode = code;
        s.sending = false;
        s.thinkingStage = RagThinkingStage::none;
    });
    cancelAnswerStream();
    stopWatchdog();
}

void RagQaController::cancelAnswerStream()
{
    if (!m_answerSubscription)
        return;
    // The member is emptied before cancel, so a nested call during the cancel finds nothing to
    // cancel twice.
    const StreamSubscription subscription = std::move(*m_answerSubscription);
    m_answerSubscription.reset();
    subscription.cancel();
}

void RagQaController::armThinkingStages()
{
    stopStageTimers();
    update([](RagQaState& s) { s.thinkingStage = RagThinkingStage::reviewing; });
    // Both delays count from the question: reviewing at 0 s, searching at 4 s, composing at 10 s.
    // Each step applies only from the stage before it, so once text arrives or the answer fails
    // (stage none) neither timer changes anything.
    m_searchingStageTimer = m_clock->singleShot(searchingStageDelay, [this] {
        if (state().thinkingStage == RagThinkingStage::reviewing)
            update([](RagQaState& s) { s.thinkingStage = RagThinkingStage::searching; });
    });
    m_composingStageTimer = m_clock->singleShot(composingStageDelay, [this] {
        if (state().thinkingStage == RagThinkingStage::searching)
            update([](RagQaState& s) { s.thinkingStage = RagThinkingStage::composing; });
    });
}

void RagQaController::stopStageTimers()
{
    m_searchingStageTimer.reset();
    m_composingStageTimer.reset();
}

void RagQaController::armWatchdog()
{
    // Tied to the session, not the answer; failAnswer does nothing when no answer bubble ends the
    // list. Each call replaces the previous timer.
    const std::uint64_t session = m_sessionEpoch;
    m_watchdogTimer = m_clock->singleShot(watchdogTimeout, [this, session] {
        if (!isCurrent(session))
            return;
        cfError(kTag, QStringLiteral("ragAsk watchdog timeout: sessionId=") + *m_sessionId);
        failAnswer(kTimedOutAnswer);
    });
}

void RagQaController::stopWatchdog()
{
    m_watchdogTimer.reset();
}

void RagQaController::armBackgroundPoll()
{
    stopPoll();
    const std::uint64_t session = m_sessionEpoch;
    // Polls every 5 s; after 120 s giveUp makes one last check. spawn is needed because timer
    // callbacks cannot await.
    m_pollTimer = m_clock->periodic(pollInterval, [this, session] { spawn(pollOnce(session)); });
    m_pollGiveUpTimer = m_clock->singleShot(pollGiveUpAfter, [this, session] { spawn(giveUp(session)); });
}

void RagQaController::stopPoll()
{
    m_pollTimer.reset();
    m_pollGiveUpTimer.reset();
    // Clearing the start time also leaves the slow-poll phase.
    m_slowPollSince.reset();
}

QCoro::Task<void> RagQaController::giveUp(std::uint64_t session)
{
    if (!isCurrent(session))
        co_return;
    const QPointer<RagQaController> self(this);
    // One last poll first; it may find the stored answer and replace the messages.
    co_await pollOnce(session);
    if (!self || !isCurrent(session) || state().sending)
        co_return;
    const QList<RagQaMessage>& messages = state().messages;
    // Nothing to give up if a new question is running, or if the poll already replaced the
    // placeholder.
    if (!endsWithAnswer(messages) || !messages.last().streaming || messages.last().error)
        co_return;
    update([](RagQaState& s) {
        RagQaMessage failed;
        failed.role = RagQaRole::assistant;
        failed.error = kNotReturnedAnswer;
        s.messages.last() = std::move(failed);
        s.thinkingStage = RagThinkingStage::none;
    });
    m_pollTimer.reset();
    // Slow phase: a poll every 30 s for 600 s from here. Polls at +30 s up to +600 s still fetch
    // the history (600 is not greater than 600); the one at +630 s stops polling.
    m_slowPollSince = m_clock->elapsed();
    m_pollTimer = m_clock->periodic(slowPollInterval, [this, session] { spawn(pollOnce(session)); });
}

QCoro::Task<void> RagQaController::pollOnce(std::uint64_t session)
{
    // Polling pauses while a live answer runs, because replacing the messages would erase its
    // bubbles.
    if (!isCurrent(session) || state().sending)
        co_return;
    if (m_slowPollSince && m_clock->elapsed() - *m_slowPollSince > slowPollWindow) {
        stopPoll();
        co_return;
    }
    const QPointer<RagQaController> self(this);
    const std::shared_ptr<const QaService> service = m_service;
    const QString sessionId = *m_sessionId;
    const Result<QList<ChatMessage>> loaded = co_await service->history(sessionId, historyLimit);
    // A failed fetch keeps the timer going; it is logged only if the session is still current.
    if (const Fail* failure = loaded.failure()) {
        if (self && isCurrent(session)) {
            cfWarn(kTag, QStringLiteral("background poll failed: sessionId=%1 error=%2")
                             .arg(sessionId, describeFailure(*failure)));
        }
        co_return;
    }
    if (!self || !isCurrent(session) || state().sending)
        co_return;
    QList<RagQaMessage> mapped = mapRagHistory(loaded.success()->value());
    // Still unanswered: keep polling.
    if (isPendingQuestion(mapped))
        co_return;
    // The stored history now holds the answer; it replaces the bubbles, including the error bubble
    // giveUp may have shown.
    stopPoll();
    update([&mapped](RagQaState& s) {
        s.messages = std::move(mapped);
        s.loading = false;
        s.thinkingStage = RagThinkingStage::none;
    });
}

QCoro::Task<void> RagQaController::retry(int index)
{
    const QList<RagQaMessage>& messages = state().messages;
    // The failed answer must directly follow its question, so index 0 is never valid.
    if (state().sending || index < 1 || index >= messages.size())
        co_return;
    const RagQaMessage& failed = messages.at(index);
    const RagQaMessage& asked = messages.at(index - 1);
    if (failed.role != RagQaRole::assistant || !failed.error || asked.role != RagQaRole::user)
        co_return;
    // Copied before the bubbles are removed, because the references into messages do not survive
    // removeLast.
    const QString question = asked.content;
    // Only a failed answer at the end is removed with its question. Example: [q0, a0, q1, a1
    // failed] with retry(3) resends q1 as a fresh pair; a failed a0 with later messages stays, and
    // q0 is asked again at the end.
    if (index == messages.size() - 1) {
        update([](RagQaState& s) {
            s.messages.removeLast();
            s.messages.removeLast();
        });
    }
    co_await send(question);
}

void RagQaController::setThinkingEnabled(bool enabled)
{
    m_thinking->set(enabled);
}

QCoro::Task<void> RagQaController::loadThinkingPref()
{
    // The copy keeps the preference alive through the await even if the controller goes away.
    const std::shared_ptr<RagThinkingPreference> thinking = m_thinking;
    co_await thinking->load();
}

void RagQaController::dispose()
{
    stopWatchdog();
    stopStageTimers();
    stopPoll();
    cancelAnswerStream();
    m_activeAnswer = 0;
    // Without a session, send does nothing and isCurrent is false for every epoch.
    m_sessionId.reset();
    ++m_sessionEpoch;
}

RagQaConversations::RagQaConversations(std::shared_ptr<RagThinkingPreference> thinking, Factory factory)
    : m_thinking(std::move(thinking))
    , m_factory(std::move(factory))
{
}

RagQaConversations::~RagQaConversations()
{
    // A view may still hold a controller for a moment; it must not go on
    // streaming for the account that left.
    for (const auto& [id, controller] : m_controllers)
        controller->dispose();
}

std::shared_ptr<RagQaController> RagQaConversations::conversation(const QString& sessionId, const QString& scope)
{
    // An existing controller is returned as it is; the scope passed now is ignored.
    if (const auto found = m_controllers.find(sessionId); found != m_controllers.end())
        return found->second;
    // Each controller shares the one preference and gets its own clock from the factory.
    std::shared_ptr<RagQaController> controller = m_factory(m_thinking);
    m_controllers.emplace(sessionId, controller);
    // Returns before the history has loaded; the view sees loading in the state.
    spawn(controller->setSession(sessionId, scope));
    return controller;
}

std::shared_ptr<RagQaController> RagQaConversations::find(const QString& sessionId) const
{
    const auto found = m_controllers.find(sessionId);
    return found == m_controllers.end() ? nullptr : found->second;
}

std::optional<QString> RagQaConversations::sendingAmong(const QList<QString>& sessionIds) const
{
    // Checked in the order of sessionIds; ids with no controller count as not sending.
    for (const QString& id : sessionIds) {
        const std::shared_ptr<RagQaController> controller = find(id);
        if (controller && controller->state().sending)
            return id;
    }
    return std::nullopt;
}

void RagQaConversations::close(const QString& sessionId)
{
    // An unknown id does nothing. The disposed controller stays in the map, so conversation
    // returns it again instead of making a new one.
    if (const std::shared_ptr<RagQaController> controller = find(sessionId))
        controller->dispose();
}

const Provider<std::shared_ptr<RagQaConversations>> ragQaConversationsProvider(
    "ragQaConversationsProvider", [](Ref ref) {
        // Each built value gets a new preference and a factory that builds controllers over this
        // service, each with its own event-loop clock.
        const std::shared_ptr<const QaService> service = ref.watch(qaServiceProvider);
        return std::make_shared<RagQaConversations>(
            std::make_shared<RagThinkingPreference>(service), [service](std::shared_ptr<RagThinkingPreference> thinking) {
                return std::make_shared<RagQaController>(service, makeEventLoopClock(), std::move(thinking));
            });
    });

const PerAccountRegistration ragQaConversationsReset(PerAccountRank::ragQaConversations, ragQaConversationsProvider);

} // namespace cf
