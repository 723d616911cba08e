#pragma once

#include <cstdint>
#include <memory>

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include "core/errors/result.h"
#include "native/generated/core_types.h"
#include "native/generated/transcript_port.h"
#include "platform/state/providers.h"

namespace cf {

// The finished transcript's calls of the post-meeting page beyond its
// segments (MeetingService::getFinalSegments): the network gaps, the
// starred segments and the edits with their undo. Never throws for a
// failure of the core; each failure is logged under "transcript".
class PostMeetingTranscriptService final {
public:
    explicit PostMeetingTranscriptService(std::shared_ptr<const TranscriptPort> port);

    QCoro::Task<Result<QList<NetworkGap>>> networkGaps(QString meetingId) const;
    QCoro::Task<Result<QList<KeySegment>>> keySegments(QString meetingId) const;
    QCoro::Task<Result<void>> setSegmentKeyed(QString meetingId, QString segmentId, bool keyed) const;
    // Rows changed (0 when the meeting has no such segment).
    QCoro::Task<Result<std::uint32_t>> updateSegment(QString meetingId, QString segmentId, QString text) const;
    QCoro::Task<Result<ReplaceAllResult>> replaceAll(QString meetingId, QString find, QString replacement) const;
    QCoro::Task<Result<std::uint32_t>> restoreSegments(QString meetingId, QList<SegmentTextOriginal> originals) const;

private:
    std::shared_ptr<const TranscriptPort> m_port;
};

extern const Provider<std::shared_ptr<const PostMeetingTranscriptService>> postMeetingTranscriptServiceProvider;

} // namespace cf
