#pragma once

#include <cstdint>
#include <memory>

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include "native/generated/core_types.h"
#include "native/generated/recordings_port.h"
#include "platform/state/providers.h"

namespace cf {

// The core's recordings operations, arguments passed through unchanged.
// Failures are thrown as the core raised them: the recordings page tells a
// typed ApiError apart from any other failure, by code and in its log.
class RecordingsService final {
public:
    explicit RecordingsService(std::shared_ptr<const RecordingsPort> port);

    QCoro::Task<QList<RecordingInfo>> listRecordings() const;
    QCoro::Task<void> exportRecording(const QString& meetingId, const QString& outputPath) const;
    QCoro::Task<void> deleteRecording(const QString& meetingId) const;
    // How many the core deleted.
    QCoro::Task<std::uint32_t> deleteRecordingsBefore(std::uint32_t days) const;

private:
    std::shared_ptr<const RecordingsPort> m_port;
};

extern const Provider<std::shared_ptr<const RecordingsService>> recordingsServiceProvider;

} // namespace cf
