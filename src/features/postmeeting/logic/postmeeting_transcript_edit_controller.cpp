/*
 * Edits one meeting's stored transcript through the transcript service and keeps an undo stack of
 * the changes. m_sequences runs beside the records with increasing numbers, so a record taken by a
 * failed undo can return to its place among changes made meanwhile. Each change or undo the core
 * accepts writes the confirmed texts into the shared transcript controller, then refreshes it
 * silently, and the holder function yields null once the account is no longer current.
 * m_generation moves with clear(), so changes finishing afterwards push nothing and failed undos
 * put nothing back.
 */
#include "features/postmeeting/logic/postmeeting_transcript_edit_controller.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "core/providers/per_account_providers.h"
#include "features/postmeeting/logic/postmeeting_transcript_controller.h"
#include "features/postmeeting/logic/postmeeting_transcript_service.h"

namespace cf {

TranscriptEditController::TranscriptEditController(std::shared_ptr<const PostMeetingTranscriptService> service,
                                                   TranscriptHolder transcript)
    : StateController(TranscriptEditState{})
    , m_service(std::move(service))
    , m_transcript(std::move(transcript))
{
}

TranscriptEditController::~TranscriptEditController() = default;

QCoro::Task<void> TranscriptEditController::refresh(QString meetingId, QHash<QString, QString> storedTexts)
{
    // A null holder, meaning the account has changed, skips both the text patch and the refresh.
    if (const std::shared_ptr<PostMeetingTranscriptController> transcript = m_transcript()) {
        // What the core confirmed shows even when the refresh then fails.
        transcript->showStoredTexts(meetingId, storedTexts);
        co_await transcript->refreshSilent(meetingId);
    }
}

void TranscriptEditController::push(const QString& meetingId, TranscriptEditRecord record)
{
    QList<TranscriptEditRecord> records = state().records;
    // A change on another meeting discards the whole stack, so records of two meetings never mix.
    if (m_meetingId != meetingId) {
        records.clear();
        m_sequences.clear();
        m_meetingId = meetingId;
    }
    // At full depth the oldest record and its sequence go together, keeping the two lists the same
    // length.
    if (records.size() >= kTranscriptUndoDepth) {
        records.removeFirst();
        m_sequences.erase(m_sequences.begin());
    }
    records.append(std::move(record));
    m_sequences.push_back(m_nextSequence++);
    setState(TranscriptEditState{std::move(records)});
}

// Example: sequences [3,5] after undoing 7, then a new change pushes 8, giving [3,5,8].
// upper_bound(7) is index 2, so the record returns as [3,5,7,8], still below the newer change.
void TranscriptEditController::putBack(TranscriptEditRecord record, std::uint64_t sequence)
{
    // Among the records by their order of making: changes made while the
    // undo ran stay newer than it.
    const auto at = std::upper_bound(m_sequences.begin(), m_sequences.end(), sequence);
    const auto index = static_cast<qsizetype>(std::distance(m_sequences.begin(), at));
    QList<TranscriptEditRecord> records = state().records;
    records.insert(index, std::move(record));
    m_sequences.insert(at, sequence);
    // A put-back record can push the stack past its depth; the oldest record is then dropped.
    if (records.size() > kTranscriptUndoDepth) {
        records.removeFirst();
        m_sequences.erase(m_sequences.begin());
    }
    setState(TranscriptEditState{std::move(records)});
}

QCoro::Task<Result<std::uint32_t>> TranscriptEditController::updateSegment(QString meetingId, QString segmentId,
                                                                           QString newText, QString oldText)
{
    const QPointer<TranscriptEditController> self(this);
    const std::uint64_t generation = m_generation;
    Result<std::uint32_t> rows = co_await m_service->updateSegment(meetingId, segmentId, newText);
    const Success<std::uint32_t>* changed = rows.success();
    // A failure, or zero rows changed, returns the core's answer as it is, with no record and no
    // refresh.
    if (!self || !changed || changed->value() == 0)
        co_return rows;
    if (generation == m_generation)
        push(meetingId, TranscriptEditRecord{{SegmentTextOriginal{segmentId, oldText}}, transcriptEditLabel()});
    QHash<QString, QString> storedTexts;
    storedTexts.insert(segmentId, newText);
    co_await refresh(meetingId, std::move(storedTexts));
    co_return rows;
}

QCoro::Task<Result<ReplaceAllResult>> TranscriptEditController::replaceAll(QString meetingId, QString find,
                                                                           QString replacement)
{
    const QPointer<TranscriptEditController> self(this);
    const std::uint64_t generation = m_generation;
    Result<ReplaceAllResult> result = co_await m_service->replaceAll(meetingId, find, replacement);
    const Success<ReplaceAllResult>* done = result.success();
    if (!self || !done || done->value().replacedCount == 0)
        co_return result;
    if (generation == m_generation) {
        push(meetingId, TranscriptEditRecord{done->value().previousTexts,
                                             transcriptReplaceLabel(find, replacement, done->value().replacedCount)});
    }
    // The core replaces as QString does: exact units, left to right, matches
    // never overlapping.
    QHash<QString, QString> storedTexts;
    for (const SegmentTextOriginal& previous : done->value().previousTexts)
        storedTexts.insert(previous.segmentId, QString(previous.previousText).replace(find, replacement));
    co_await refresh(meetingId, std::move(storedTexts));
    co_return result;
}

QCoro::Task<Result<std::optional<QString>>> TranscriptEditController::undo(QString meetingId)
{
    using Answer = Result<std::optional<QString>>;
    // An empty stack, or a stack that belongs to another meeting, answers success with no label
    // and makes no core call.
    if (state().records.isEmpty() || m_meetingId != meetingId)
        co_return Answer(Success<std::optional<QString>>(std::nullopt));
    const QPointer<TranscriptEditController> self(this);
    const std::uint64_t generation = m_generation;
    QList<TranscriptEditRecord> records = state().records;
    TranscriptEditRecord record = records.takeLast();
    const std::uint64_t sequence = m_sequences.back();
    m_sequences.pop_back();
    // Published before the core call, so a second undo meanwhile takes the
    // next older record.
    setState(TranscriptEditState{std::move(records)});

    const Result<std::uint32_t> restored = co_await m_service->restoreSegments(meetingId, record.originals);
    if (const Fail* failure = restored.failure()) {
        // The record goes back under its old sequence only if no clear happened during the call.
        if (self && generation == m_generation)
            putBack(record, sequence);
        co_return Answer(*failure);
    }
    if (self) {
        QHash<QString, QString> storedTexts;
        for (const SegmentTextOriginal& original : record.originals)
            storedTexts.insert(original.segmentId, original.previousText);
        co_await refresh(meetingId, std::move(storedTexts));
    }
    // The label is returned even when the controller was destroyed and the refresh was skipped.
    co_return Answer(Success<std::optional<QString>>(record.label));
}

TranscriptEditState TranscriptEditController::clear()
{
    // m_nextSequence is left as it is, so sequence numbers keep increasing across clears.
    ++m_generation;
    m_meetingId.reset();
    m_sequences.clear();
    setState(TranscriptEditState{});
    return state();
}

QString transcriptUndoFailedMessage(const Fail& failure)
{
    // Unexpected failures get a fixed text; other failures include the error's user message.
    if (failure.isUnexpected())
        return QStringLiteral("撤销失败，可再次撤销");
    return QStringLiteral("撤销失败：") + failure.error().userMessage() + QStringLiteral("，可再次撤销");
}

const ControllerProvider<TranscriptEditController> transcriptEditControllerProvider(
    "transcriptEditControllerProvider", [](Ref ref) {
        // The holder captures the Ref so it reaches the transcript controller when called, and
        // returns null once that Ref is no longer current.
        return std::make_shared<TranscriptEditController>(
            ref.read(postMeetingTranscriptServiceProvider), [ref]() -> std::shared_ptr<PostMeetingTranscriptController> {
                // An account's holder, not the next account's.
                if (!ref.isCurrent())
                    return nullptr;
                return ref.controller(postMeetingTranscriptControllerProvider);
            });
    });

namespace {

const PerAccountRegistration transcriptEditReset(PerAccountRank::transcriptEditController,
                                                 transcriptEditControllerProvider);

} // namespace

} // namespace cf
