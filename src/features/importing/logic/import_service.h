#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include "core/errors/result.h"
#include "native/generated/core_types.h"
#include "native/generated/import_port.h"
#include "native/generated/meetings_port.h"
#include "platform/async/stream.h"
#include "platform/state/providers.h"

namespace cf {

// What an import uploads, and what the core keeps of its form.
struct ImportUpload {
    QString path;
    QString meetingId;
    QString title;
    QString agenda;
    QList<Participant> participants;
    QList<PreMeetingMaterialInput> materials;
};

// The import's core calls as calls that never throw: each answers a Result
// and logs its failure under "importing".
class ImportService final {
public:
    ImportService(std::shared_ptr<const ImportPort> importing, std::shared_ptr<const MeetingsPort> meetings);

    QCoro::Task<Result<QString>> newMeetingId() const;

    // Starts the upload and follows it: onItem for each item of its
    // progress, onFailure once when it ends with an error (the core's
    // refusal of the start among them). Neither is called inside this call.
    QCoro::Task<Result<StreamSubscription>> upload(ImportUpload upload,
                                                   std::function<void(const ImportProgress&)> onItem,
                                                   std::function<void(const Fail&)> onFailure) const;

    // The meeting of an import; none when the core lists no such meeting.
    QCoro::Task<Result<std::optional<Meeting>>> findMeeting(QString meetingId) const;

    // The failure came from the cloud-features switch being off.
    static bool isCloudDisabled(const Fail& failure);

private:
    std::shared_ptr<const ImportPort> m_importing;
    std::shared_ptr<const MeetingsPort> m_meetings;
};

extern const Provider<std::shared_ptr<const ImportService>> importServiceProvider;

} // namespace cf
