#pragma once

#include <memory>
#include <optional>

#include <QString>

// moc cannot parse the concepts of the coroutine headers.
#ifndef Q_MOC_RUN
#include <qcoro/qcorotask.h>
#endif

#include "features/speakers/logic/speaker_naming.h"

namespace cf {

class ProviderContainer;
class SpeakerService;
class SpeakersController;

// The naming panel's work without its widgets: loads one meeting's speakers
// into the shared speakers controller, and names a speaker or removes its
// name in the core, then in the controller, counting each name given. An
// answer arriving after this object has gone is dropped.
class SpeakerLabelController final : public SpeakerNaming {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SpeakerLabelController)

public:
    SpeakerLabelController(std::shared_ptr<const SpeakerService> service,
                           std::shared_ptr<SpeakersController> speakers, QString meetingId);
    ~SpeakerLabelController() override;

    const QString& meetingId() const { return m_meetingId; }
    const std::shared_ptr<SpeakersController>& speakers() const { return m_speakers; }

    // The previous meeting's speakers go at once; a failed load is logged
    // and leaves none.
    QCoro::Task<void> load();

private:
    std::optional<QString> listedMeeting() const override { return m_meetingId; }
    QCoro::Task<Result<void>> storeLabel(QString meetingId, int speakerId, std::optional<QString> label) override;
    void labelStored(int speakerId, const std::optional<QString>& label) override;

    std::shared_ptr<const SpeakerService> m_service;
    std::shared_ptr<SpeakersController> m_speakers;
    QString m_meetingId;
};

// A panel's controller over the container's speaker service and the
// account's speakers controller.
std::unique_ptr<SpeakerLabelController> composeSpeakerLabelController(ProviderContainer& container, QString meetingId);

} // namespace cf
