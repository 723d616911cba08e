/*
 * Gives the meeting page's widgets the transcript and speakers holders of a ProviderContainer
 * behind the LiveMeetingFeeds interface. Each call reads, listens or acts through the container by
 * provider and never keeps a holder. After an account change, every later call therefore reaches
 * the new holders. The object holds only a reference to the container.
 */
#include "features/meeting/logic/live_meeting_feeds.h"

#include <utility>

#include "features/speakers/logic/speakers_controller.h"
#include "platform/state/provider_container.h"

namespace cf {

namespace {

class ContainerLiveMeetingFeeds final : public LiveMeetingFeeds {
public:
    explicit ContainerLiveMeetingFeeds(ProviderContainer& container)
        : m_container(container)
    {
    }

    TranscriptViewState transcript() const override { return m_container.read(transcriptControllerProvider); }

    SpeakersViewState speakers() const override { return m_container.read(speakersControllerProvider); }

    void followTranscript(QObject* context, std::function<void(const TranscriptViewState&)> listener) const override
    {
        // The container's listener also receives the previous value, which may be empty; the feed
        // drops it and passes on only the new state.
        m_container.listen(transcriptControllerProvider, context,
                           [listener = std::move(listener)](const std::optional<TranscriptViewState>&,
                                                            const TranscriptViewState& next) { listener(next); });
    }

    void followSpeakers(QObject* context, std::function<void(const SpeakersViewState&)> listener) const override
    {
        m_container.listen(speakersControllerProvider, context,
                           [listener = std::move(listener)](const std::optional<SpeakersViewState>&,
                                                            const SpeakersViewState& next) { listener(next); });
    }

    void setSpeakerLabel(int speakerId, std::optional<QString> label) const override
    {
        // The speakers holder is fetched from the container at each call rather than kept, so a
        // label always goes to the account's current holder.
        m_container.controller(speakersControllerProvider)->setLabel(speakerId, std::move(label));
    }

private:
    ProviderContainer& m_container;
};

} // namespace

std::shared_ptr<const LiveMeetingFeeds> composeLiveMeetingFeeds(ProviderContainer& container)
{
    return std::make_shared<ContainerLiveMeetingFeeds>(container);
}

} // namespace cf
