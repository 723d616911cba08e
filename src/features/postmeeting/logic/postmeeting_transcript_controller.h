#pragma once

#include <cstdint>
#include <memory>
#include <optional>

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

class MeetingService;
class PostMeetingTranscriptService;

// The final transcript of the meeting open on the post-meeting page, shared
// by its two drawers: segments, network gaps and starred segments, and the
// stars set and cleared at once with a rollback when the core refuses.
//
// The holder belongs to one meeting at a time, the one of its last load;
// clear() leaves it without one. A refresh or a star naming another
// meeting is ignored, and only the newest fetch applies its result, so a
// late answer for one meeting never lands on another meeting's page.
class PostMeetingTranscriptController final : public StateController<PostMeetingTranscriptState> {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PostMeetingTranscriptController)

public:
    PostMeetingTranscriptController(std::shared_ptr<const PostMeetingTranscriptService> transcript,
                                    std::shared_ptr<const MeetingService> meetings);
    ~PostMeetingTranscriptController() override;

    // Shows the loading state at once, then the transcript or the error.
    QCoro::Task<void> load(QString meetingId);
    // The same fetch behind what is shown; what is shown stays on failure.
    QCoro::Task<void> refreshSilent(QString meetingId);
    // The new starred flag; none after a failure, once the star is back as
    // it was.
    QCoro::Task<std::optional<bool>> toggleKey(QString meetingId, QString segmentId);
    PostMeetingTranscriptState clear();
    // The texts the core now holds for these segments (by id) after a change
    // it confirmed, shown at once: a refresh that fails afterwards must not
    // leave the old texts on screen as if the change had not been stored.
    void showStoredTexts(const QString& meetingId, const QHash<QString, QString>& textsBySegmentId);

    // The meeting of the last load; none after clear().
    const std::optional<QString>& meetingId() const { return m_meetingId; }

private:
    struct Fetched {
        QList<TranscriptSegment> segments;
        QList<NetworkGap> gaps;
        QList<KeySegment> keySegments;
    };

    // The segments' failure, or the three lists.
    QCoro::Task<Result<Fetched>> fetch(QString meetingId, QString label);
    // Shows what the fetch numbered `generation` found, unless a newer one
    // began meanwhile; a `silent` one shows its failure only while nothing
    // is shown.
    QCoro::Task<void> show(QString meetingId, std::uint64_t generation, bool silent);
    QCoro::Task<QList<NetworkGap>> gapsSafe(QString meetingId, QString label);
    QCoro::Task<QList<KeySegment>> keySegmentsSafe(QString meetingId, QString label);
    std::optional<KeySegment> keySegmentFromSegment(const QString& meetingId, const QString& segmentId) const;
    void setFailed(const QString& userMessage);

    std::shared_ptr<const PostMeetingTranscriptService> m_transcript;
    std::shared_ptr<const MeetingService> m_meetings;
    std::optional<QString> m_meetingId;
    // Every fetch takes the next number; only the newest one applies.
    std::uint64_t m_fetchGeneration = 0;
    // Moves on with every load and clear: the shown data were replaced.
    std::uint64_t m_loadGeneration = 0;
};

// Per account.
extern const ControllerProvider<PostMeetingTranscriptController> postMeetingTranscriptControllerProvider;

} // namespace cf
