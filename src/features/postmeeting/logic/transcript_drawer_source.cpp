/*
 * Fills a transcript drawer's needs from the provider container: services, states, listeners and
 * reload all go to the container at the time of each call rather than being kept. Nothing is
 * cached, so after a logout or login each call reaches the holders then current.
 */
#include "features/postmeeting/logic/transcript_drawer_source.h"

#include <exception>
#include <optional>
#include <utility>

#include "core/config/preferences_service.h"
#include "core/providers/core_providers.h"
#include "features/postmeeting/logic/postmeeting_transcript_controller.h"
#include "features/postmeeting/logic/postmeeting_transcript_edit_controller.h"
#include "features/speakers/logic/speaker_label_controller.h"
#include "features/speakers/logic/speakers_controller.h"
#include "features/terms/logic/hotword_service.h"
#include "platform/state/provider_container.h"

namespace cf {

namespace {

class ContainerDrawerSource final : public TranscriptDrawerSource {
public:
    explicit ContainerDrawerSource(ProviderContainer& container)
        : m_container(container)
    {
    }

    TranscriptDrawerServices services() const override
    {
        // The preferences are read before the try; the other three are read inside it.
        TranscriptDrawerServices services;
        services.preferences = m_container.read(preferencesServiceProvider);
        try {
            services.transcript = m_container.controller(postMeetingTranscriptControllerProvider);
            services.edits = m_container.controller(transcriptEditControllerProvider);
            services.hotwords = m_container.read(hotwordServiceProvider);
        } catch (...) {
            // Fields set before the throw stay set; the rest stay null, and the controller's
            // have() rethrows this reason before it uses any of them.
            services.unavailable = std::current_exception();
        }
        return services;
    }

    std::unique_ptr<SpeakerLabelController> speakerLabels(QString meetingId) const override
    {
        return composeSpeakerLabelController(m_container, std::move(meetingId));
    }

    PostMeetingTranscriptState transcript() const override
    {
        return m_container.read(postMeetingTranscriptControllerProvider);
    }

    TranscriptEditState edits() const override { return m_container.read(transcriptEditControllerProvider); }

    SpeakersViewState speakers() const override { return m_container.read(speakersControllerProvider); }

    // The container's listener gets the previous and next state; the drawer only needs to know
    // something changed and reads the state again itself.
    void followTranscript(QObject* context, std::function<void()> listener) const override
    {
        m_container.listen(postMeetingTranscriptControllerProvider, context,
                           [listener = std::move(listener)](const std::optional<PostMeetingTranscriptState>&,
                                                            const PostMeetingTranscriptState&) { listener(); });
    }

    void followEdits(QObject* context, std::function<void()> listener) const override
    {
        m_container.listen(transcriptEditControllerProvider, context,
                           [listener = std::move(listener)](const std::optional<TranscriptEditState>&,
                                                            const TranscriptEditState&) { listener(); });
    }

    // Unlike the other two, this listener gets the new state handed to it.
    void followSpeakers(QObject* context, std::function<void(const SpeakersViewState&)> listener) const override
    {
        m_container.listen(speakersControllerProvider, context,
                           [listener = std::move(listener)](const std::optional<SpeakersViewState>&,
                                                            const SpeakersViewState& next) { listener(next); });
    }

    QCoro::Task<void> reload(QString meetingId) const override
    {
        // The controller is looked up at call time, so the reload goes to the current account's
        // holder.
        return m_container.controller(postMeetingTranscriptControllerProvider)->load(std::move(meetingId));
    }

private:
    // A reference: the source owns nothing and relies on the container outliving it.
    ProviderContainer& m_container;
};

} // namespace

std::shared_ptr<const TranscriptDrawerSource> composeTranscriptDrawerSource(ProviderContainer& container)
{
    // Shared and const, so one source can be handed to several screens.
    return std::make_shared<ContainerDrawerSource>(container);
}

} // namespace cf
