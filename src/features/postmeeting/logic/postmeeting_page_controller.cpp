/*
 * Drives the post-meeting page's state without any widgets. composePostMeetingPageController
 * gathers services and holders from the provider container and feeds the core's meeting-state
 * stream into onMeetingStateItem, while the constructor re-emits holder changes as this
 * controller's own signals. enter or setMeetingId clears the shared holders and starts loadPage,
 * which reads a snapshot, applies note text, import status and side-panel defaults, then loads the
 * transcript in the background. Generation, save, share, export and delete run as coroutines that
 * capture the meeting id and a QPointer, and drop their results once the page is gone, hidden or,
 * for loads and generations, showing another meeting. Two timers, for the cooldown and the
 * generating recheck, run on the injected clock, and m_generationFailure carries a generation's
 * failure text across reloads.
 */
#include "features/postmeeting/logic/postmeeting_page_controller.h"

#include <exception>
#include <memory>
#include <utility>

#include <QPointer>

#include "core/config/preferences_service.h"
#include "core/config/settings.h"
#include "core/errors/guard_service_call.h"
#include "core/logging/cf_log.h"
#include "core/meetings/meetings_list_controller.h"
#include "core/providers/core_providers.h"
#include "core/routing/route_paths.h"
#include "core/services/meeting_service.h"
#include "core/session/import_failures.h"
#include "core/session/note_generation_failures.h"
#include "features/postmeeting/logic/note_service.h"
#include "features/postmeeting/logic/postmeeting_snapshot.h"
#include "features/postmeeting/logic/postmeeting_transcript_controller.h"
#include "features/postmeeting/logic/postmeeting_transcript_edit_controller.h"
#include "features/postmeeting/logic/postmeeting_transcript_service.h"
#include "features/postmeeting/logic/recording_preference.h"
#include "features/speakers/logic/speakers_controller.h"
#include "platform/async/spawn.h"
#include "platform/state/provider_container.h"

namespace cf {

namespace {

// Log tag passed to cfWarn, cfInfo and cfError in this file.
const QString kTag = QStringLiteral("postmeeting");
// User-facing fallbacks: the title when the list has no entry or an empty title, the
// aborted-import reason when the event carries none, the text for an unexpected generation
// failure, the empty-note message, and the clipboard error.
const QString kUntitled = QStringLiteral("无标题会议");
const QString kTranscriptionFailed = QStringLiteral("转写失败");
const QString kGenerationFailed = QStringLiteral("生成失败，请重试");
const QString kNothingToSummarise = QStringLiteral("本场会议没有可用于生成纪要的转写内容");
const QString kCopyFailed = QStringLiteral("复制失败，请重试");

QString userMessageOf(const Fail& failure)
{
    // Only the error's user message reaches the page; generateNote logs message() separately for
    // unexpected failures.
    return failure.error().userMessage();
}

// Keeps the holder alive until its load ends: the page may go meanwhile, and
// an account change drop the container's reference.
template <typename Holder, typename T>
QCoro::Task<void> whileHeld([[maybe_unused]] std::shared_ptr<Holder> holder, QCoro::Task<T> load)
{
    // The parameter is never read: holding the shared_ptr by value in the coroutine frame keeps
    // its count raised until load completes.
    co_await load;
}

// The same speakers with another name for one of them, as a label's save or
// delete leaves them; not a load of another list.
bool labelChanged(const QList<SpeakerEntry>& before, const QList<SpeakerEntry>& now)
{
    // Equal lists mean nothing changed, and a size change means a load or a removal rather than a
    // label edit.
    if (before.size() != now.size() || before == now)
        return false;
    // Ids are compared position by position, so a reordered list counts as another list. For
    // example, same ids in the same order with one entry differing elsewhere gives true, while
    // swapping two ids gives false at the first position.
    for (qsizetype i = 0; i < before.size(); ++i) {
        if (before[i].speakerId != now[i].speakerId)
            return false;
    }
    return true;
}

} // namespace

PostMeetingPageController::PostMeetingPageController(PostMeetingPageServices services, QString meetingId,
                                                     PostMeetingPageHost& host, std::unique_ptr<Clock> clock,
                                                     PostMeetingStatsSink stats)
    : StateController(PostMeetingPageViewState{})
    , m_services(std::move(services))
    , m_meetingId(std::move(meetingId))
    , m_host(host)
    , m_clock(clock ? std::move(clock) : makeEventLoopClock())
    , m_stats(std::move(stats))
{
    // The note holder and the speakers holder are used without a null check here and below, so
    // composition must always supply them; note changes redraw views bound to the page.
    connect(m_services.note.get(), &ControllerBase::stateChanged, this, &PostMeetingPageController::stateChanged);
    if (m_services.meetingsList)
        connect(m_services.meetingsList.get(), &ControllerBase::stateChanged, this,
                &PostMeetingPageController::stateChanged);
    // meetingsList and transcript are null when composition caught a failure, hence the checks;
    // transcript changes get their own signal rather than stateChanged.
    if (m_services.transcript)
        connect(m_services.transcript.get(), &ControllerBase::stateChanged, this,
                &PostMeetingPageController::transcriptChanged);
    // Seeded before connecting, so the first onSpeakersChanged compares against the list as it was
    // at construction rather than an empty one, which labelChanged would take as a size change.
    m_speakers = m_services.speakers->state().speakers;
    connect(m_services.speakers.get(), &ControllerBase::stateChanged, this,
            &PostMeetingPageController::onSpeakersChanged);
    // recordingEnabled starts false in the view state and keeps that value until the preference
    // reports one; each reported value overwrites it.
    followRecordingEnabled(m_services.preferences, this, [this](bool enabled) {
        update([enabled](PostMeetingPageViewState& v) { v.recordingEnabled = enabled; });
    });
}

std::unique_ptr<PostMeetingPageController> composePostMeetingPageController(ProviderContainer& container,
                                                                            QString meetingId,
                                                                            PostMeetingPageHost& host,
                                                                            std::unique_ptr<Clock> clock,
                                                                            PostMeetingStatsSink stats)
{
    // These reads sit outside the try, so a throw from them reaches the caller, unlike the
    // core-backed reads below.
    PostMeetingPageServices services;
    services.preferences = container.read(preferencesServiceProvider);
    services.importFailures = container.read(importFailureReasonsProvider);
    services.noteFailures = container.read(noteGenerationFailuresProvider);
    services.note = container.controller(postMeetingControllerProvider);
    services.speakers = container.controller(speakersControllerProvider);
    // The block stops at the first throw, so later members stay null. For example, if
    // meetingServiceProvider throws, notes is set but transcriptService, transcript, edits and
    // meetingsList stay empty, which the controller's null checks allow for.
    try {
        services.notes = container.read(noteServiceProvider);
        services.meetings = container.read(meetingServiceProvider);
        services.transcriptService = container.read(postMeetingTranscriptServiceProvider);
        services.transcript = container.controller(postMeetingTranscriptControllerProvider);
        services.edits = container.controller(transcriptEditControllerProvider);
        services.meetingsList = container.controller(meetingsListProvider);
    } catch (...) {
        // The page still opens: each of its flows fails with this, as a
        // core that cannot be had fails it.
        services.unavailable = std::current_exception();
    }
    auto controller = std::make_unique<PostMeetingPageController>(std::move(services), std::move(meetingId), host,
                                                                  std::move(clock), std::move(stats));
    // A raw pointer is captured by the listener; page is also passed as the listen context, and
    // the returned unique_ptr keeps owning the controller.
    PostMeetingPageController* page = controller.get();
    // The previous item is ignored and only the new one is handed on; onMeetingStateItem does the
    // filtering.
    container.listen(meetingStateStreamProvider, page,
                     [page](const std::optional<AsyncValue<MeetingState>>&, const AsyncValue<MeetingState>& next) {
                         page->onMeetingStateItem(next);
                     });
    return controller;
}

PostMeetingPageController::~PostMeetingPageController()
{
    // The timers go before the clock that runs them.
    m_cooldownTimer.reset();
    m_recheckTimer.reset();
}

const PostMeetingViewState& PostMeetingPageController::note() const
{
    // Reads through the shared holder, so it shows whatever text the holder has, edits included.
    return noteController()->state();
}

std::shared_ptr<PostMeetingController> PostMeetingPageController::noteController() const
{
    return m_services.note;
}

bool PostMeetingPageController::actionsDisabled() const
{
    // Any running operation, a note that is not loaded or absent, or an import in progress or
    // failed disables the actions. The only combination that enables them is busy false,
    // generating false, loaded true, hasNote true, importing false and no importFailure.
    return state().busy || state().generating || !note().loaded || !state().hasNote || state().importing ||
           state().importFailure.has_value();
}

bool PostMeetingPageController::showsBodyAlone() const
{
    // The optional converts to bool: any stored failure reason counts, even an empty one.
    return state().importing || state().importFailure;
}

bool PostMeetingPageController::inRegenCooldown() const
{
    // No stored deadline means no cooldown. Because this compares with the clock, it reads false
    // once now reaches the deadline, even before the timer clears the field; for example, with a
    // deadline at t+30s and now at t+30s it reads false.
    return state().regenCooldownUntil && m_clock->now() < *state().regenCooldownUntil;
}

int PostMeetingPageController::contentWidth() const
{
    // Nothing clamps the result. For example, a 1300-pixel window gives 1080, exactly
    // kSidePanelBesideWidth, while a window narrower than the sidebar gives a negative width.
    return m_host.windowWidth() - kSidebarWidth;
}

std::optional<Meeting> PostMeetingPageController::meeting() const
{
    if (!m_services.meetingsList)
        return std::nullopt;
    // The list state is copied; a null from valueOrNull means there is no data to search yet.
    const AsyncValue<QList<Meeting>> list = m_services.meetingsList->state();
    const QList<Meeting>* meetings = list.valueOrNull();
    if (!meetings)
        return std::nullopt;
    // Linear scan; the first entry with this id wins.
    for (const Meeting& entry : *meetings) {
        if (entry.id == m_meetingId)
            return entry;
    }
    return std::nullopt;
}

QString PostMeetingPageController::meetingTitle() const
{
    const std::optional<Meeting> entry = meeting();
    // An entry with an empty title falls back just as a missing entry does.
    if (!entry || entry->title.isEmpty())
        return kUntitled;
    return entry->title;
}

QString PostMeetingPageController::guideCountsText() const
{
    // Without a transcript holder the count is zero and the guide shows the ready line. The
    // speaker count is used only when segments exist; for example, 42 segments and 3 speakers fill
    // %1 with 42 and %2 with 3.
    const qsizetype segments = m_services.transcript ? m_services.transcript->state().segments.size() : 0;
    const qsizetype speakers = m_services.speakers->state().speakers.size();
    if (segments == 0)
        return QStringLiteral("本场会议的转写内容已就绪");
    return QStringLiteral("共 %1 段转写 · %2 位说话人").arg(segments).arg(speakers);
}

void PostMeetingPageController::onSpeakersChanged()
{
    // exchange stores the new list and returns the old one in one step, so the next call compares
    // against this list.
    const QList<SpeakerEntry> before = std::exchange(m_speakers, m_services.speakers->state().speakers);
    // Emitted for every change, whether it is a label change or a full load.
    emit speakersChanged();
    // A speaker named or unnamed: the note names them anew.
    if (labelChanged(before, m_speakers))
        spawn(reloadNote());
}

bool PostMeetingPageController::isShown() const
{
    return m_host.isShown();
}

bool PostMeetingPageController::showsMeeting(const QString& meetingId) const
{
    return isShown() && m_meetingId == meetingId;
}

void PostMeetingPageController::clearHolders()
{
    // The shared holders are emptied so the previous meeting's note and transcript are not shown
    // while the new one loads; the results of clear are discarded.
    noteController()->clear();
    if (m_services.transcript)
        (void)m_services.transcript->clear();
    if (m_services.edits)
        (void)m_services.edits->clear();
}

void PostMeetingPageController::applyLoadedNote(const QString& markdown)
{
    // The editor's text is the user's: a reload while editing only moves
    // the text that "取消" goes back to.
    const std::shared_ptr<PostMeetingController> holder = noteController();
    // Either page edit mode or unsaved holder text counts. For example, a speaker rename arriving
    // while the user types keeps the typed text and only updates the base that discard returns to.
    if (state().noteEditing || holder->state().dirty)
        holder->loadBehindEdits(markdown);
    else
        holder->load(markdown);
}

void PostMeetingPageController::enter()
{
    // A second call is a no-op, so the holders are not cleared twice and loads are not duplicated.
    if (m_entered)
        return;
    m_entered = true;
    clearHolders();
    spawn(loadPage());
    // The toolbar's title and rename follow the shared list.
    const std::shared_ptr<MeetingsListController> list = m_services.meetingsList;
    // The fetch runs silently and only when the list holds no data; whileHeld keeps the list
    // holder alive until it ends.
    if (list && !MeetingsListController::holdsData(list->state()))
        spawn(whileHeld(list, list->loadSilent()));
}

void PostMeetingPageController::setMeetingId(const QString& meetingId)
{
    // The same id resets nothing and reloads nothing.
    if (meetingId == m_meetingId)
        return;
    m_meetingId = meetingId;
    clearHolders();
    // Both timers are dropped so a cooldown or recheck scheduled for the old meeting cannot act on
    // the new one. The kept failure is cleared so loadPage reads the new meeting's failure from
    // noteFailures.
    cancelCooldown();
    m_recheckTimer.reset();
    m_generationFailure.reset();
    // Per-meeting view fields are reset, and sidePanelTouched false lets the next snapshot choose
    // the panel again; busy, hasNote, importing and errorMessage are left for loadPage to set.
    update([](PostMeetingPageViewState& v) {
        v.generationNeedsCloud = false;
        v.noteEditing = false;
        v.sidePanelTouched = false;
        v.sidePanelShowsQa = false;
        v.regenCooldownUntil.reset();
    });
    spawn(loadPage());
}

QCoro::Task<void> PostMeetingPageController::reloadNote()
{
    // The QPointer and the copied id let the method tell, after the await, whether the page still
    // exists and still shows the same meeting.
    const QPointer<PostMeetingPageController> self(this);
    const QString meetingId = m_meetingId;
    // Before the first load there is nothing on screen to refresh; loadPage brings the current
    // text instead.
    if (!noteController()->state().loaded)
        co_return;
    // have throws the composition failure here when the services could not be had.
    const std::shared_ptr<const NoteService> notes = have(m_services.notes);
    const Result<QString> exported = co_await notes->exportMarkdown(meetingId);
    if (!self || !self->showsMeeting(meetingId))
        co_return;
    // A failure leaves the text on screen as it was; the next load shows it.
    if (const Success<QString>* done = exported.success())
        applyLoadedNote(done->value());
}

QCoro::Task<void> PostMeetingPageController::loadPage()
{
    const QPointer<PostMeetingPageController> self(this);
    const QString meetingId = m_meetingId;
    // Captures self and the id by value, so it can be handed to the snapshot reader and called
    // after any await.
    const auto stillHere = [self, meetingId] { return self && self->showsMeeting(meetingId); };
    // have runs for each core service before any state changes, so an unavailable core throws
    // before busy is set.
    PostMeetingSnapshotServices services{have(m_services.notes), have(m_services.meetings),
                                         have(m_services.transcriptService), m_services.importFailures};

    // The store is consulted only when nothing is kept, so a failure kept on this page, for
    // example from an ended event, takes precedence.
    if (!m_generationFailure && m_services.noteFailures)
        m_generationFailure = m_services.noteFailures->failureOf(meetingId);
    // errorMessage is replaced, not only cleared: through the reload it shows the kept generation
    // failure or nothing. The gap total and importing reset until the snapshot supplies them.
    update([&](PostMeetingPageViewState& v) {
        v.busy = true;
        v.errorMessage = m_generationFailure;
        v.networkGapTotalMs = 0;
        v.importing = false;
    });
    // Generating starts false and the recheck timer is dropped; applySnapshot turns it back on
    // when the snapshot reports a running generation.
    setGenerating(false);

    // Named before the co_await: see src/platform/async/README.md.
    QCoro::Task<std::optional<PostMeetingSnapshot>> reading =
        readPostMeetingSnapshot(std::move(services), meetingId, stillHere);
    const std::optional<PostMeetingSnapshot> snapshot = co_await reading;
    // A missing snapshot, a page that is gone or a changed meeting ends the load here without
    // applying anything, including busy.
    if (!snapshot || !stillHere())
        co_return;
    applySnapshot(*snapshot);
    // busy clears only after the snapshot is applied, so the actions stay disabled until the note
    // and flags agree.
    update([](PostMeetingPageViewState& v) { v.busy = false; });
    // Not awaited: the note is usable before the transcript arrives.
    const std::shared_ptr<PostMeetingTranscriptController> holder = have(m_services.transcript);
    // Because this is spawned, loadPage completes once the note is shown, and whileHeld keeps the
    // transcript holder alive even if the page goes meanwhile.
    spawn(whileHeld(holder, holder->load(meetingId)));
}

void PostMeetingPageController::applySnapshot(const PostMeetingSnapshot& snapshot)
{
    // Shared by both orderings below: a successful export goes through applyLoadedNote, which
    // respects edits, while a failed one only sets errorMessage and leaves the holder's text.
    const auto applyExported = [&] {
        if (const Success<QString>* done = snapshot.exported.success())
            applyLoadedNote(done->value());
        else
            update([&](PostMeetingPageViewState& v) { v.errorMessage = userMessageOf(*snapshot.exported.failure()); });
    };
    // Without a note the core exports the transcript, which must never be
    // drawn as the note: of the text and the answer, the text goes first
    // only when it is a note (the page draws each change).
    const bool textIsNote = snapshot.hasNote.value_or(state().hasNote);
    if (textIsNote)
        applyExported();
    // Width is read once per snapshot; a later resize neither opens nor closes the panel.
    const bool wide = contentWidth() >= kSidePanelBesideWidth;
    update([&](PostMeetingPageViewState& v) {
        v.hasNote = textIsNote;
        if (!v.sidePanelTouched)
            v.sidePanelOpen = snapshot.hasNote.value_or(true) && wide;
        // Import status and the gap total apply only when the snapshot carries them; otherwise the
        // values set at the start of loadPage stay.
        if (const std::optional<PostMeetingImportStatus>& status = snapshot.importStatus) {
            v.importing = status->importing;
            v.importFailure = status->importFailure;
        }
        if (snapshot.networkGapTotalMs)
            v.networkGapTotalMs = *snapshot.networkGapTotalMs;
    });
    if (!textIsNote)
        applyExported();
    // Only a reported running generation switches this on, which also starts the recheck timer;
    // false or unknown leaves it false from loadPage's start.
    if (snapshot.generating.value_or(false) && !state().generating)
        setGenerating(true);
}

QCoro::Task<void> PostMeetingPageController::generateNote()
{
    const QPointer<PostMeetingPageController> self(this);
    const QString meetingId = m_meetingId;
    // Captures the frame's locals by reference and is called only within this coroutine.
    const auto stillHere = [&self, &meetingId] { return self && self->showsMeeting(meetingId); };
    const std::shared_ptr<const NoteService> notes = have(m_services.notes);
    const std::shared_ptr<const PreferencesService> preferences = m_services.preferences;

    // Before the first await, generating is set and any kept or stored failure is dropped, so the
    // button greys out at once and a reload during the request does not bring the old reason back.
    setGenerating(true);
    m_generationFailure.reset();
    if (m_services.noteFailures)
        m_services.noteFailures->forget(meetingId);
    update([](PostMeetingPageViewState& v) {
        v.errorMessage.reset();
        v.generationNeedsCloud = false;
    });
    // Only a stored detailed style maps to SummaryStyle::detailed; every other NoteStyle maps to
    // action items.
    const Result<NoteStyle> storedStyle = co_await preferences->read(settings::noteStyle);
    // An unreadable setting generates in the default style.
    const NoteStyle noteStyle =
        storedStyle.success() ? storedStyle.success()->value() : settings::noteStyle.defaultValue;
    const SummaryStyle style = noteStyle == NoteStyle::detailed ? SummaryStyle::detailed : SummaryStyle::actionItems;

    const Result<MeetingNote> answer = co_await notes->regenerate(meetingId, style);
    std::optional<QString> failureText;
    bool needsCloud = false;
    // Unexpected failures are logged with their technical message and shown with the generic text.
    // Expected failures show their own user message, and only a cloudDisabled code sets
    // needsCloud.
    if (const Fail* failure = answer.failure()) {
        if (failure->isUnexpected()) {
            cfWarn(kTag, QStringLiteral("regenerateNote failed (非 ApiError)"), failure->error().message());
            failureText = kGenerationFailed;
        } else {
            failureText = userMessageOf(*failure);
            needsCloud = failure->error().code() == CfErrorCode::cloudDisabled;
        }
    }
    // If the page went or shows another meeting, the result is dropped and no cooldown starts.
    if (!stillHere())
        co_return;
    // A failure is kept in m_generationFailure so later reloads keep showing it; a success reloads
    // the whole page and waits for that reload.
    if (failureText) {
        m_generationFailure = failureText;
        update([&](PostMeetingPageViewState& v) {
            v.errorMessage = failureText;
            v.generationNeedsCloud = needsCloud;
        });
    } else {
        co_await loadPage();
    }
    if (!stillHere())
        co_return;

    // The cooldown starts after success and failure alike, but only once the page is confirmed
    // current.
    startRegenCooldown();
    // The core is asked whether a generation still runs after regenerate returned; a failed query
    // is only logged and then handled as not running.
    const Result<bool> still = co_await notes->isGenerating(meetingId);
    if (const Fail* failure = still.failure())
        cfWarn(kTag, QStringLiteral("isNoteGenerating re-query failed"), describeFailure(*failure));
    if (!stillHere())
        co_return;
    // While the core still answers true, generating stays on, and the recheck timer or the ended
    // event ends it.
    if (const Success<bool>* answered = still.success(); answered && answered->value())
        co_return;
    setGenerating(false);
    // The core answers an empty note when there is nothing to summarise:
    // without a word the button would only grey out for the cooldown.
    const Success<MeetingNote>* generated = answer.success();
    // Only a successful but blank answer, on a page with no note and no other error, shows the
    // nothing-to-summarise text; for example, content of only spaces and newlines trims to empty.
    if (generated && generated->value().content.trimmed().isEmpty() && !state().hasNote && !state().errorMessage)
        update([](PostMeetingPageViewState& v) { v.errorMessage = kNothingToSummarise; });
}

void PostMeetingPageController::startRegenCooldown()
{
    // Any running cooldown timer is dropped first, so back-to-back attempts leave one pending
    // timer and the latest deadline.
    cancelCooldown();
    // For example, now at t gives a deadline of t+30s with the 30-second kRegenCooldown.
    const QDateTime until = m_clock->now().addSecs(kRegenCooldown.count());
    update([&](PostMeetingPageViewState& v) { v.regenCooldownUntil = until; });
    const QPointer<PostMeetingPageController> self(this);
    // The timer holds a QPointer so it does nothing once the controller is gone, and it resets its
    // own handle so m_cooldownTimer is null after firing.
    m_cooldownTimer = m_clock->singleShot(kRegenCooldown, [self] {
        if (!self)
            return;
        self->m_cooldownTimer.reset();
        // On a hidden page the deadline stays stored; inRegenCooldown still reads false once it
        // has passed, because it compares with the clock.
        if (!self->isShown())
            return;
        self->update([](PostMeetingPageViewState& v) { v.regenCooldownUntil.reset(); });
    });
}

void PostMeetingPageController::cancelCooldown()
{
    m_cooldownTimer.reset();
}

void PostMeetingPageController::setGenerating(bool generating)
{
    // The flag is written first. Turning it off drops any pending recheck, while turning it on
    // schedules one only when none is pending, so repeated true calls do not stack timers.
    update([&](PostMeetingPageViewState& v) { v.generating = generating; });
    if (!generating) {
        m_recheckTimer.reset();
        return;
    }
    if (!m_recheckTimer)
        scheduleGeneratingRecheck();
}

void PostMeetingPageController::scheduleGeneratingRecheck()
{
    const QPointer<PostMeetingPageController> self(this);
    // The id is captured when the timer is scheduled, so a timer that fires after setMeetingId
    // switched meetings does nothing.
    const QString meetingId = m_meetingId;
    m_recheckTimer = m_clock->singleShot(kGeneratingRecheck, [self, meetingId] {
        if (!self)
            return;
        // The handle is reset before the checks so recheckGenerating can schedule the next round.
        self->m_recheckTimer.reset();
        if (!self->state().generating || !self->showsMeeting(meetingId))
            return;
        // The recheck runs as its own task rather than inside the timer callback.
        spawn(self->recheckGenerating(meetingId));
    });
}

QCoro::Task<void> PostMeetingPageController::recheckGenerating(QString meetingId)
{
    const QPointer<PostMeetingPageController> self(this);
    const std::shared_ptr<const NoteService> notes = have(m_services.notes);
    const Result<bool> still = co_await notes->isGenerating(meetingId);
    // Ends without acting when generation stopped meanwhile, for example because an ended event
    // arrived during the query.
    if (!self || !self->showsMeeting(meetingId) || !self->state().generating)
        co_return;
    if (const Fail* failure = still.failure())
        cfWarn(kTag, QStringLiteral("isNoteGenerating recheck failed"), describeFailure(*failure));
    // Only an answered false reloads. A failed query or a true answer falls through to another
    // recheck 12 seconds later, so the page keeps polling until the core reports the end.
    if (const Success<bool>* answered = still.success(); answered && !answered->value()) {
        // The ended event that would have reloaded the page never came.
        cfInfo(kTag, QStringLiteral("generation of %1 over without an ended event, reloading").arg(meetingId));
        co_await loadPage();
        co_return;
    }
    // Rescheduled only if nothing else scheduled a recheck during the await, such as
    // setGenerating(true).
    if (!m_recheckTimer)
        scheduleGeneratingRecheck();
}

void PostMeetingPageController::onMeetingStateItem(const AsyncValue<MeetingState>& next)
{
    // Loading, error and empty items are ignored, so a stream error never reaches the page.
    if (next.isLoading() || next.hasError() || !next.hasValue())
        return;
    onMeetingState(next.value());
}

void PostMeetingPageController::onMeetingState(const MeetingState& event)
{
    // Events for other meetings, or arriving while the page is hidden, are dropped.
    if (!isShown() || event.meetingId != m_meetingId)
        return;
    switch (event.status) {
    case MeetingStateStatus::generating:
        // A generation started elsewhere clears the reason the previous one left, but only while
        // that reason is still the shown error.
        forgetGenerationFailure();
        if (!state().generating)
            setGenerating(true);
        return;
    case MeetingStateStatus::ended:
        // It closes the generation that ran, asked for here or not: its
        // reason, or none when it made its note, replaces the one kept (a
        // refusal while it ran among them).
        m_generationFailure = noteGenerationFailureOf(event);
        update([](PostMeetingPageViewState& v) {
            v.importing = false;
            v.generationNeedsCloud = false;
        });
        // importing is cleared before the reload so the body leaves the import view while the
        // snapshot loads; loadPage resets generating.
        spawn(loadPage());
        return;
    case MeetingStateStatus::aborted:
        // An abort for a meeting that is not importing is ignored.
        if (!state().importing)
            return;
        update([&](PostMeetingPageViewState& v) {
            v.importing = false;
            // The event's message is used when it is non-empty, otherwise the fallback. The same
            // text becomes importFailure, which switches the body to the failed-import view, and
            // busy clears because no load is started here.
            v.errorMessage = event.message && !event.message->isEmpty() ? *event.message : kTranscriptionFailed;
            v.importFailure = v.errorMessage;
            v.busy = false;
        });
        return;
    default:
        return;
    }
}

void PostMeetingPageController::forgetGenerationFailure()
{
    // The kept reason is always emptied; the view is touched only when a reason was kept.
    const std::optional<QString> kept = std::exchange(m_generationFailure, std::nullopt);
    if (!kept)
        return;
    update([&](PostMeetingPageViewState& v) {
        // A different message on screen, such as a save failure, is left as it is.
        if (v.errorMessage != kept)
            return;
        v.errorMessage.reset();
        v.generationNeedsCloud = false;
    });
}

void PostMeetingPageController::enterEdit()
{
    // Sets only the page flag; the holder's text changes only through editText.
    update([](PostMeetingPageViewState& v) { v.noteEditing = true; });
}

void PostMeetingPageController::editText(const QString& text)
{
    // Each keystroke goes straight to the shared note holder.
    noteController()->edit(text);
}

QCoro::Task<bool> PostMeetingPageController::saveEdits()
{
    const QPointer<PostMeetingPageController> self(this);
    const QString meetingId = m_meetingId;
    const std::shared_ptr<const NoteService> notes = have(m_services.notes);
    update([](PostMeetingPageViewState& v) {
        v.busy = true;
        v.errorMessage.reset();
    });
    // The text is captured once before the await, so anything typed afterwards is not part of this
    // save.
    const QString content = note().content;

    const Result<void> result = co_await notes->save(content, meetingId);
    // Unlike loads, only isShown is checked: a save started for one meeting still reports success
    // after setMeetingId, but the holder is then left alone.
    if (!self || !self->isShown())
        co_return false;
    bool saved = false;
    if (const Fail* failure = result.failure()) {
        update([&](PostMeetingPageViewState& v) { v.errorMessage = userMessageOf(*failure); });
    } else {
        saved = true;
        // The holder now belongs to another meeting: nothing of it was stored.
        if (m_meetingId == meetingId) {
            // Equal text is marked saved. Text typed during the save keeps the stored content as
            // its base through loadBehindEdits, so it stays unsaved; for example, with "A" stored
            // and "AB" in the holder, the base becomes "A" and "AB" stays dirty.
            const std::shared_ptr<PostMeetingController> holder = noteController();
            // Text typed while the save ran was not stored and stays unsaved.
            if (holder->state().content == content)
                holder->markSaved(content);
            else
                holder->loadBehindEdits(content);
        }
        // The success toast appears even when the page moved to another meeting meanwhile.
        m_host.showSuccess(QStringLiteral("已保存"));
    }
    // busy clears on both paths.
    update([](PostMeetingPageViewState& v) { v.busy = false; });
    co_return saved;
}

QCoro::Task<bool> PostMeetingPageController::doneEditing()
{
    // While a load or save runs, the button is a no-op that answers false.
    if (state().busy)
        co_return false;
    const QPointer<PostMeetingPageController> self(this);
    const bool saved = co_await saveEdits();
    if (!self || !saved)
        co_return saved;
    // Edit mode stays open when text typed during the save left the note dirty.
    if (!note().dirty)
        update([](PostMeetingPageViewState& v) { v.noteEditing = false; });
    co_return saved;
}

QString PostMeetingPageController::discard()
{
    const std::shared_ptr<PostMeetingController> holder = noteController();
    // reset returns the holder to its base text; the page error is cleared too, and the restored
    // text is returned for the editor.
    holder->reset();
    update([](PostMeetingPageViewState& v) {
        v.errorMessage.reset();
        v.noteEditing = false;
    });
    return holder->state().content;
}

QCoro::Task<bool> PostMeetingPageController::confirmDirtyBeforeAction(QString actionWord)
{
    // With nothing unsaved, the action proceeds at once without a dialog.
    if (!note().dirty)
        co_return true;
    const QPointer<PostMeetingPageController> self(this);
    // Named before the co_await: see src/platform/async/README.md.
    PostMeetingConfirmRequest request{
        QStringLiteral("编辑未保存"),
        QStringLiteral("当前纪要已修改但未保存，") + actionWord + QStringLiteral(" 前是否先保存？"),
        QStringLiteral("保存后继续"),
        QStringLiteral("丢弃编辑"),
        QStringLiteral("postmeeting-dirty-save"),
        QStringLiteral("postmeeting-dirty-discard"),
        QStringLiteral("postmeeting-dirty-cancel"),
    };
    // No answer, meaning cancel, stops the action. False, meaning discard, goes on with the stored
    // note and leaves the edits in the holder. True saves and goes on only if the save succeeded.
    const std::optional<bool> choice = co_await m_host.confirm(std::move(request));
    if (!self || !choice)
        co_return false;
    if (!*choice)
        co_return true;
    co_return co_await saveEdits();
}

QCoro::Task<void> PostMeetingPageController::shareNoteLink()
{
    const QPointer<PostMeetingPageController> self(this);
    // The dirty check and dialog come before busy is set and the id is captured, so the share uses
    // the meeting shown after the dialog.
    const bool goOn = co_await confirmDirtyBeforeAction(QStringLiteral("分享"));
    if (!goOn || !self || !self->isShown())
        co_return;
    const QString meetingId = m_meetingId;
    const std::shared_ptr<const NoteService> notes = have(m_services.notes);
    update([](PostMeetingPageViewState& v) {
        v.busy = true;
        v.errorMessage.reset();
    });

    // The title is read at call time from the meetings list, with the untitled fallback.
    const Result<ShareNoteResponse> result = co_await notes->share(meetingId, meetingTitle());
    if (!self || !self->isShown())
        co_return;
    if (const Success<ShareNoteResponse>* done = result.success()) {
        m_stats.log(QStringLiteral("share_created"), {});
        // share_created is logged only on success, with no properties, before the dialog opens.
        showShareDialog(done->value().url, done->value().password);
    } else {
        update([&](PostMeetingPageViewState& v) { v.errorMessage = userMessageOf(*result.failure()); });
    }
    update([](PostMeetingPageViewState& v) { v.busy = false; });
}

void PostMeetingPageController::showShareDialog(const QString& url, const QString& password)
{
    m_host.showShareDialog(url, password);
}

void PostMeetingPageController::copyShareValue(const QString& text, ShareValue what)
{
    // A failed clipboard write logs and shows the copy-failed toast instead of the success one;
    // the success toast names the password or the link according to `what`.
    if (!m_host.setClipboardText(text)) {
        cfError(kTag, QStringLiteral("share copy failed: clipboard not written"));
        m_host.showError(kCopyFailed);
        return;
    }
    m_host.showSuccess(QStringLiteral("已复制") + (what == ShareValue::password ? QStringLiteral("密码") : QStringLiteral("链接")));
}

QCoro::Task<void> PostMeetingPageController::exportNote()
{
    const QPointer<PostMeetingPageController> self(this);
    const bool goOn = co_await confirmDirtyBeforeAction(QStringLiteral("导出"));
    if (!goOn || !self || !self->isShown())
        co_return;
    // A dismissed menu, with no format, ends the export with nothing changed.
    const std::optional<NoteFormat> format = co_await showFormatMenu();
    if (!format || !self || !self->isShown())
        co_return;
    const QString meetingId = m_meetingId;
    const std::shared_ptr<const NoteService> notes = have(m_services.notes);
    update([](PostMeetingPageViewState& v) {
        v.busy = true;
        v.errorMessage.reset();
    });

    // The path chooser given to the service answers none once the page is gone or hidden, without
    // opening the host's dialog.
    NoteService::ChooseSavePath choose = [self](QString title, QString name,
                                                QString extension) -> QCoro::Task<std::optional<QString>> {
        if (!self || !self->isShown())
            co_return std::nullopt;
        co_return co_await self->m_host.chooseSavePath(std::move(title), std::move(name), std::move(extension));
    };
    const Result<std::optional<QString>> result = co_await notes->saveAsFile(*format, meetingId, std::move(choose));
    if (!self || !self->isShown())
        co_return;
    if (const Success<std::optional<QString>>* done = result.success()) {
        // A success with no path shows nothing and logs nothing.
        if (const std::optional<QString>& path = done->value()) {
            // The count is tagged with target notes and the chosen format's extension.
            m_stats.logCount(QStringLiteral("exported"),
                             {{QStringLiteral("target"), QStringLiteral("notes")},
                              {QStringLiteral("format"), extensionOf(*format)}});
            m_host.showSuccess(QStringLiteral("已导出到 ") + *path);
        }
    } else {
        update([&](PostMeetingPageViewState& v) { v.errorMessage = userMessageOf(*result.failure()); });
    }
    update([](PostMeetingPageViewState& v) { v.busy = false; });
}

QCoro::Task<std::optional<NoteFormat>> PostMeetingPageController::showFormatMenu()
{
    // Passes the host's answer straight through; none means the menu was dismissed.
    co_return co_await m_host.chooseFormat();
}

void PostMeetingPageController::toggleTranscriptPanel()
{
    toggleSidePanel(false);
}

void PostMeetingPageController::toggleQaPanel()
{
    toggleSidePanel(true);
}

void PostMeetingPageController::toggleSidePanel(bool qa)
{
    // The open panel's own button closes it; the other's switches it over.
    update([qa](PostMeetingPageViewState& v) {
        // Any toggle marks the panel touched, so later snapshots no longer set sidePanelOpen.
        v.sidePanelTouched = true;
        // For example, with the transcript open, the Q&A button keeps the panel open and switches
        // it to Q&A, while the transcript button closes it.
        if (v.sidePanelOpen && v.sidePanelShowsQa == qa) {
            v.sidePanelOpen = false;
            return;
        }
        v.sidePanelOpen = true;
        v.sidePanelShowsQa = qa;
    });
}

void PostMeetingPageController::closeSidePanel()
{
    update([](PostMeetingPageViewState& v) {
        // Closing also marks the panel touched, so the next load does not reopen it.
        v.sidePanelOpen = false;
        v.sidePanelTouched = true;
    });
}

void PostMeetingPageController::setSidePanelShowsQa(bool showsQa)
{
    // Switches the content only: it neither opens the panel nor marks it touched.
    update([&](PostMeetingPageViewState& v) { v.sidePanelShowsQa = showsQa; });
}

void PostMeetingPageController::openSidePanel()
{
    update([](PostMeetingPageViewState& v) {
        v.sidePanelOpen = true;
        v.sidePanelTouched = true;
    });
}

void PostMeetingPageController::goToMeetings()
{
    // Route constants are converted from Latin-1 for the host.
    m_host.go(QString::fromLatin1(kMeetingsRoute));
}

void PostMeetingPageController::goToNewMeeting()
{
    m_host.go(QString::fromLatin1(kPreMeetingRoute));
}

void PostMeetingPageController::goToImport()
{
    m_host.go(QString::fromLatin1(kImportingRoute));
}

QCoro::Task<void> PostMeetingPageController::deleteFailedImport()
{
    const QPointer<PostMeetingPageController> self(this);
    // The id is captured before the dialog, so the delete targets the meeting the user confirmed,
    // and nothing happens if the page moved on.
    const QString meetingId = m_meetingId;
    PostMeetingConfirmRequest request;
    request.title = QStringLiteral("删除会议");
    request.message = QStringLiteral("确定删除会议「%1」？录音、转写和纪要将永久删除，不可恢复。").arg(meetingTitle());
    request.confirmLabel = QStringLiteral("删除");
    request.confirmKey = QStringLiteral("postmeeting-import-delete-confirm");
    request.cancelKey = QStringLiteral("postmeeting-import-delete-cancel");
    const std::optional<bool> answer = co_await m_host.confirm(std::move(request));
    // Only an explicit true continues; a dismissed dialog or false stops.
    if (!self || !showsMeeting(meetingId) || answer != true)
        co_return;
    update([](PostMeetingPageViewState& v) { v.busy = true; });
    const std::shared_ptr<const MeetingService> meetingService = have(m_services.meetings);
    const Result<void> deleted = co_await meetingService->deleteMeeting(meetingId);
    // After the delete only isShown is checked, and busy clears before the outcome is handled.
    if (!self || !isShown())
        co_return;
    update([](PostMeetingPageViewState& v) { v.busy = false; });
    if (const Fail* failure = deleted.failure()) {
        m_host.showError(QStringLiteral("删除失败：") + userMessageOf(*failure));
        co_return;
    }
    // Logged with phase ended; the shared list then reloads in the background, held by whileHeld,
    // while the page routes to the meetings list.
    m_stats.log(QStringLiteral("meeting_deleted"), {{QStringLiteral("phase"), QStringLiteral("ended")}});
    const std::shared_ptr<MeetingsListController> list = have(m_services.meetingsList);
    spawn(whileHeld(list, list->load()));
    m_host.go(QString::fromLatin1(kMeetingsRoute));
}

} // namespace cf
