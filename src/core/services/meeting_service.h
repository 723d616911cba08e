#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include "core/errors/result.h"
#include "native/generated/core_types.h"
#include "native/generated/meetings_port.h"
#include "native/generated/notes_port.h"
#include "native/generated/transcript_port.h"
#include "platform/state/providers.h"

namespace cf {

class ConferaApiPort;

// The meeting operations as calls that never throw: each answers a Result,
// logs its failure under "meeting" and, for a call that changes a meeting,
// an information line after it succeeded. Holds nothing but the ports.
class MeetingService final {
public:
    explicit MeetingService(const std::shared_ptr<const ConferaApiPort>& port);
    MeetingService(std::shared_ptr<const MeetingsPort> meetings, std::shared_ptr<const TranscriptPort> transcript,
                   std::shared_ptr<const NotesPort> notes);

    QCoro::Task<Result<QList<Meeting>>> listMeetings() const;
    QCoro::Task<Result<QList<ActionItemRow>>> listOpenActionItems() const;
    // A fresh id for a meeting about to start.
    QCoro::Task<Result<QString>> generateMeetingId() const;
    // The id the core answers is the one to make current.
    QCoro::Task<Result<QString>> start(QString meetingId, std::optional<QString> title = std::nullopt,
                                       std::optional<QString> agenda = std::nullopt,
                                       std::optional<QList<Participant>> participants = std::nullopt,
                                       std::optional<QString> phraseId = std::nullopt,
                                       std::optional<QList<Hotword>> hotwords = std::nullopt) const;
    QCoro::Task<Result<void>> pause(QString meetingId) const;
    QCoro::Task<Result<void>> resume(QString meetingId) const;
    // Ends without generating a note.
    QCoro::Task<Result<void>> endFast(QString meetingId) const;
    QCoro::Task<Result<void>> markAborted(QString meetingId) const;
    QCoro::Task<Result<void>> cleanupOtherOrphans(QString keepMeetingId) const;
    // Success with false: the core did not apply the change.
    QCoro::Task<Result<bool>> setMicMuted(bool muted) const;
    QCoro::Task<Result<void>> reconnectNow(QString meetingId) const;
    // Whether the core's recording engine runs right now.
    QCoro::Task<Result<bool>> isDriverAlive() const;
    // How far the meeting's clock has run, in ms of meeting time.
    QCoro::Task<Result<std::int64_t>> position(QString meetingId) const;
    // Stores a planned meeting: a new one without `draftId`, else that
    // draft; answers the draft's meeting id.
    QCoro::Task<Result<QString>> saveDraft(std::optional<QString> draftId, QString title,
                                           std::optional<QString> agenda,
                                           std::optional<QList<Participant>> participants,
                                           QList<PreMeetingMaterialInput> materials) const;
    QCoro::Task<Result<QList<TranscriptSegment>>> getFinalSegments(QString meetingId) const;
    // The lines the user marked as key.
    QCoro::Task<Result<QList<KeySegment>>> getKeySegments(QString meetingId) const;
    // With its recording, transcript and note.
    QCoro::Task<Result<void>> deleteMeeting(QString meetingId) const;
    QCoro::Task<Result<void>> rename(QString meetingId, QString title) const;

private:
    std::shared_ptr<const MeetingsPort> m_meetings;
    std::shared_ptr<const TranscriptPort> m_transcript;
    std::shared_ptr<const NotesPort> m_notes;
};

extern const Provider<std::shared_ptr<const MeetingService>> meetingServiceProvider;

} // namespace cf
