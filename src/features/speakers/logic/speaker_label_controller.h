#pragma once

#include <memory>
#include <optional>

#include <QObject>
#include <QString>

// moc cannot parse the concepts of the coroutine headers.
#ifndef Q_MOC_RUN
#include <qcoro/qcorotask.h>
#endif

namespace cf {

class ProviderContainer;
class SpeakerService;
class SpeakersController;

// What naming a speaker tells the user; ok without a text on success.
struct SpeakerLabelOutcome {
    bool ok = false;
    // The error's text for the user.
    QString message;

    bool operator==(const SpeakerLabelOutcome&) const = default;
};

// The naming panel's work without its widgets: loads one meeting's speakers
// into the shared speakers controller, and names a speaker or removes its
// name in the core, then in the controller. An answer arriving after this
// object has gone is dropped.
class SpeakerLabelController final : public QObject {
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
    // The name field's text: a blank one removes the name. A speaker not
    // identified yet is not asked for.
    QCoro::Task<SpeakerLabelOutcome> save(int speakerId, QString fieldText);
    QCoro::Task<SpeakerLabelOutcome> deleteLabel(int speakerId);

private:
    std::shared_ptr<const SpeakerService> m_service;
    std::shared_ptr<SpeakersController> m_speakers;
    QString m_meetingId;
};

// A panel's controller over the container's speaker service and the
// account's speakers controller.
std::unique_ptr<SpeakerLabelController> composeSpeakerLabelController(ProviderContainer& container, QString meetingId);

} // namespace cf
