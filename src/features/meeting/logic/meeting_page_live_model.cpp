/*
 * Mirrors the live meeting session into a small value state: every change of the meeting
 * controller's state or of the current recording's start time rebuilds the whole
 * MeetingPageLiveValues from the container. The actions look the controller up in the container at
 * call time, so after a logout or login they reach the session that is current then, not the one
 * present at construction.
 */
#include "features/meeting/logic/meeting_page_live_model.h"

#include "core/meetings/meetings_list_controller.h"
#include "core/session/meeting_controller.h"
#include "platform/state/provider_container.h"

namespace cf {

MeetingPageLiveModel::MeetingPageLiveModel(ProviderContainer& container, QObject* parent)
    : StateController(MeetingPageLiveValues{})
    , m_container(container)
{
    setParent(parent);
    // Filled once before listening, so the first state carries the session's values rather than
    // the defaults.
    refresh();
    // Both listeners ignore the old and new values handed in and reread both providers, so each
    // state pairs the session's flags with a matching start time.
    m_container.listen(meetingControllerProvider, this,
                       [this](const std::optional<MeetingViewState>&, const MeetingViewState&) { refresh(); });
    m_container.listen(
        currentRecordingStartedAtProvider, this,
        [this](const std::optional<std::optional<qint64>>&, const std::optional<qint64>&) { refresh(); });
}

MeetingPageLiveModel::~MeetingPageLiveModel() = default;

void MeetingPageLiveModel::refresh()
{
    const MeetingViewState meeting = m_container.read(meetingControllerProvider);
    setState(MeetingPageLiveValues{meeting.isRecording, meeting.isMeetingPaused, meeting.isMicMuted,
                                   meeting.degradedMessage, m_container.read(currentRecordingStartedAtProvider)});
}

void MeetingPageLiveModel::cancelTransition()
{
    m_container.controller(meetingControllerProvider)->cancelTransition();
}

// The session stays alive until its call is answered, also when a logout
// drops it from the container meanwhile.
QCoro::Task<void> MeetingPageLiveModel::toggleMicMute()
{
    const std::shared_ptr<MeetingController> meeting = m_container.controller(meetingControllerProvider);
    co_await meeting->toggleMicMute();
}

QCoro::Task<void> MeetingPageLiveModel::reconnectNow()
{
    const std::shared_ptr<MeetingController> meeting = m_container.controller(meetingControllerProvider);
    co_await meeting->reconnectNow();
}

std::unique_ptr<MeetingPageLiveModel> composeMeetingPageLiveModel(ProviderContainer& container)
{
    return std::make_unique<MeetingPageLiveModel>(container);
}

} // namespace cf
