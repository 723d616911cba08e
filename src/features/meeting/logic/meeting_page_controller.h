#pragma once

#include <exception>
#include <memory>
#include <optional>

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>

// moc cannot parse the concepts of the coroutine headers.
#ifndef Q_MOC_RUN
#include <qcoro/qcorotask.h>

#include "core/errors/result.h"
#include "core/meetings/meeting_entry.h"
#include "features/meeting/logic/meeting_page_host.h"
#include "features/preparation/logic/pre_meeting_form_controller.h"
#include "native/generated/core_types.h"
#include "platform/async/clock.h"
#include "platform/state/async_value.h"
#include "platform/state/state_controller.h"
#endif

namespace cf {

class MaterialService;
class MeetingController;
class MeetingService;
class MeetingResumeService;
enum class MeetingResumeFlow;
class MeetingStartService;
class MeetingsListController;
class ProviderContainer;
class SensitiveConsentService;
class SpeakerService;
class SpeakersController;
class TranscriptController;
class TranscriptService;

// What the meeting page works with: the services it reaches the core
// through and the holders it shares with the rest of the application.
struct MeetingPageServices {
    std::shared_ptr<const MeetingService> meetings;
    std::shared_ptr<const MeetingStartService> start;
    std::shared_ptr<const MeetingResumeService> resume;
    std::shared_ptr<const SensitiveConsentService> consent;
    std::shared_ptr<const MaterialService> materials;
    std::shared_ptr<const SpeakerService> speakerService;
    std::shared_ptr<const TranscriptService> transcriptService;
    std::shared_ptr<MeetingController> meeting;
    std::shared_ptr<TranscriptController> transcript;
    std::shared_ptr<SpeakersController> speakers;
    std::shared_ptr<MeetingsListController> meetingsList;
    std::shared_ptr<PreMeetingFormController> form;
    // Why the services could not be had; the flows that need them fail
    // with it.
    std::exception_ptr unavailable;
};

// What the meeting page shows; the logic publishes a new value and the view
// renders it.
struct MeetingPageViewState {
    // The meeting shown; set by a successful start or resume, never cleared.
    std::optional<QString> meetingId;
    // A start, resume, pause or end is in flight: no action buttons.
    bool busy = false;
    // The starting view instead of the meeting.
    bool starting = false;
    QString statusText = QStringLiteral("正在准备会议...");
    // Wins over everything else when set.
    std::optional<QString> entryError;
    // Failed ends since the last successful one.
    int endFailures = 0;
    // The last speaker reload a final line caused.
    std::optional<QDateTime> lastSpeakerRefresh;
    // The core's word that the shown meeting's audio stopped being
    // recorded (a full disk) while its transcript goes on.
    std::optional<QString> recordingNotice;
    // The meeting shown records locally only, with no live transcription:
    // the live-meeting holder's word on it, taken when the page shows it.
    bool liveTranscriptionOff = false;

    bool operator==(const MeetingPageViewState&) const = default;
};

// The meeting page without its widgets: the dispatch of the entry, what
// the start and the three resume flows (run by their services) end in, and
// the running meeting. Results of an
// await are applied only while the page is still shown and this object
// still lives; the host may go at any await.
class MeetingPageController final : public StateController<MeetingPageViewState> {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MeetingPageController)

public:
    // Without a clock it takes the event loop's. The core's streams reach
    // it through onTranscriptItem and onMeetingStateItem.
    MeetingPageController(MeetingPageServices services, MeetingEntry entry, MeetingPageHost& host,
                          std::unique_ptr<Clock> clock = nullptr, QObject* parent = nullptr);
    ~MeetingPageController() override;

    const MeetingEntry& entry() const { return m_entry; }

    // After the first frame; the view calls it once.
    void dispatch();

    // The start of a form that passed its gate as `pass`.
    QCoro::Task<void> autoStart(PreMeetingForm form, StartGatePass pass);
    QCoro::Task<void> resumeActiveMeeting(QString meetingId);
    QCoro::Task<void> resumePausedMeeting(QString meetingId);
    QCoro::Task<void> resumeMeeting(QString meetingId);
    // A start or resume that could not go on: logged, and the entry error
    // while the page is shown.
    void onInitFail(const QString& step, std::exception_ptr error);
    void onInitFail(const QString& step, const Fail& failure);

    QCoro::Task<void> pauseMeeting();
    QCoro::Task<void> endMeeting();
    QCoro::Task<void> showForceEndDialog(QString meetingId);
    QCoro::Task<void> loadFinals(QString meetingId);
    QCoro::Task<void> loadSpeakers(QString meetingId);
    void maybeRefreshSpeakers();

    // The star of a final line of the current meeting: shown at once and
    // taken back when the core could not store it; false only then.
    QCoro::Task<bool> toggleKey(QString segmentId);
    // A speaker's name (none clears it), stored by the core.
    QCoro::Task<Result<void>> labelSpeaker(QString meetingId, int speakerId, std::optional<QString> label);

    // Each item of the core's transcript and meeting-state streams.
    void onTranscriptItem(const AsyncValue<TranscriptUpdate>& next);
    void onMeetingStateItem(const AsyncValue<MeetingState>& next);

private:
    class StartWatcher;
    class ResumeWatcher;

    QCoro::Task<void> runStart(PreMeetingForm form, StartGatePass pass);
    // `step` names the flow in the log when it fails.
    QCoro::Task<void> runResume(QString meetingId, MeetingResumeFlow flow, QString step);
    QCoro::Task<bool> endOtherCurrentMeeting(std::optional<QString> target, bool starting);
    QCoro::Task<void> persistMaterials(QString meetingId, PreMeetingForm form);

    // `service`, or the reason the services could not be had, thrown.
    template <typename T>
    const T& have(const T& service) const
    {
        if (m_services.unavailable)
            std::rethrow_exception(m_services.unavailable);
        return service;
    }

    bool isShown() const;
    void failInit(const QString& step, const QString& text, const QString& message);
    void leaveForPostMeeting(const QString& meetingId);
    void showMeeting(const QString& meetingId);
    void takeRecordingNotice(const MeetingState& event);
    void takeLatestRecordingNotice();

    const MeetingPageServices m_services;
    const MeetingEntry m_entry;
    MeetingPageHost& m_host;
    std::unique_ptr<Clock> m_clock;
    bool m_dispatched = false;
    // The entry replaced a meeting that was still current: the controller's
    // flags and the transcript are cleared once that meeting is released.
    bool m_resetOnRelease = false;
    // Navigation to the post-meeting page happened; a later end event for
    // the same meeting does not navigate again.
    bool m_left = false;
    // When an interrupted meeting was resumed, until its finals tell how
    // much of it was recorded before.
    std::optional<qint64> m_recoveredAtMs;
};

// The page's controller over the services and holders of `container`,
// hearing the core's streams for as long as it lives.
std::unique_ptr<MeetingPageController> composeMeetingPageController(ProviderContainer& container, MeetingEntry entry,
                                                                    MeetingPageHost& host,
                                                                    std::unique_ptr<Clock> clock = nullptr);

} // namespace cf
