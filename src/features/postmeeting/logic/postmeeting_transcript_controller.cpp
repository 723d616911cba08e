#include "features/postmeeting/logic/postmeeting_transcript_controller.h"

#include <exception>
#include <stdexcept>
#include <utility>

#include "core/errors/cf_exception.h"
#include "core/logging/cf_log.h"
#include "core/providers/core_providers.h"
#include "core/providers/per_account_providers.h"
#include "native/api_error.h"
#include "native/generated/confera_api_port.h"

namespace cf {

namespace {

const QString kTag = QStringLiteral("postmeeting_transcript");

QString currentErrorText()
{
    return thrownText(std::current_exception());
}

} // namespace

PostMeetingTranscriptController::PostMeetingTranscriptController(std::shared_ptr<const TranscriptPort> port)
    : StateController(PostMeetingTranscriptState{})
    , m_port(std::move(port))
{
}

PostMeetingTranscriptController::~PostMeetingTranscriptController()
{
    *m_alive = false;
}

QCoro::Task<QList<NetworkGap>> PostMeetingTranscriptController::gapsSafe(QString meetingId, QString label)
{
    try {
        co_return co_await m_port->getNetworkGaps(meetingId);
    } catch (const std::logic_error&) {
        throw;
    } catch (const std::exception&) {
        cfWarn(kTag, label + QStringLiteral(" getNetworkGaps 降级空列表: ") + currentErrorText());
    }
    co_return QList<NetworkGap>{};
}

QCoro::Task<QList<KeySegment>> PostMeetingTranscriptController::keySegmentsSafe(QString meetingId, QString label)
{
    try {
        co_return co_await m_port->getKeySegments(meetingId);
    } catch (const std::logic_error&) {
        throw;
    } catch (const std::exception&) {
        cfWarn(kTag, label + QStringLiteral(" getKeySegments 降级空列表: ") + currentErrorText());
    }
    co_return QList<KeySegment>{};
}

QCoro::Task<PostMeetingTranscriptController::Fetched> PostMeetingTranscriptController::fetch(QString meetingId,
                                                                                             QString label)
{
    // All three are under way before the first is awaited.
    QCoro::Task<QList<TranscriptSegment>> segments = m_port->getFinalSegments(meetingId);
    QCoro::Task<QList<NetworkGap>> gaps = gapsSafe(meetingId, label);
    QCoro::Task<QList<KeySegment>> keySegments = keySegmentsSafe(meetingId, label);
    Fetched fetched;
    fetched.gaps = co_await std::move(gaps);
    fetched.keySegments = co_await std::move(keySegments);
    fetched.segments = co_await std::move(segments);
    co_return fetched;
}

void PostMeetingTranscriptController::setFailed(const QString& userMessage)
{
    setState(PostMeetingTranscriptState{false, {}, {}, {}, userMessage});
}

QCoro::Task<void> PostMeetingTranscriptController::load(QString meetingId)
{
    const std::shared_ptr<bool> alive = m_alive;
    const std::uint64_t generation = ++m_fetchGeneration;
    ++m_loadGeneration;
    m_meetingId = meetingId;
    setState(PostMeetingTranscriptState{});

    std::optional<Fetched> fetched;
    std::optional<QString> failure;
    try {
        fetched = co_await fetch(meetingId, QStringLiteral("load"));
    } catch (const ApiError& error) {
        failure = CfException::fromApiError(error).userMessage();
    } catch (const std::logic_error&) {
        throw;
    } catch (const std::exception& error) {
        cfError(kTag, QStringLiteral("load 未预期异常: ") + currentErrorText());
        failure = CfException(CfErrorCode::internalError, QString::fromUtf8(error.what())).userMessage();
    }
    if (!*alive || generation != m_fetchGeneration)
        co_return;
    if (fetched)
        setState(PostMeetingTranscriptState{false, fetched->segments, fetched->gaps, fetched->keySegments, std::nullopt});
    else
        setFailed(*failure);
}

QCoro::Task<void> PostMeetingTranscriptController::refreshSilent(QString meetingId)
{
    if (m_meetingId != meetingId)
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    const std::uint64_t generation = ++m_fetchGeneration;

    std::optional<Fetched> fetched;
    std::optional<QString> failure;
    try {
        fetched = co_await fetch(meetingId, QStringLiteral("refreshSilent"));
    } catch (const ApiError& error) {
        failure = CfException::fromApiError(error).userMessage();
    } catch (const std::logic_error&) {
        throw;
    } catch (const std::exception& error) {
        cfWarn(kTag, QStringLiteral("refreshSilent 未预期异常: ") + currentErrorText());
        failure = CfException(CfErrorCode::internalError, QString::fromUtf8(error.what())).userMessage();
    }
    if (!*alive || generation != m_fetchGeneration)
        co_return;
    if (fetched)
        setState(PostMeetingTranscriptState{false, fetched->segments, fetched->gaps, fetched->keySegments, std::nullopt});
    else if (state().segments.isEmpty())
        setFailed(*failure);
}

std::optional<KeySegment> PostMeetingTranscriptController::keySegmentFromSegment(const QString& meetingId,
                                                                                const QString& segmentId) const
{
    for (const TranscriptSegment& segment : state().segments) {
        if (segment.segmentId == segmentId)
            return KeySegment{meetingId, segment.segmentId, segment.startMs, segment.speakerId, segment.text};
    }
    return std::nullopt;
}

QCoro::Task<std::optional<bool>> PostMeetingTranscriptController::toggleKey(QString meetingId, QString segmentId)
{
    if (m_meetingId != meetingId) {
        cfWarn(kTag, QStringLiteral("toggleKey 忽略：会议已切换"));
        co_return std::nullopt;
    }
    const std::shared_ptr<bool> alive = m_alive;
    const std::uint64_t loadGeneration = m_loadGeneration;
    const QList<KeySegment> snapshot = state().keySegments;
    QList<KeySegment> ownEntries;
    for (const KeySegment& key : snapshot) {
        if (key.segmentId == segmentId)
            ownEntries.append(key);
    }
    const bool keyed = ownEntries.isEmpty();

    QList<KeySegment> next;
    if (keyed) {
        next = snapshot;
        next.append(keySegmentFromSegment(meetingId, segmentId).value_or(KeySegment{meetingId, segmentId, 0, -1, {}}));
    } else {
        for (const KeySegment& key : snapshot) {
            if (key.segmentId != segmentId)
                next.append(key);
        }
    }
    setState(state().withKeySegments(std::move(next)));

    try {
        co_await m_port->setSegmentKeyed(meetingId, segmentId, keyed);
        co_return keyed;
    } catch (const std::logic_error&) {
        throw;
    } catch (const std::exception&) {
        const QString text = currentErrorText();
        if (!*alive)
            co_return std::nullopt;
        cfWarn(kTag, QStringLiteral("toggleKey 落库失败已回滚: ") + text);
        // After a load or a clear the list on show is not the one this
        // toggle changed.
        if (loadGeneration != m_loadGeneration)
            co_return std::nullopt;
    }
    QList<KeySegment> rolledBack;
    for (const KeySegment& key : state().keySegments) {
        if (key.segmentId != segmentId)
            rolledBack.append(key);
    }
    rolledBack.append(ownEntries);
    setState(state().withKeySegments(std::move(rolledBack)));
    co_return std::nullopt;
}

PostMeetingTranscriptState PostMeetingTranscriptController::clear()
{
    ++m_fetchGeneration;
    ++m_loadGeneration;
    m_meetingId.reset();
    setState(PostMeetingTranscriptState{});
    return state();
}

const ControllerProvider<PostMeetingTranscriptController> postMeetingTranscriptControllerProvider(
    "postMeetingTranscriptControllerProvider", [](Ref ref) {
        return std::make_shared<PostMeetingTranscriptController>(ref.read(apiPortProvider));
    });

namespace {

const PerAccountRegistration postMeetingTranscriptReset(PerAccountRank::postMeetingTranscriptController,
                                                        postMeetingTranscriptControllerProvider);

} // namespace

} // namespace cf
