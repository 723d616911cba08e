#pragma once

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include <QDateTime>
#include <QList>
#include <QString>

// moc cannot parse the concepts of the coroutine headers.
#ifndef Q_MOC_RUN
#include <qcoro/qcorotask.h>

#include "features/postmeeting/logic/note_format.h"
#include "features/postmeeting/logic/postmeeting_controller.h"
#include "features/postmeeting/logic/postmeeting_page_host.h"
#include "features/postmeeting/logic/postmeeting_stats_sink.h"
#include "features/speakers/logic/speaker_entry.h"
#include "native/generated/core_types.h"
#include "platform/async/clock.h"
#include "platform/state/async_value.h"
#endif
#include "platform/state/state_controller.h"

namespace cf {

class ImportFailureReasons;
class MeetingService;
class NoteGenerationFailures;
class MeetingsListController;
class NoteService;
struct PostMeetingSnapshot;
class PostMeetingTranscriptController;
class PostMeetingTranscriptService;
class PreferencesService;
class ProviderContainer;
class SpeakersController;
class TranscriptEditController;

// What the post-meeting page works with: the services it reaches the core
// through and the holders it shares with the rest of the application.
struct PostMeetingPageServices {
    std::shared_ptr<const NoteService> notes;
    std::shared_ptr<const MeetingService> meetings;
    std::shared_ptr<const PostMeetingTranscriptService> transcriptService;
    std::shared_ptr<PreferencesService> preferences;
    std::shared_ptr<const ImportFailureReasons> importFailures;
    std::shared_ptr<NoteGenerationFailures> noteFailures;
    std::shared_ptr<PostMeetingController> note;
    std::shared_ptr<PostMeetingTranscriptController> transcript;
    std::shared_ptr<TranscriptEditController> edits;
    std::shared_ptr<MeetingsListController> meetingsList;
    std::shared_ptr<SpeakersController> speakers;
    // Why the services could not be had (no core yet): the page still
    // opens, and each of its flows that reaches the core fails with it.
    std::exception_ptr unavailable;
};

// The page's own fields; the note itself is PostMeetingController's.
struct PostMeetingPageViewState {
    // A page load, save, share or export is running.
    bool busy = true;
    // The text of the last failure (load, generation, save, share, export,
    // aborted import).
    std::optional<QString> errorMessage;
    // The core reports a note for the meeting.
    bool hasNote = true;
    // The last generation asked for was refused because the cloud features
    // are off: errorMessage says so, and the way to the switch goes with it.
    bool generationNeedsCloud = false;
    // A note generation is running for the meeting.
    bool generating = false;
    // The end of the generation cooldown.
    std::optional<QDateTime> regenCooldownUntil;
    bool sidePanelOpen = false;
    // The user opened, closed or switched the side panel; loads no longer
    // open or close it.
    bool sidePanelTouched = false;
    // The meeting is an audio import whose transcription has not finished.
    bool importing = false;
    // The meeting is an import that failed, with the reason shown for it:
    // there is no transcript to read and no note to generate.
    std::optional<QString> importFailure;
    // Summed length of the meeting's network gaps.
    qint64 networkGapTotalMs = 0;
    bool sidePanelShowsQa = false;
    bool noteEditing = false;
    // Recordings are kept: the network-gap banner's wording.
    bool recordingEnabled = false;

    bool operator==(const PostMeetingPageViewState&) const = default;
};

// The post-meeting page without its widgets: the load sequence, note
// generation with its cooldown, the reactions to the core's meeting-state
// events and the note actions (save, discard, share, export). An await's
// result is applied only while the page is shown (and, for loads and
// generations, still shows the same meeting); the host may go at any await.
// stateChanged() also tells of a change of the note or of the meetings list.
class PostMeetingPageController final : public StateController<PostMeetingPageViewState> {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PostMeetingPageController)

public:
    static constexpr std::chrono::seconds kRegenCooldown{30};
    // A lost ended event must not leave the page generating for ever.
    static constexpr std::chrono::seconds kGeneratingRecheck{12};
    // The application sidebar's width, and the content width from which the
    // side panel opens beside the note.
    static constexpr int kSidebarWidth = 220;
    static constexpr int kSidePanelBesideWidth = 1080;

    // The core's meeting-state stream reaches it through onMeetingStateItem.
    PostMeetingPageController(PostMeetingPageServices services, QString meetingId, PostMeetingPageHost& host,
                              std::unique_ptr<Clock> clock = nullptr, PostMeetingStatsSink stats = {});
    ~PostMeetingPageController() override;

    const PostMeetingViewState& note() const;
    const QString& meetingId() const { return m_meetingId; }

    // Derived at every read.
    bool actionsDisabled() const;
    bool inRegenCooldown() const;
    int contentWidth() const;
    // The meetings list's entry of this meeting; none while the list has no
    // data or no such entry.
    std::optional<Meeting> meeting() const;
    // That entry's title, or "无标题会议".
    QString meetingTitle() const;
    // The empty-note guide's line on the meeting's transcript and speakers.
    QString guideCountsText() const;

    // After the first frame: clears the note and transcript holders, then
    // loads, and fetches the shared meetings list when it holds none. The
    // view calls it once.
    void enter();
    // The router reused the page for another meeting.
    void setMeetingId(const QString& meetingId);

    QCoro::Task<void> loadPage();
    // The stored note again, after the core rewrote where it names the
    // meeting or a speaker (a rename, a label); edits stay in the editor.
    QCoro::Task<void> reloadNote();
    // Every attempt, made or refused, starts the cooldown; a refusal's or
    // failure's reason stays shown through it.
    QCoro::Task<void> generateNote();
    void startRegenCooldown();

    // Editing of the note body.
    void enterEdit();
    // Every change of the editor's text.
    void editText(const QString& text);
    // Stores the note holder's text; true when it was stored. "已保存" is
    // shown only then, and only what was stored counts as saved.
    QCoro::Task<bool> saveEdits();
    // "完成编辑": saves, and leaves edit mode when nothing is left unsaved.
    QCoro::Task<bool> doneEditing();
    // "取消": back to the last loaded or saved text, which it answers.
    QString discard();
    // Before share and export with unsaved edits: save, go on with the
    // stored note, or stop.
    QCoro::Task<bool> confirmDirtyBeforeAction(QString actionWord);
    QCoro::Task<void> shareNoteLink();
    void showShareDialog(const QString& url, const QString& password);
    enum class ShareValue { link, password };
    // The share dialog's copy buttons.
    void copyShareValue(const QString& text, ShareValue what);
    QCoro::Task<void> exportNote();
    QCoro::Task<std::optional<NoteFormat>> showFormatMenu();

    // The side panel.
    void toggleTranscriptPanel();
    void toggleQaPanel();
    void closeSidePanel();
    void setSidePanelShowsQa(bool showsQa);
    // The empty-note guide's "直接查看转写原文".
    void openSidePanel();

    void goToMeetings();
    void goToNewMeeting();
    // A failed import's "重新导入" and "删除".
    void goToImport();
    QCoro::Task<void> deleteFailedImport();
    // The importing and failed-import views fill the body without the side panel.
    bool showsBodyAlone() const;

    // Each item of the core's meeting-state stream.
    void onMeetingStateItem(const AsyncValue<MeetingState>& next);

signals:
    // The shared transcript changed: the guide's counts, and a held edit
    // whose segment may have reloaded.
    void transcriptChanged();
    // The speakers changed: the guide's counts.
    void speakersChanged();

private:
    void toggleSidePanel(bool qa);
    bool isShown() const;
    bool showsMeeting(const QString& meetingId) const;
    std::shared_ptr<PostMeetingController> noteController() const;
    void clearHolders();
    void applyLoadedNote(const QString& markdown);
    void applySnapshot(const PostMeetingSnapshot& snapshot);
    void cancelCooldown();
    void onMeetingState(const MeetingState& event);
    // A new attempt: the reason the last one gave is no longer shown.
    void forgetGenerationFailure();
    void setGenerating(bool generating);
    void scheduleGeneratingRecheck();
    QCoro::Task<void> recheckGenerating(QString meetingId);
    void onSpeakersChanged();

    // `service`, or the reason the services could not be had, thrown.
    template <typename T>
    const T& have(const T& service) const
    {
        if (m_services.unavailable)
            std::rethrow_exception(m_services.unavailable);
        return service;
    }

    const PostMeetingPageServices m_services;
    QString m_meetingId;
    PostMeetingPageHost& m_host;
    std::unique_ptr<Clock> m_clock;
    PostMeetingStatsSink m_stats;
    std::unique_ptr<ClockTimer> m_cooldownTimer;
    std::unique_ptr<ClockTimer> m_recheckTimer;
    bool m_entered = false;
    // The speakers as last heard, to tell a label's change from a load.
    QList<SpeakerEntry> m_speakers;
    // Why the meeting's last generation made no note: the one asked for
    // here, or the one the core ran by itself (told by its ended event, or
    // kept by noteFailures for a page opened after it). Every reload shows
    // it; the next attempt or success takes it away.
    std::optional<QString> m_generationFailure;
};

// The page's controller over the services and holders of `container`,
// hearing the core's meeting-state stream for as long as it lives.
std::unique_ptr<PostMeetingPageController> composePostMeetingPageController(ProviderContainer& container,
                                                                            QString meetingId,
                                                                            PostMeetingPageHost& host,
                                                                            std::unique_ptr<Clock> clock = nullptr,
                                                                            PostMeetingStatsSink stats = {});

} // namespace cf
