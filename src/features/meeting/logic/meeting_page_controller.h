#pragma once

#include <exception>
#include <functional>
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
#include "platform/state/provider_container.h"
#include "platform/state/state_controller.h"
#endif

namespace cf {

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
    // The cloud features are off: the meeting records locally only, with
    // no live transcription.
    bool liveTranscriptionOff = false;

    bool operator==(const MeetingPageViewState&) const = default;
};

// The meeting page without its widgets: the dispatch of the entry, the
// start, the three resume flows and the running meeting. Results of an
// await are applied only while the page is still shown and this object
// still lives; the host may go at any await.
class MeetingPageController final : public StateController<MeetingPageViewState> {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MeetingPageController)

public:
    // Reads the controllers from `container` and listens to the core's
    // streams for as long as it lives. Without a clock it takes the event
    // loop's.
    MeetingPageController(ProviderContainer& container, MeetingEntry entry, MeetingPageHost& host,
                          std::unique_ptr<Clock> clock = nullptr, QObject* parent = nullptr);
    ~MeetingPageController() override;

    const MeetingEntry& entry() const { return m_entry; }

    // After the first frame; the view calls it once.
    void dispatch();

    QCoro::Task<void> autoStart(PreMeetingForm form);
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

private:
    // Which flow handed over to the one being entered, so the active and
    // the paused return hand over at most once between them.
    enum class HandOver { none, fromActive, fromPaused };

    QCoro::Task<void> runStart(PreMeetingForm form);
    QCoro::Task<void> runResumeActive(QString meetingId, HandOver from);
    QCoro::Task<void> runResumePaused(QString meetingId, HandOver from);
    QCoro::Task<void> runResume(QString meetingId);
    QCoro::Task<void> continuePaused(QString meetingId);
    QCoro::Task<bool> offerCancelOfRunningTransition();
    QCoro::Task<bool> endOtherCurrentMeeting(std::optional<QString> target, bool starting);
    QCoro::Task<void> persistMaterials(QString meetingId, PreMeetingForm form);
    // Whether the meeting shown goes without live transcription; the
    // switch cannot change while a meeting is current.
    QCoro::Task<void> readLiveTranscription();

    bool isShown() const;
    void failInit(const QString& step, const QString& text, const QString& message);
    void update(const std::function<void(MeetingPageViewState&)>& change);
    void leaveForPostMeeting(const QString& meetingId);
    void showMeeting(const QString& meetingId);
    void onTranscriptItem(const AsyncValue<TranscriptUpdate>& next);
    void onMeetingStateItem(const AsyncValue<MeetingState>& next);
    void takeRecordingNotice(const MeetingState& event);
    void takeLatestRecordingNotice();

    ProviderContainer& m_container;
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

} // namespace cf
