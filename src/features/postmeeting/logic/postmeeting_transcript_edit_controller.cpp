#include "features/postmeeting/logic/postmeeting_transcript_edit_controller.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "core/errors/cf_exception.h"
#include "core/providers/core_providers.h"
#include "core/providers/per_account_providers.h"
#include "features/postmeeting/logic/postmeeting_transcript_controller.h"
#include "native/api_error.h"
#include "native/generated/confera_api_port.h"

namespace cf {

TranscriptEditController::TranscriptEditController(std::shared_ptr<const TranscriptPort> port,
                                                   TranscriptHolder transcript)
    : StateController(TranscriptEditState{})
    , m_port(std::move(port))
    , m_transcript(std::move(transcript))
{
}

TranscriptEditController::~TranscriptEditController()
{
    *m_alive = false;
}

QCoro::Task<void> TranscriptEditController::refresh(QString meetingId)
{
    if (const std::shared_ptr<PostMeetingTranscriptController> transcript = m_transcript())
        co_await transcript->refreshSilent(meetingId);
}

void TranscriptEditController::push(const QString& meetingId, TranscriptEditRecord record)
{
    QList<TranscriptEditRecord> records = state().records;
    if (m_meetingId != meetingId) {
        records.clear();
        m_sequences.clear();
        m_meetingId = meetingId;
    }
    if (records.size() >= kTranscriptUndoDepth) {
        records.removeFirst();
        m_sequences.erase(m_sequences.begin());
    }
    records.append(std::move(record));
    m_sequences.push_back(m_nextSequence++);
    setState(TranscriptEditState{std::move(records)});
}

void TranscriptEditController::putBack(TranscriptEditRecord record, std::uint64_t sequence)
{
    // Among the records by their order of making: changes made while the
    // undo ran stay newer than it.
    const auto at = std::upper_bound(m_sequences.begin(), m_sequences.end(), sequence);
    const auto index = static_cast<qsizetype>(std::distance(m_sequences.begin(), at));
    QList<TranscriptEditRecord> records = state().records;
    records.insert(index, std::move(record));
    m_sequences.insert(at, sequence);
    if (records.size() > kTranscriptUndoDepth) {
        records.removeFirst();
        m_sequences.erase(m_sequences.begin());
    }
    setState(TranscriptEditState{std::move(records)});
}

QCoro::Task<std::uint32_t> TranscriptEditController::updateSegment(QString meetingId, QString segmentId,
                                                                   QString newText, QString oldText)
{
    const std::shared_ptr<bool> alive = m_alive;
    const std::uint64_t generation = m_generation;
    const std::uint32_t rows = co_await m_port->transcriptUpdateSegment(meetingId, segmentId, newText);
    if (!*alive || rows == 0)
        co_return rows;
    if (generation == m_generation)
        push(meetingId, TranscriptEditRecord{{SegmentTextOriginal{segmentId, oldText}}, transcriptEditLabel()});
    co_await refresh(meetingId);
    co_return rows;
}

QCoro::Task<ReplaceAllResult> TranscriptEditController::replaceAll(QString meetingId, QString find,
                                                                   QString replacement)
{
    const std::shared_ptr<bool> alive = m_alive;
    const std::uint64_t generation = m_generation;
    ReplaceAllResult result = co_await m_port->transcriptReplaceAll(meetingId, find, replacement);
    if (!*alive || result.replacedCount == 0)
        co_return result;
    if (generation == m_generation) {
        push(meetingId, TranscriptEditRecord{result.previousTexts,
                                             transcriptReplaceLabel(find, replacement, result.replacedCount)});
    }
    co_await refresh(meetingId);
    co_return result;
}

QCoro::Task<std::optional<QString>> TranscriptEditController::undo(QString meetingId)
{
    if (state().records.isEmpty() || m_meetingId != meetingId)
        co_return std::nullopt;
    const std::shared_ptr<bool> alive = m_alive;
    const std::uint64_t generation = m_generation;
    QList<TranscriptEditRecord> records = state().records;
    TranscriptEditRecord record = records.takeLast();
    const std::uint64_t sequence = m_sequences.back();
    m_sequences.pop_back();
    // Published before the core call, so a second undo meanwhile takes the
    // next older record.
    setState(TranscriptEditState{std::move(records)});

    try {
        co_await m_port->transcriptRestoreSegments(meetingId, record.originals);
    } catch (...) {
        if (*alive && generation == m_generation)
            putBack(record, sequence);
        throw;
    }
    if (!*alive)
        co_return record.label;
    co_await refresh(meetingId);
    co_return record.label;
}

TranscriptEditState TranscriptEditController::clear()
{
    ++m_generation;
    m_meetingId.reset();
    m_sequences.clear();
    setState(TranscriptEditState{});
    return state();
}

QString transcriptUndoFailedMessage(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const ApiError& error) {
        return QStringLiteral("撤销失败：") + CfException::fromApiError(error).userMessage()
            + QStringLiteral("，可再次撤销");
    } catch (...) {
    }
    return QStringLiteral("撤销失败，可再次撤销");
}

const ControllerProvider<TranscriptEditController> transcriptEditControllerProvider(
    "transcriptEditControllerProvider", [](Ref ref) {
        return std::make_shared<TranscriptEditController>(
            ref.read(apiPortProvider), [ref]() -> std::shared_ptr<PostMeetingTranscriptController> {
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
