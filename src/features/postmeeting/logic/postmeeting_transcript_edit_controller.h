#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QHash>
#include <QPointer>
#include <QString>

// moc cannot parse the concepts of the coroutine headers.
#ifndef Q_MOC_RUN
#include <qcoro/qcorotask.h>

#include "core/errors/result.h"
#include "features/postmeeting/logic/postmeeting_transcript_state.h"
#include "platform/state/providers.h"
#endif
#include "platform/state/state_controller.h"

namespace cf {

class PostMeetingTranscriptController;
class PostMeetingTranscriptService;

// Changes of the stored transcript (one segment, or a replace-all) with an
// undo stack of the newest kTranscriptUndoDepth changes; each change and
// undo refreshes the shared transcript. Core failures reach the caller as
// the call's Fail.
//
// The stack holds one meeting's changes. A change that completes after
// clear() is not pushed, an undo naming another meeting than the stack's
// does nothing, and a failed undo puts its record back, so the stack never
// sends one meeting's segment ids with another meeting's id and the
// originals stay restorable.
class TranscriptEditController final : public StateController<TranscriptEditState> {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TranscriptEditController)

public:
    using TranscriptHolder = std::function<std::shared_ptr<PostMeetingTranscriptController>()>;

    TranscriptEditController(std::shared_ptr<const PostMeetingTranscriptService> service, TranscriptHolder transcript);
    ~TranscriptEditController() override;

    // Rows changed (0 when the meeting has no such segment).
    QCoro::Task<Result<std::uint32_t>> updateSegment(QString meetingId, QString segmentId, QString newText,
                                                     QString oldText);
    QCoro::Task<Result<ReplaceAllResult>> replaceAll(QString meetingId, QString find, QString replacement);
    // The label of the undone change; none when there is nothing to undo.
    // After a failure the change is still on the stack.
    QCoro::Task<Result<std::optional<QString>>> undo(QString meetingId);
    TranscriptEditState clear();

private:
    void push(const QString& meetingId, TranscriptEditRecord record);
    void putBack(TranscriptEditRecord record, std::uint64_t sequence);
    // Shows the texts the core now holds, then reloads the transcript.
    QCoro::Task<void> refresh(QString meetingId, QHash<QString, QString> storedTexts);

    std::shared_ptr<const PostMeetingTranscriptService> m_service;
    TranscriptHolder m_transcript;
    // The meeting whose changes the stack holds.
    std::optional<QString> m_meetingId;
    // Beside the records, their order of making, for putting one back.
    std::vector<std::uint64_t> m_sequences;
    std::uint64_t m_nextSequence = 0;
    // Moves on with every clear.
    std::uint64_t m_generation = 0;
};

// The snack-bar text of a failed undo: the change is still on the stack.
QString transcriptUndoFailedMessage(const Fail& failure);

// Per account.
extern const ControllerProvider<TranscriptEditController> transcriptEditControllerProvider;

} // namespace cf
