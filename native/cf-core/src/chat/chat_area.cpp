/*
 * Runs the chat operations of one account. The topic and history calls each validate their
 * arguments and do one database step inside m_context.answerAfterWork, with failures thrown as
 * CoreError. ragAsk checks the question, stores it and acknowledges the call, then answers through
 * the question's stream from an AskJob that the scheduled callbacks share. The stream sends
 * thinking frames until a drawn deadline, then the hits frame, then the answer chunks a few per
 * tick, then "[DONE]". storeResult writes the answer, or fail writes a failure marker, into the
 * account the question was asked in, which may no longer be the open one.
 */
#include "chat/chat_area.h"

#include <sodium.h>

#include "cfcore/generated/core_types_wire.h"
#include "chat/answer_text.h"
#include "chat/chat_store.h"
#include "chat/meeting_search.h"
#include "common/core_error.h"
#include "common/file_ops.h"
#include "common/text_limits.h"
#include "runtime/scheduler.h"
#include "settings/settings_store.h"
#include "store/meeting_store.h"

namespace cfcore {

namespace {

// A keep-alive thinking frame goes out at most this far apart while the answer is pending.
constexpr std::int64_t kThinkingIntervalMs = 2000;
// Chunks go out a few at a time, as a model's tokens would.
constexpr std::int64_t kChunkIntervalMs = 30;
// Two chunks per 30 ms tick: an answer cut into 100 chunks takes 50 ticks, about 1.5 s on top of
// scheduler delay.
constexpr std::size_t kChunksPerTick = 2;

// A uniform whole number of milliseconds in [from, to], both ends included; `to` must not be below
// `from`.
std::int64_t drawnMs(std::uint32_t from, std::uint32_t to)
{
    // sodium_init runs once, at the first draw; its result is not checked further.
    static const bool ready = sodium_init() >= 0;
    (void)ready;
    // randombytes_uniform(n) gives 0..n-1, so the +1 lets `to` itself be drawn: (500, 1200) gives
    // 500 plus 0..700.
    return from + randombytes_uniform(to - from + 1);
}

// Which table held the session id when the question was asked; storeResult uses it to drop an
// answer whose session was deleted meanwhile. `other` is stored without that check.
enum class SessionKind { topic, meeting, other };

} // namespace

// State of one answer, held by shared_ptr so that each scheduled callback keeps it alive until the
// stream ends.
struct ChatArea::AskJob {
    StreamSink<std::string> sink;
    // Empty until the question is accepted; storeResult stores nothing while it is empty.
    std::string databasePath;
    std::string sessionId;
    SessionKind sessionKind = SessionKind::other;
    std::vector<SearchHit> hits;
    // A fault taken for "ragAsk"; when set, think ends the job with it in place of the answer.
    std::optional<std::string> injectedFailure;
    std::int64_t thinkUntilMs = 0;
    std::vector<std::string> chunks;
    // Index of the next chunk to send.
    std::size_t sent = 0;
};

void ChatArea::chatHistoryLoad(Call<std::vector<ChatMessage>> call, ChatHistoryLoadArgs args)
{
    m_context.answerAfterWork("chatHistoryLoad", SimulatedWork::read, std::move(call),
                    [this, args = std::move(args)](Call<std::vector<ChatMessage>>& c) {
                        // An empty session id is refused before the database is read; historyOf
                        // also clamps a negative limit, but it never gets one.
                        if (args.sessionId.empty())
                            throw CoreError(CoreErrorCode::meetingIdRequired, "缺少会议标识");
                        if (args.limit < 0)
                            throw CoreError(CoreErrorCode::badRequest, "请求参数有误");
                        c.ok(historyOf(m_context.database(), args.sessionId, args.limit));
                    });
}

void ChatArea::chatTopicCreate(Call<std::string> call, ChatTopicCreateArgs)
{
    m_context.answerAfterWork("chatTopicCreate", SimulatedWork::read, std::move(call), [this](Call<std::string>& c) {
        c.ok(createTopic(m_context.database(), m_context.nowMs()));
    });
}

void ChatArea::chatTopicDelete(Call<void> call, ChatTopicDeleteArgs args)
{
    m_context.answerAfterWork("chatTopicDelete", SimulatedWork::read, std::move(call),
                    [this, id = std::move(args.sessionId)](Call<void>& c) {
                        Database& db = m_context.database();
                        // The topic and its messages go together.
                        inTransaction(db, [&] {
                            // No row deleted means the id was unknown, reported as badRequest.
                            if (!deleteTopic(db, id))
                                throw CoreError(CoreErrorCode::badRequest, "对话不存在");
                        });
                        c.ok();
                    });
}

void ChatArea::chatTopicRename(Call<void> call, ChatTopicRenameArgs args)
{
    m_context.answerAfterWork("chatTopicRename", SimulatedWork::read, std::move(call),
                    [this, args = std::move(args)](Call<void>& c) {
                        // The limit is checked on the title as given, before trimming, so
                        // surrounding spaces count toward it.
                        requireWithinLimit(args.title, kMaxTopicTitleCodePoints, topicTitleTooLongMessage());
                        const std::string title = trimmed(args.title);
                        // A title of only spaces or line ends trims to empty.
                        if (title.empty())
                            throw CoreError(CoreErrorCode::badRequest, "对话标题不能为空");
                        if (!renameTopic(m_context.database(), args.sessionId, title, m_context.nowMs()))
                            throw CoreError(CoreErrorCode::badRequest, "对话不存在");
                        c.ok();
                    });
}

void ChatArea::chatTopicsList(Call<std::vector<ChatTopic>> call, ChatTopicsListArgs)
{
    m_context.answerAfterWork("chatTopicsList", SimulatedWork::read, std::move(call),
                    [this](Call<std::vector<ChatTopic>>& c) { c.ok(listTopics(m_context.database())); });
}

void ChatArea::ragAsk(Call<void> call, RagAskArgs args)
{
    auto job = std::make_shared<AskJob>();
    // Set only when `ask` runs to its end; any refusal or the cloud switch being off leaves it
    // false, so no thinking starts.
    bool asked = false;
    // Captures the locals by reference; `asked` is read as soon as answerOrFailStream returns.
    const auto ask = [&](Call<void>&) {
        if (args.sessionId.empty())
            return call.error(CoreErrorCode::meetingIdRequired, "缺少会议标识");
        const std::string question = trimmed(args.question);
        // The scope must be exactly "current" or "recent".
        if (question.empty() || (args.scope != "current" && args.scope != "recent"))
            return call.error(CoreErrorCode::badRequest, "请求参数有误");
        // Refused before it is stored or searched for: the failed call ends
        // the answer stream with this message, and the history keeps nothing.
        requireWithinLimit(question, kMaxQuestionCodePoints, questionTooLongMessage());
        Database& db = m_context.database();
        const std::int64_t now = m_context.nowMs();
        job->sink = args.sink;
        job->databasePath = db.path();
        job->sessionId = args.sessionId;
        // A topic id is checked before a meeting id.
        job->sessionKind = topicExists(db, args.sessionId)                  ? SessionKind::topic
                           : findMeeting(db, args.sessionId).has_value() ? SessionKind::meeting
                                                                           : SessionKind::other;
        // Stored first: a session opened again while the answer is on its
        // way shows the question waiting for it.
        appendMessage(db, args.sessionId, kUserRole, question, now);
        // From here the call has succeeded; any later outcome goes through the stream only.
        call.ok();

        // The question is already stored, so fail puts the failure marker after it in the history.
        if (!readSwitch(db, kCloudFeaturesKey))
            return fail(job, wireCode(CoreErrorCode::cloudDisabled), "云端功能已停用，可在「设置 → 云端功能」开启后使用");
        job->injectedFailure = m_context.injectedFaults().take("ragAsk");
        const SearchScope scope = args.scope == "current" ? SearchScope::current : SearchScope::recent;
        job->hits = searchMeetings(db, scope, args.sessionId, question, now);
        // The thinking time starts once the search is done, so a slow search
        // does not cut the keep-alives short.
        job->thinkUntilMs = m_context.nowMs() + (args.thinking ? drawnMs(3000, 6000) : drawnMs(500, 1200));
        // With thinking on, the deadline is 3000–6000 ms after the search, else 500–1200 ms.
        asked = true;
    };
    // A refusal before the question is stored answers with its own code.
    answerOrFailStream(call, ask, [&](CoreErrorCode code, const std::string& message) {
        // A refusal before the job is filled finds databasePath empty, so only the error frame
        // goes out; an error after the question is stored also stores the failure marker.
        fail(job, wireCode(code), message);
    });
    if (!asked)
        return;
    // The first thinking frame goes out at once, before any wait.
    job->sink.add(kThinkingFrame);
    think(job);
}

void ChatArea::think(const std::shared_ptr<AskJob>& job)
{
    const std::int64_t now = m_context.nowMs();
    // Once the deadline has passed, the injected fault, if any, takes the place of the hits and
    // the answer.
    if (now >= job->thinkUntilMs) {
        if (job->injectedFailure)
            return fail(job, *job->injectedFailure, injectedFailureMessage(*job->injectedFailure));
        job->sink.add(hitsFrame(job->hits));
        job->chunks = answerChunks(extractAnswer(job->hits));
        return streamAnswer(job);
    }
    // Sleeps at most 2000 ms, less for the remaining time: with 4500 ms left it waits 2000, 2000
    // and 500.
    const std::int64_t wait = std::min(kThinkingIntervalMs, job->thinkUntilMs - now);
    // `this` is captured raw, so the ChatArea must outlive its scheduled callbacks.
    m_context.scheduler().runAfter(wait, [this, job] {
        // A frame only while still before the deadline, so the last wake goes straight on to the
        // hits frame.
        if (m_context.nowMs() < job->thinkUntilMs)
            job->sink.add(kThinkingFrame);
        think(job);
    });
}

void ChatArea::streamAnswer(const std::shared_ptr<AskJob>& job)
{
    // The application may have stopped listening; the answer is finished
    // and stored all the same.
    for (std::size_t i = 0; i < kChunksPerTick && job->sent < job->chunks.size(); ++i)
        job->sink.add(job->chunks[job->sent++]);
    // Chunks remain: the rest go out on later ticks.
    if (job->sent < job->chunks.size()) {
        m_context.scheduler().runAfter(kChunkIntervalMs, [this, job] { streamAnswer(job); });
        return;
    }
    // The stored text is the chunks joined in the order they were sent.
    std::string answer;
    for (const std::string& chunk : job->chunks)
        answer += chunk;
    // Stored before "[DONE]", so history loaded after the stream ends already holds the answer.
    storeResult(*job, storedAnswer(answer, job->hits));
    job->sink.add(kDoneFrame);
    job->sink.end();
}

void ChatArea::fail(const std::shared_ptr<AskJob>& job, const std::string& code, const std::string& detail)
{
    // The marker carries only the code; the detail goes to the stream alone.
    storeResult(*job, failureMarker(code));
    job->sink.add(errorFrame(code, detail));
    job->sink.end();
}

void ChatArea::storeResult(const AskJob& job, const std::string& content)
{
    // The question was refused before it was stored, so there is no answer to keep.
    if (job.databasePath.empty())
        return;
    const auto store = [&](const Database& db) {
        // The topic was deleted while the answer was pending.
        if (job.sessionKind == SessionKind::topic && !topicExists(db, job.sessionId))
            return;
        if (job.sessionKind == SessionKind::meeting && !findMeeting(db, job.sessionId))
            return;
        appendMessage(db, job.sessionId, kAssistantRole, content, m_context.nowMs());
    };
    try {
        // The question's account is the open one: its connection is reused.
        if (m_context.isOpen() && m_context.database().path() == job.databasePath)
            return store(m_context.database());
        // Another account is open now (or none): the answer still belongs
        // to the account the question was asked in, unless that is gone.
        if (!pathExists(job.databasePath))
            return;
        // Opened only for this one write and closed at the end of the scope.
        const Database own(job.databasePath);
        store(own);
    } catch (const std::exception&) {
        // Nothing to tell: the application has the answer from the stream,
        // or finds the question unanswered and can ask again.
    }
}

} // namespace cfcore
