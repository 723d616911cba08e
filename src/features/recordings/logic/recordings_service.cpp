/*
 * Wraps each RecordingsPort call in guardServiceCall, passing the log tag, the operation's name
 * and a lambda that makes the port call. The awaited Result is returned unchanged. Every method
 * first copies the port pointer into its coroutine frame. The lambda then refers by reference only
 * to that copy and to the parameters, which live in the same frame until the call ends.
 */
#include "features/recordings/logic/recordings_service.h"

#include <utility>

#include "core/errors/guard_service_call.h"
#include "core/providers/core_providers.h"

namespace cf {

namespace {

const QString kTag = QStringLiteral("recordings_service");

} // namespace

RecordingsService::RecordingsService(std::shared_ptr<const RecordingsPort> port)
    : m_port(std::move(port))
{
}

// The calls capture by reference only: see src/platform/async/README.md.

QCoro::Task<Result<QList<RecordingInfo>>> RecordingsService::listRecordings() const
{
    // The local copy keeps the port alive for the whole call even if the service is released
    // meanwhile.
    const std::shared_ptr<const RecordingsPort> port = m_port;
    co_return co_await guardServiceCall(kTag, QStringLiteral("listRecordings"), [&] { return port->listRecordings(); });
}

QCoro::Task<Result<void>> RecordingsService::exportRecording(QString meetingId, QString outputPath) const
{
    const std::shared_ptr<const RecordingsPort> port = m_port;
    co_return co_await guardServiceCall(kTag, QStringLiteral("exportRecording"),
                                        [&] { return port->exportRecording(meetingId, outputPath); });
}

QCoro::Task<Result<void>> RecordingsService::deleteRecording(QString meetingId) const
{
    const std::shared_ptr<const RecordingsPort> port = m_port;
    co_return co_await guardServiceCall(kTag, QStringLiteral("deleteRecording"),
                                        [&] { return port->deleteRecording(meetingId); });
}

QCoro::Task<Result<std::uint32_t>> RecordingsService::deleteRecordingsBefore(std::uint32_t days) const
{
    const std::shared_ptr<const RecordingsPort> port = m_port;
    co_return co_await guardServiceCall(kTag, QStringLiteral("deleteRecordingsBefore"),
                                        [&] { return port->deleteRecordingsBefore(days); });
}

// Builds the service over the port that apiPortProvider yields from the container's Ref;
// composeRecordingsController reads this provider.
const Provider<std::shared_ptr<const RecordingsService>> recordingsServiceProvider(
    "recordingsServiceProvider", [](Ref ref) -> std::shared_ptr<const RecordingsService> {
        return std::make_shared<RecordingsService>(ref.watch(apiPortProvider));
    });

} // namespace cf
