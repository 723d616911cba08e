/*
 * Passes the core's meeting-state and transcript streams straight through from the ports, and
 * wraps the one call that stars or unstars a transcript line so it logs its failure under
 * "transcript". The provider builds one service from the API port, which serves as both ports.
 */
#include "core/services/transcript_service.h"

#include <utility>

#include "core/errors/guard_service_call.h"
#include "core/providers/core_providers.h"
#include "native/generated/confera_api_port.h"

namespace cf {

// The single API port fills both the meetings and the transcript roles, so one object answers
// every call this service makes.
TranscriptService::TranscriptService(const std::shared_ptr<const ConferaApiPort>& port)
    : TranscriptService(port, port)
{
}

TranscriptService::TranscriptService(std::shared_ptr<const MeetingsPort> meetings,
                                     std::shared_ptr<const TranscriptPort> transcript)
    : m_meetings(std::move(meetings))
    , m_transcript(std::move(transcript))
{
}

Stream<MeetingState> TranscriptService::observeMeetingState() const
{
    return m_meetings->observeMeetingState();
}

Stream<TranscriptUpdate> TranscriptService::observeTranscript() const
{
    return m_transcript->observeTranscript();
}

QCoro::Task<Result<void>> TranscriptService::setSegmentKeyed(QString meetingId, QString segmentId, bool keyed) const
{
    // The port is copied into the coroutine frame, so the lambda's by-reference capture points at
    // a local that lives for the whole awaited call, whatever happens to this service meanwhile.
    const std::shared_ptr<const TranscriptPort> transcript = m_transcript;
    // The call captures by reference only: see src/platform/async/README.md.
    co_return co_await guardServiceCall(QStringLiteral("transcript"), QStringLiteral("setSegmentKeyed"),
                                        [&] { return transcript->setSegmentKeyed(meetingId, segmentId, keyed); });
}

const Provider<std::shared_ptr<const TranscriptService>> transcriptServiceProvider(
    "transcriptServiceProvider", [](Ref ref) -> std::shared_ptr<const TranscriptService> {
        return std::make_shared<TranscriptService>(ref.watch(apiPortProvider));
    });

} // namespace cf
