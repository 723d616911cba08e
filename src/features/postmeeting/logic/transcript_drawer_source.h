#pragma once

#include <functional>
#include <memory>

#include <QString>

// moc cannot parse the concepts of the coroutine headers.
#ifndef Q_MOC_RUN
#include <qcoro/qcorotask.h>
#endif

#include "features/postmeeting/logic/postmeeting_transcript_state.h"
#include "features/postmeeting/logic/transcript_drawer_controller.h"
#include "features/speakers/logic/speaker_entry.h"

class QObject;

namespace cf {

class ProviderContainer;
class SpeakerLabelController;

// What a transcript drawer shows and follows: the meeting's transcript, the
// undo stack it shares with the other drawer and the speakers' names, all
// per account (a logout or login brings new holders, which what follows
// them here follows too), the services of its controller and the
// controller of its naming panel. The page that shows the drawer hands it
// one.
class TranscriptDrawerSource {
public:
    virtual ~TranscriptDrawerSource() = default;

    // Never throws: without a core they say why (see
    // TranscriptDrawerServices::unavailable).
    virtual TranscriptDrawerServices services() const = 0;
    virtual std::unique_ptr<SpeakerLabelController> speakerLabels(QString meetingId) const = 0;

    virtual PostMeetingTranscriptState transcript() const = 0;
    virtual TranscriptEditState edits() const = 0;
    virtual SpeakersViewState speakers() const = 0;
    // Each listener hears of every change for as long as `context` lives.
    virtual void followTranscript(QObject* context, std::function<void()> listener) const = 0;
    virtual void followEdits(QObject* context, std::function<void()> listener) const = 0;
    virtual void followSpeakers(QObject* context, std::function<void(const SpeakersViewState&)> listener) const = 0;
    // The transcript loaded again, as after a failed load.
    virtual QCoro::Task<void> reload(QString meetingId) const = 0;

protected:
    TranscriptDrawerSource() = default;
    TranscriptDrawerSource(const TranscriptDrawerSource&) = default;
    TranscriptDrawerSource& operator=(const TranscriptDrawerSource&) = default;
};

// The holders and services of the container's core; the container outlives
// every screen.
std::shared_ptr<const TranscriptDrawerSource> composeTranscriptDrawerSource(ProviderContainer& container);

} // namespace cf
