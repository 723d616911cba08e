/*
 * Ties speaker naming to one meeting. load empties the shared speakers controller, fetches this
 * meeting's speakers through the speaker service and loads them as entries. Naming runs in the
 * SpeakerNaming base: it stores a label through the same service, and on success labelStored
 * writes it into the controller and logs a count bucket. Service and controller are held as shared
 * pointers, so a call still in flight keeps them alive even after this object is gone.
 */
#include "features/speakers/logic/speaker_label_controller.h"

#include <utility>

#include <QPointer>

#include "core/errors/cf_exception.h"
#include "core/logging/cf_log.h"
#include "core/stats/stats.h"
#include "features/speakers/logic/speaker_labels.h"
#include "features/speakers/logic/speaker_service.h"
#include "features/speakers/logic/speakers_controller.h"
#include "platform/state/provider_container.h"

namespace cf {

namespace {

const QString kTag = QStringLiteral("speaker");

} // namespace

SpeakerLabelController::SpeakerLabelController(std::shared_ptr<const SpeakerService> service,
                                               std::shared_ptr<SpeakersController> speakers, QString meetingId)
    : m_service(std::move(service))
    , m_speakers(std::move(speakers))
    , m_meetingId(std::move(meetingId))
{
}

SpeakerLabelController::~SpeakerLabelController() = default;

QCoro::Task<void> SpeakerLabelController::load()
{
    // The guard is checked after the await, because this object may be deleted while the core
    // answers.
    const QPointer<SpeakerLabelController> self(this);
    // Emptying the list first stops the previous meeting's speakers from showing while this one
    // loads.
    m_speakers->load({});
    // The local copy keeps the service alive across the await, even if this object is deleted
    // meanwhile.
    const std::shared_ptr<const SpeakerService> service = m_service;
    const Result<QList<Speaker>> result = co_await service->get(m_meetingId);
    if (!self)
        co_return;
    if (const Fail* failure = result.failure()) {
        // The code as the core sent it, as every other failure line prints it.
        const CfException& error = failure->error();
        cfWarn(kTag, QStringLiteral("postmeeting load speakers failed: ") + error.sentWireCode(),
               error.toString());
        co_return;
    }
    QList<SpeakerEntry> entries;
    entries.reserve(result.success()->value().size());
    for (const Speaker& speaker : result.success()->value())
        entries.push_back(SpeakerEntry::fromSpeaker(speaker));
    m_speakers->load(std::move(entries));
}

QCoro::Task<Result<void>> SpeakerLabelController::storeLabel(QString meetingId, int speakerId,
                                                             std::optional<QString> label)
{
    // The service, not this object, is what the call needs while it waits.
    const std::shared_ptr<const SpeakerService> service = m_service;
    co_return co_await service->label(std::move(meetingId), speakerId, std::move(label));
}

void SpeakerLabelController::labelStored(int speakerId, const std::optional<QString>& label)
{
    m_speakers->setLabel(speakerId, label);
    // Only a given name is counted; removing a name sends no statistic.
    if (!label)
        return;
    // The count is taken after setLabel, so it includes the new name. For example, naming a third
    // speaker gives 3 and the bucket "3_5".
    if (const std::optional<QString> bucket = speakerCountBucket(namedSpeakerCount(m_speakers->state().speakers)))
        Stats::logCount(QStringLiteral("speaker_labeled"), {{QStringLiteral("sp_cnt"), *bucket}});
}

std::unique_ptr<SpeakerLabelController> composeSpeakerLabelController(ProviderContainer& container, QString meetingId)
{
    return std::make_unique<SpeakerLabelController>(container.read(speakerServiceProvider),
                                                    container.controller(speakersControllerProvider),
                                                    std::move(meetingId));
}

} // namespace cf
