#pragma once

#include <cstdint>
#include <memory>

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include "core/errors/result.h"
#include "native/generated/core_types.h"
#include "native/generated/recordings_port.h"
#include "platform/state/providers.h"

namespace cf {

// The core's recordings operations, arguments passed through unchanged;
// none of them throws. A failure keeps the core's typed error apart from
// any other (Fail::isUnexpected), which the recordings page tells apart by
// code and in its log.
class RecordingsService final {
public:
    explicit RecordingsService(std::shared_ptr<const RecordingsPort> port);

    QCoro::Task<Result<QList<RecordingInfo>>> listRecordings() const;
    QCoro::Task<Result<void>> exportRecording(QString meetingId, QString outputPath) const;
    QCoro::Task<Result<void>> deleteRecording(QString meetingId) const;
    // How many the core deleted.
    QCoro::Task<Result<std::uint32_t>> deleteRecordingsBefore(std::uint32_t days) const;

private:
    std::shared_ptr<const RecordingsPort> m_port;
};

extern const Provider<std::shared_ptr<const RecordingsService>> recordingsServiceProvider;

} // namespace cf
