/*
 * Runs the naming steps every screen shares. save maps the typed text to a label and deleteLabel
 * passes none; both go into name. name reads the listed meeting and awaits the subclass's
 * storeLabel. Then, only if this object still exists and the listed meeting is unchanged, it calls
 * labelStored. An outcome that is not ok and has no message means nothing was asked or there is
 * nothing to show.
 */
#include "features/speakers/logic/speaker_naming.h"

#include <utility>

#include <QPointer>

#include "core/errors/cf_exception.h"
#include "features/speakers/logic/speaker_labels.h"

namespace cf {

SpeakerNaming::SpeakerNaming(QObject* parent)
    : QObject(parent)
{
}

SpeakerNaming::~SpeakerNaming() = default;

QCoro::Task<SpeakerLabelOutcome> SpeakerNaming::save(int speakerId, QString fieldText)
{
    if (!isSpeakerNameable(speakerId))
        co_return SpeakerLabelOutcome{};
    co_return co_await name(speakerId, speakerLabelFromField(fieldText));
}

QCoro::Task<SpeakerLabelOutcome> SpeakerNaming::deleteLabel(int speakerId)
{
    co_return co_await name(speakerId, std::nullopt);
}

QCoro::Task<SpeakerLabelOutcome> SpeakerNaming::name(int speakerId, std::optional<QString> label)
{
    // The meeting is read before the await so that the check afterwards can tell whether the
    // screen has moved on meanwhile.
    const std::optional<QString> meetingId = listedMeeting();
    if (!meetingId)
        co_return SpeakerLabelOutcome{};
    const QPointer<SpeakerNaming> self(this);
    QCoro::Task<Result<void>> storing = storeLabel(*meetingId, speakerId, label);
    const Result<void> result = co_await std::move(storing);
    // The screen has gone: nobody is left to tell.
    if (!self)
        co_return SpeakerLabelOutcome{};
    if (const Fail* failure = result.failure())
        co_return SpeakerLabelOutcome{false, failure->error().userMessage()};
    // The screen now lists another meeting's speakers, which this name is
    // not for.
    if (listedMeeting() != meetingId)
        co_return SpeakerLabelOutcome{};
    labelStored(speakerId, label);
    co_return SpeakerLabelOutcome{true, {}};
}

} // namespace cf
