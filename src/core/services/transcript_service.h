#pragma once

#include <memory>

#include <QString>

#include <qcoro/qcorotask.h>

#include "core/errors/result.h"
#include "native/generated/core_types.h"
#include "native/generated/meetings_port.h"
#include "native/generated/transcript_port.h"
#include "platform/async/stream.h"
#include "platform/state/providers.h"

namespace cf {

class ConferaApiPort;

// The core's two live streams, handed through unchanged: items, errors and
// the end pass as the core sends them, one subscription per call; and the
// star of a live line, answered as a Result.
class TranscriptService final {
public:
    explicit TranscriptService(const std::shared_ptr<const ConferaApiPort>& port);
    TranscriptService(std::shared_ptr<const MeetingsPort> meetings, std::shared_ptr<const TranscriptPort> transcript);

    Stream<MeetingState> observeMeetingState() const;
    Stream<TranscriptUpdate> observeTranscript() const;
    QCoro::Task<Result<void>> setSegmentKeyed(QString meetingId, QString segmentId, bool keyed) const;

private:
    std::shared_ptr<const MeetingsPort> m_meetings;
    std::shared_ptr<const TranscriptPort> m_transcript;
};

extern const Provider<std::shared_ptr<const TranscriptService>> transcriptServiceProvider;

} // namespace cf
