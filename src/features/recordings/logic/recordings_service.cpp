#include "features/recordings/logic/recordings_service.h"

#include <utility>

#include "core/providers/core_providers.h"

namespace cf {

RecordingsService::RecordingsService(std::shared_ptr<const RecordingsPort> port)
    : m_port(std::move(port))
{
}

QCoro::Task<QList<RecordingInfo>> RecordingsService::listRecordings() const
{
    return m_port->listRecordings();
}

QCoro::Task<void> RecordingsService::exportRecording(const QString& meetingId, const QString& outputPath) const
{
    return m_port->exportRecording(meetingId, outputPath);
}

QCoro::Task<void> RecordingsService::deleteRecording(const QString& meetingId) const
{
    return m_port->deleteRecording(meetingId);
}

QCoro::Task<std::uint32_t> RecordingsService::deleteRecordingsBefore(std::uint32_t days) const
{
    return m_port->deleteRecordingsBefore(days);
}

const Provider<std::shared_ptr<const RecordingsService>> recordingsServiceProvider(
    "recordingsServiceProvider", [](Ref ref) -> std::shared_ptr<const RecordingsService> {
        return std::make_shared<RecordingsService>(ref.watch(apiPortProvider));
    });

} // namespace cf
