/*
 * Wraps each transcript call of the core's port in guardServiceCall, tagged "transcript" and named
 * per operation, and hands it back as a coroutine task that yields a Result. Every method copies
 * the shared port pointer into a local before awaiting. Each lambda captures by reference, so it
 * reads that port, and the by-value id and text parameters, from the coroutine frame for as long
 * as the guarded call runs. The provider builds the service from the API port that the container
 * watches.
 */
#include "features/postmeeting/logic/postmeeting_transcript_service.h"

#include <utility>

#include "core/errors/guard_service_call.h"
#include "core/providers/core_providers.h"
#include "native/generated/confera_api_port.h"

namespace cf {

namespace {

// The calls capture by reference only: see src/platform/async/README.md.
const QString kTag = QStringLiteral("transcript");

} // namespace

PostMeetingTranscriptService::PostMeetingTranscriptService(std::shared_ptr<const TranscriptPort> port)
    : m_port(std::move(port))
{
}

QCoro::Task<Result<QList<NetworkGap>>> PostMeetingTranscriptService::networkGaps(QString meetingId) const
{
    // This local copy keeps the port alive for the call even if the service is destroyed while the
    // task is suspended. Reading m_port through a captured this could instead touch a destroyed
    // object.
    const std::shared_ptr<const TranscriptPort> port = m_port;
    co_return co_await guardServiceCall(kTag, QStringLiteral("getNetworkGaps"),
                                        [&] { return port->getNetworkGaps(meetingId); });
}

QCoro::Task<Result<QList<KeySegment>>> PostMeetingTranscriptService::keySegments(QString meetingId) const
{
    const std::shared_ptr<const TranscriptPort> port = m_port;
    co_return co_await guardServiceCall(kTag, QStringLiteral("getKeySegments"),
                                        [&] { return port->getKeySegments(meetingId); });
}

QCoro::Task<Result<void>> PostMeetingTranscriptService::setSegmentKeyed(QString meetingId, QString segmentId,
                                                                        bool keyed) const
{
    const std::shared_ptr<const TranscriptPort> port = m_port;
    co_return co_await guardServiceCall(kTag, QStringLiteral("setSegmentKeyed"),
                                        [&] { return port->setSegmentKeyed(meetingId, segmentId, keyed); });
}

QCoro::Task<Result<std::uint32_t>> PostMeetingTranscriptService::updateSegment(QString meetingId, QString segmentId,
                                                                               QString text) const
{
    const std::shared_ptr<const TranscriptPort> port = m_port;
    co_return co_await guardServiceCall(kTag, QStringLiteral("updateSegment"), [&] {
        return port->transcriptUpdateSegment(meetingId, segmentId, text);
    });
}

QCoro::Task<Result<ReplaceAllResult>> PostMeetingTranscriptService::replaceAll(QString meetingId, QString find,
                                                                               QString replacement) const
{
    const std::shared_ptr<const TranscriptPort> port = m_port;
    co_return co_await guardServiceCall(kTag, QStringLiteral("replaceAll"), [&] {
        return port->transcriptReplaceAll(meetingId, find, replacement);
    });
}

QCoro::Task<Result<std::uint32_t>> PostMeetingTranscriptService::restoreSegments(
    QString meetingId, QList<SegmentTextOriginal> originals) const
{
    const std::shared_ptr<const TranscriptPort> port = m_port;
    // originals is a by-value parameter, so the list the lambda passes on lives in this frame, not
    // in the caller's.
    co_return co_await guardServiceCall(kTag, QStringLiteral("restoreSegments"), [&] {
        return port->transcriptRestoreSegments(meetingId, originals);
    });
}

// The service is built from whatever apiPortProvider yields, taken as a const TranscriptPort.
const Provider<std::shared_ptr<const PostMeetingTranscriptService>> postMeetingTranscriptServiceProvider(
    "postMeetingTranscriptServiceProvider", [](Ref ref) -> std::shared_ptr<const PostMeetingTranscriptService> {
        return std::make_shared<PostMeetingTranscriptService>(ref.watch(apiPortProvider));
    });

} // namespace cf
