/*
 * Holds the final transcript of one meeting (segments, network gaps, starred segments) for the
 * post-meeting page. load and refreshSilent both go through show, which runs fetch and applies its
 * result only when no newer fetch has started, using m_fetchGeneration. toggleKey changes the
 * starred list on screen first and writes to the core afterwards, rolling back on failure unless a
 * load or clear has replaced the list in the meantime, using m_loadGeneration. showStoredTexts
 * patches texts already confirmed by the core, and clear() moves both counters forward so every
 * pending answer becomes a no-op.
 */
#include "features/postmeeting/logic/postmeeting_transcript_controller.h"

#include <utility>

#include "core/errors/guard_service_call.h"
#include "core/logging/cf_log.h"
#include "core/providers/per_account_providers.h"
#include "core/services/meeting_service.h"
#include "features/postmeeting/logic/postmeeting_transcript_service.h"

namespace cf {

namespace {

const QString kTag = QStringLiteral("postmeeting_transcript");

} // namespace

PostMeetingTranscriptController::PostMeetingTranscriptController(
    std::shared_ptr<const PostMeetingTranscriptService> transcript, std::shared_ptr<const MeetingService> meetings)
    : StateController(PostMeetingTranscriptState{})
    , m_transcript(std::move(transcript))
    , m_meetings(std::move(meetings))
{
}

PostMeetingTranscriptController::~PostMeetingTranscriptController() = default;

// A failed gap read logs a warning with the caller's label and yields an empty list, so gaps alone
// never fail a fetch.
QCoro::Task<QList<NetworkGap>> PostMeetingTranscriptController::gapsSafe(QString meetingId, QString label)
{
    const Result<QList<NetworkGap>> gaps = co_await m_transcript->networkGaps(meetingId);
    if (const Fail* failure = gaps.failure()) {
        cfWarn(kTag, label + QStringLiteral(" getNetworkGaps 降级空列表: ") + thrownTextOf(*failure));
        co_return QList<NetworkGap>{};
    }
    co_return gaps.success()->value();
}

QCoro::Task<QList<KeySegment>> PostMeetingTranscriptController::keySegmentsSafe(QString meetingId, QString label)
{
    const Result<QList<KeySegment>> keys = co_await m_transcript->keySegments(meetingId);
    if (const Fail* failure = keys.failure()) {
        cfWarn(kTag, label + QStringLiteral(" getKeySegments 降级空列表: ") + thrownTextOf(*failure));
        co_return QList<KeySegment>{};
    }
    co_return keys.success()->value();
}

QCoro::Task<Result<PostMeetingTranscriptController::Fetched>> PostMeetingTranscriptController::fetch(QString meetingId,
                                                                                                     QString label)
{
    // All three are under way before the first is awaited.
    QCoro::Task<Result<QList<TranscriptSegment>>> segments = m_meetings->getFinalSegments(meetingId);
    QCoro::Task<QList<NetworkGap>> gaps = gapsSafe(meetingId, label);
    QCoro::Task<QList<KeySegment>> keySegments = keySegmentsSafe(meetingId, label);
    Fetched fetched;
    // Gaps and key segments are awaited first, so a segment failure is reported only after all
    // three requests have finished, and the two lists already fetched are then dropped.
    fetched.gaps = co_await std::move(gaps);
    fetched.keySegments = co_await std::move(keySegments);
    const Result<QList<TranscriptSegment>> answered = co_await std::move(segments);
    if (const Fail* failure = answered.failure())
        co_return *failure;
    fetched.segments = answered.success()->value();
    co_return Success<Fetched>(std::move(fetched));
}

// Clears all three lists and keeps only the user-facing message, so the page shows the error
// instead of stale data.
void PostMeetingTranscriptController::setFailed(const QString& userMessage)
{
    setState(PostMeetingTranscriptState{false, {}, {}, {}, userMessage});
}

// Both counters move forward: any earlier fetch stops applying, and a pending toggleKey rollback
// is dropped because the shown lists are about to be replaced. The state resets to its default
// before the fetch starts.
QCoro::Task<void> PostMeetingTranscriptController::load(QString meetingId)
{
    const std::uint64_t generation = ++m_fetchGeneration;
    ++m_loadGeneration;
    m_meetingId = meetingId;
    setState(PostMeetingTranscriptState{});
    // Named before the co_await: see src/platform/async/README.md.
    QCoro::Task<void> showing = show(std::move(meetingId), generation, false);
    co_await showing;
}

// Only the fetch counter moves, so a star toggled before this refresh can still roll back: the
// list it changed has not been replaced by a load.
QCoro::Task<void> PostMeetingTranscriptController::refreshSilent(QString meetingId)
{
    if (m_meetingId != meetingId)
        co_return;
    const std::uint64_t generation = ++m_fetchGeneration;
    // Named before the co_await: see src/platform/async/README.md.
    QCoro::Task<void> showing = show(std::move(meetingId), generation, true);
    co_await showing;
}

QCoro::Task<void> PostMeetingTranscriptController::show(QString meetingId, std::uint64_t generation, bool silent)
{
    // The controller can be destroyed while the fetch is awaited; the QPointer lets the check
    // below see that before any member is touched.
    const QPointer<PostMeetingTranscriptController> self(this);
    const QString label = silent ? QStringLiteral("refreshSilent") : QStringLiteral("load");
    // Named before the co_await: see src/platform/async/README.md.
    QCoro::Task<Result<Fetched>> fetching = fetch(meetingId, label);
    const Result<Fetched> fetched = co_await fetching;
    // A newer load, refresh or clear discards this result. For example, load at generation 1
    // followed by refreshSilent at generation 2: when the first answer arrives, 1 != 2, so it is
    // dropped.
    if (!self || generation != m_fetchGeneration)
        co_return;
    if (const Success<Fetched>* done = fetched.success()) {
        setState(PostMeetingTranscriptState{false, done->value().segments, done->value().gaps,
                                            done->value().keySegments, std::nullopt});
        co_return;
    }
    const Fail& failure = *fetched.failure();
    // Only unexpected failures are logged, as a warning for a silent refresh and as an error for a
    // load; expected ones just show their user message.
    if (failure.isUnexpected()) {
        const QString line = label + QStringLiteral(" 未预期异常: ") + thrownTextOf(failure);
        if (silent)
            cfWarn(kTag, line);
        else
            cfError(kTag, line);
    }
    // A silent refresh keeps what is shown.
    if (!silent || state().segments.isEmpty())
        setFailed(failure.error().userMessage());
}

// Builds the star entry from the first loaded segment with that id; none while the segments are
// not loaded or the id is absent.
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
    const QPointer<PostMeetingTranscriptController> self(this);
    // Recorded before the write so the rollback can tell whether a load or clear replaced the list
    // while the core call ran.
    const std::uint64_t loadGeneration = m_loadGeneration;
    const QList<KeySegment> snapshot = state().keySegments;
    QList<KeySegment> ownEntries;
    for (const KeySegment& key : snapshot) {
        if (key.segmentId == segmentId)
            ownEntries.append(key);
    }
    // No entry for the segment means this toggle stars it; otherwise every entry with that id is
    // removed, duplicates included.
    const bool keyed = ownEntries.isEmpty();

    QList<KeySegment> next;
    if (keyed) {
        next = snapshot;
        // When the segment is not among the loaded ones, a placeholder is added with start 0,
        // speaker -1 and empty text.
        next.append(keySegmentFromSegment(meetingId, segmentId).value_or(KeySegment{meetingId, segmentId, 0, -1, {}}));
    } else {
        for (const KeySegment& key : snapshot) {
            if (key.segmentId != segmentId)
                next.append(key);
        }
    }
    setState(state().withKeySegments(std::move(next)));

    const Result<void> stored = co_await m_transcript->setSegmentKeyed(meetingId, segmentId, keyed);
    const Fail* failure = stored.failure();
    // Success returns the new flag without touching state, so it holds even if the controller is
    // gone by then.
    if (!failure)
        co_return keyed;
    if (!self)
        co_return std::nullopt;
    cfWarn(kTag, QStringLiteral("toggleKey 落库失败已回滚: ") + thrownTextOf(*failure));
    // After a load or a clear the list on show is not the one this toggle
    // changed.
    if (loadGeneration != m_loadGeneration)
        co_return std::nullopt;
    // Drops whatever entries the segment has now and appends its original entries at the end of
    // the list, so a restored star can move position.
    QList<KeySegment> rolledBack;
    for (const KeySegment& key : state().keySegments) {
        if (key.segmentId != segmentId)
            rolledBack.append(key);
    }
    rolledBack.append(ownEntries);
    setState(state().withKeySegments(std::move(rolledBack)));
    co_return std::nullopt;
}

void PostMeetingTranscriptController::showStoredTexts(const QString& meetingId,
                                                     const QHash<QString, QString>& textsBySegmentId)
{
    // Texts for another meeting, or an empty map, change nothing.
    if (m_meetingId != meetingId || textsBySegmentId.isEmpty())
        return;
    QList<TranscriptSegment> segments = state().segments;
    for (TranscriptSegment& segment : segments) {
        // Only segments whose id is in the map change; the star list below is patched the same
        // way, so both drawers show the same text.
        if (const auto text = textsBySegmentId.constFind(segment.segmentId); text != textsBySegmentId.constEnd())
            segment.text = *text;
    }
    QList<KeySegment> keySegments = state().keySegments;
    for (KeySegment& key : keySegments) {
        if (const auto text = textsBySegmentId.constFind(key.segmentId); text != textsBySegmentId.constEnd())
            key.text = *text;
    }
    setState(state().withSegments(std::move(segments)).withKeySegments(std::move(keySegments)));
}

PostMeetingTranscriptState PostMeetingTranscriptController::clear()
{
    // Bumping both counters makes any fetch still in flight, and any toggle rollback still
    // pending, leave the state alone.
    ++m_fetchGeneration;
    ++m_loadGeneration;
    m_meetingId.reset();
    setState(PostMeetingTranscriptState{});
    return state();
}

// Each instance is built from the transcript service and the meeting service read through the same
// Ref.
const ControllerProvider<PostMeetingTranscriptController> postMeetingTranscriptControllerProvider(
    "postMeetingTranscriptControllerProvider", [](Ref ref) {
        return std::make_shared<PostMeetingTranscriptController>(ref.read(postMeetingTranscriptServiceProvider),
                                                                 ref.read(meetingServiceProvider));
    });

namespace {

// Registers this provider with the per-account registry under its own rank.
const PerAccountRegistration postMeetingTranscriptReset(PerAccountRank::postMeetingTranscriptController,
                                                        postMeetingTranscriptControllerProvider);

} // namespace

} // namespace cf
