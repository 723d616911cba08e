#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QString>

#include "core/transcript/transcript_controller.h"
#include "features/speakers/logic/speaker_entry.h"

class QObject;

namespace cf {

class ProviderContainer;

// The live meeting's transcript and speakers as the meeting page's panes
// and sidebar show them. The holders are per account, so a logout or login
// brings new ones; what follows them here follows the new ones too. The
// meeting page hands it to the widgets it is made of: they reach nothing
// else.
class LiveMeetingFeeds {
public:
    virtual ~LiveMeetingFeeds() = default;

    virtual TranscriptViewState transcript() const = 0;
    virtual SpeakersViewState speakers() const = 0;
    // The listener hears of every change for as long as `context` lives.
    virtual void followTranscript(QObject* context, std::function<void(const TranscriptViewState&)> listener) const = 0;
    virtual void followSpeakers(QObject* context, std::function<void(const SpeakersViewState&)> listener) const = 0;
    // A name the core has stored (none clears it), shown at once.
    virtual void setSpeakerLabel(int speakerId, std::optional<QString> label) const = 0;

protected:
    LiveMeetingFeeds() = default;
    LiveMeetingFeeds(const LiveMeetingFeeds&) = default;
    LiveMeetingFeeds& operator=(const LiveMeetingFeeds&) = default;
};

// The holders of the container's account; the container outlives every
// screen.
std::shared_ptr<const LiveMeetingFeeds> composeLiveMeetingFeeds(ProviderContainer& container);

} // namespace cf
