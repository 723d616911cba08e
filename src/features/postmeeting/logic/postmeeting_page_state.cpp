/*
 * Runs the post-meeting page's logic. It loads a meeting's note, generation state, import state
 * and network gaps from the core, keeps the page's own flags in one PostMeetingPageView value, and
 * turns user actions into core calls and host calls. Each coroutine captures the meeting id and a
 * QPointer to itself. After an await it drops its result if the object is gone or the page is
 * hidden, and several also drop it when another meeting is shown. The note text lives in the
 * shared PostMeetingController holder. Two one-shot timers, the regeneration cooldown and the
 * generating recheck, run through PostMeetingTimers so tests can drive time.
 */
#include "features/postmeeting/logic/postmeeting_page_state.h"

#include <exception>
#include <map>
#include <stdexcept>
#include <utility>

#include <QPointer>
#include <QTimer>

#include "core/logging/cf_log.h"
#include "core/meetings/meetings_list_controller.h"
#include "core/providers/core_providers.h"
#include "core/routing/route_paths.h"
#include "core/services/meeting_service.h"
#include "core/session/import_failures.h"
#include "features/postmeeting/logic/note_service.h"
#include "features/postmeeting/logic/postmeeting_transcript_controller.h"
#include "features/postmeeting/logic/postmeeting_transcript_edit_controller.h"
#include "features/settings/logic/settings_controller.h"
#include "native/api_error.h"
#include "platform/async/spawn.h"

namespace cf {

namespace {

// Log tag for every cfWarn, cfInfo and cfError call in this file.
const QString kTag = QStringLiteral("postmeeting");
// Shown by meetingTitle when the meeting is missing from the list or its title is empty.
const QString kUntitled = QStringLiteral("无标题会议");
// Used by the aborted case of onMeetingState when the state carries no message, or only an empty
// one.
const QString kTranscriptionFailed = QStringLiteral("转写失败");
// Shown when regenerateNote throws something other than ApiError.
const QString kGenerationFailed = QStringLiteral("生成失败，请重试");
// Set by generateNote when the core returned a blank note and no note exists after the reload.
const QString kNothingToSummarise = QStringLiteral("本场会议没有可用于生成纪要的转写内容");
// Snack bar text used by copyShareValue when the clipboard write fails.
const QString kCopyFailed = QStringLiteral("复制失败，请重试");

// One core answer, or what it threw. Programming errors pass on.
template <typename T>
struct Attempt {
    // Set when the task completed. After attempt returns, exactly one of value and error is set,
    // so callers dereference value whenever error is null.
    std::optional<T> value;
    std::exception_ptr error;
};

// Awaits the task and stores either its result or its exception, so one failing core call does not
// end the caller's coroutine. std::logic_error and its subclasses are rethrown, so they still
// propagate.
template <typename T>
QCoro::Task<Attempt<T>> attempt(QCoro::Task<T> task)
{
    Attempt<T> out;
    try {
        out.value.emplace(co_await std::move(task));
    } catch (const std::logic_error&) {
        throw;
    } catch (...) {
        out.error = std::current_exception();
    }
    co_return out;
}

// The real PostMeetingTimers, built on Qt single-shot timers. The map owns each QTimer under its
// id. cancel erases the entry, which destroys the timer, so its job never runs.
class EventLoopTimers final : public PostMeetingTimers {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }

    std::uint64_t start(std::chrono::milliseconds delay, std::function<void()> job) override
    {
        // Ids start at 1 and only grow, so cancelling a stale id cannot stop a newer timer.
        const std::uint64_t id = ++m_lastId;
        auto timer = std::make_unique<QTimer>();
        timer->setSingleShot(true);
        // The timer itself is the context object, so destroying it in cancel also drops this
        // connection.
        QObject::connect(timer.get(), &QTimer::timeout, timer.get(), [this, id, job = std::move(job)] {
            // The job may start or cancel timers; this one is done first.
            const auto found = m_timers.find(id);
            // Nothing is left to run once the entry has been erased by cancel.
            if (found == m_timers.end())
                return;
            // The timer is still inside its timeout signal here, so it is released and deleted
            // later instead of being destroyed now. Erasing it before job() means the job sees a
            // consistent map, and a cancel of this same id inside the job does nothing.
            found->second.release()->deleteLater();
            m_timers.erase(found);
            job();
        });
        timer->start(delay);
        m_timers.emplace(id, std::move(timer));
        return id;
    }

    // Erasing an id that is not in the map does nothing.
    void cancel(std::uint64_t id) override { m_timers.erase(id); }

private:
    std::uint64_t m_lastId = 0;
    std::map<std::uint64_t, std::unique_ptr<QTimer>> m_timers;
};

// The text shown to the user for a failed core Result, used for errorMessage and for snack bars.
QString userMessageOf(const Fail& failure)
{
    return failure.error().userMessage();
}

} // namespace

// The constructor uses this when it is given null timers.
std::unique_ptr<PostMeetingTimers> makeEventLoopPostMeetingTimers()
{
    return std::make_unique<EventLoopTimers>();
}

// A null timers argument falls back to event-loop timers. Listeners are attached with this as
// their owner, so they are tied to this object.
PostMeetingPageState::PostMeetingPageState(ProviderContainer& container, QString meetingId,
                                           PostMeetingPageHost& host, std::unique_ptr<PostMeetingTimers> timers,
                                           PostMeetingStatsSink stats, QObject* parent)
    : QObject(parent)
    , m_container(container)
    , m_meetingId(std::move(meetingId))
    , m_host(host)
    , m_timers(timers ? std::move(timers) : makeEventLoopPostMeetingTimers())
    , m_stats(std::move(stats))
{
    // Only settled meeting states that carry a value reach onMeetingState. Loading and error
    // states are ignored.
    m_container.listen(meetingStateStreamProvider, this,
                       [this](const std::optional<AsyncValue<MeetingState>>&, const AsyncValue<MeetingState>& next) {
                           if (next.isLoading() || next.hasError() || !next.hasValue())
                               return;
                           onMeetingState(next.value());
                       });
    // note() reads this holder, so any change to the holder also counts as a page change for the
    // view.
    m_container.listen(postMeetingControllerProvider, this,
                       [this](const std::optional<PostMeetingViewState>&, const PostMeetingViewState&) {
                           emit stateChanged();
                       });
    // meeting() and meetingTitle() read this list, so a list change re-emits stateChanged.
    m_container.listen(meetingsListProvider, this,
                       [this](const std::optional<AsyncValue<QList<Meeting>>>&, const AsyncValue<QList<Meeting>>&) {
                           emit stateChanged();
                       });
}

// Cancels both timers so no job outlives the object. Each job also checks its QPointer.
PostMeetingPageState::~PostMeetingPageState()
{
    cancelCooldown();
    if (m_recheckTimer)
        m_timers->cancel(*m_recheckTimer);
}

// The holder is shared through the container, not owned by the page. It is cleared on entering the
// page and on a meeting switch.
const PostMeetingViewState& PostMeetingPageState::note() const
{
    return noteController()->state();
}

std::shared_ptr<PostMeetingController> PostMeetingPageState::noteController() const
{
    return m_container.controller(postMeetingControllerProvider);
}

// True while loading, saving or generating, before the note has loaded, when there is no note,
// while importing, or after a failed import. Any one of these is enough.
bool PostMeetingPageState::actionsDisabled() const
{
    return m_view.busy || m_view.generating || !note().loaded || !m_view.hasNote || m_view.importing ||
           m_view.importFailure.has_value();
}

// The import flags alone decide this, not the note or busy state.
bool PostMeetingPageState::showsBodyAlone() const
{
    return m_view.importing || m_view.importFailure;
}

// Compares against the timers' clock. A deadline in the past counts as over even if the timer job
// has not cleared it, for example when the page was hidden when the job ran.
bool PostMeetingPageState::inRegenCooldown() const
{
    return m_view.regenCooldownUntil && m_timers->now() < *m_view.regenCooldownUntil;
}

// loadPage compares this width with kSidePanelBesideWidth to pick the side panel's default.
int PostMeetingPageState::contentWidth() const
{
    return m_host.windowWidth() - kSidebarWidth;
}

// Searches the cached list in order. Returns none while the list is loading or failed, or when the
// id is absent.
std::optional<Meeting> PostMeetingPageState::meeting() const
{
    const AsyncValue<QList<Meeting>> list = m_container.read(meetingsListProvider);
    const QList<Meeting>* meetings = list.valueOrNull();
    if (!meetings)
        return std::nullopt;
    for (const Meeting& entry : *meetings) {
        if (entry.id == m_meetingId)
            return entry;
    }
    return std::nullopt;
}

QString PostMeetingPageState::meetingTitle() const
{
    const std::optional<Meeting> entry = meeting();
    if (!entry || entry->title.isEmpty())
        return kUntitled;
    return entry->title;
}

bool PostMeetingPageState::isShown() const
{
    return m_host.isShown();
}

// Both conditions together tell whether a late result still belongs on screen: the page is visible
// and shows that same meeting.
bool PostMeetingPageState::showsMeeting(const QString& meetingId) const
{
    return isShown() && m_meetingId == meetingId;
}

// Applies the change to a copy and compares it with the current view. stateChanged fires only when
// some field actually changed, so repeated updates with the same values are quiet.
void PostMeetingPageState::update(const std::function<void(PostMeetingPageView&)>& change)
{
    PostMeetingPageView next = m_view;
    change(next);
    if (next == m_view)
        return;
    m_view = std::move(next);
    emit stateChanged();
}

// Empties the note, transcript and transcript-edit holders, so the previous meeting's content
// never shows while the next one loads. The results of the last two clears are ignored.
void PostMeetingPageState::clearHolders()
{
    noteController()->clear();
    (void)m_container.controller(postMeetingTranscriptControllerProvider)->clear();
    (void)m_container.controller(transcriptEditControllerProvider)->clear();
}

void PostMeetingPageState::applyLoadedNote(const QString& markdown)
{
    // The editor's text is the user's: a reload while editing only moves
    // the text that "取消" goes back to.
    const std::shared_ptr<PostMeetingController> holder = noteController();
    // Edit mode alone is enough to pick loadBehindEdits, even before anything has been typed.
    if (m_view.noteEditing || holder->state().dirty)
        holder->loadBehindEdits(markdown);
    else
        holder->load(markdown);
}

// Runs at most once per object. Later switches to another meeting go through setMeetingId.
void PostMeetingPageState::enter()
{
    if (m_entered)
        return;
    m_entered = true;
    clearHolders();
    spawn(loadPage());
}

// Passing the current id does nothing. Otherwise it clears the holders and both timers and resets
// editing, the user's panel choice and the cooldown, so the new meeting starts fresh. Coroutines
// still running for the old id then drop their results through showsMeeting.
void PostMeetingPageState::setMeetingId(const QString& meetingId)
{
    if (meetingId == m_meetingId)
        return;
    m_meetingId = meetingId;
    clearHolders();
    cancelCooldown();
    // The handle is emptied before the cancel, so the slot never names a timer that is already
    // gone.
    if (m_recheckTimer)
        m_timers->cancel(*std::exchange(m_recheckTimer, std::nullopt));
    update([](PostMeetingPageView& v) {
        v.noteEditing = false;
        v.sidePanelTouched = false;
        v.sidePanelShowsQa = false;
        v.regenCooldownUntil.reset();
    });
    spawn(loadPage());
}

// Refreshes only the note text, and only once the holder has loaded. Before that, loadPage will
// fill it.
QCoro::Task<void> PostMeetingPageState::reloadNote()
{
    const QPointer<PostMeetingPageState> self(this);
    const QString meetingId = m_meetingId;
    if (!noteController()->state().loaded)
        co_return;
    const std::shared_ptr<const NoteService> notes = m_container.read(noteServiceProvider);
    const Result<QString> exported = co_await notes->exportMarkdown(meetingId);
    if (!self || !self->showsMeeting(meetingId))
        co_return;
    // A failure leaves the text on screen as it was; the next load shows it.
    if (const Success<QString>* done = exported.success())
        applyLoadedNote(done->value());
}

// Loads the page in a fixed order: note text, note existence, generating state, import state,
// network gaps, then the transcript. Only a failed export is shown to the user. The other failed
// steps are logged and leave their fields as they were. The coroutine stops at the first await
// after which the page is hidden or shows another meeting.
QCoro::Task<void> PostMeetingPageState::loadPage()
{
    const QPointer<PostMeetingPageState> self(this);
    const QString meetingId = m_meetingId;
    // Captures by reference. This is sound because the lambda is only called inside this coroutine
    // frame.
    const auto stillHere = [&self, &meetingId] { return self && self->showsMeeting(meetingId); };
    const std::shared_ptr<const NoteService> notes = m_container.read(noteServiceProvider);
    const std::shared_ptr<const ConferaApiPort> port = m_container.read(apiPortProvider);

    update([](PostMeetingPageView& v) {
        v.busy = true;
        v.errorMessage.reset();
        v.networkGapTotalMs = 0;
        v.importing = false;
    });
    // This also cancels the recheck timer. The isNoteGenerating step below turns generating back
    // on when the core still reports it.
    setGenerating(false);

    const Result<QString> exported = co_await notes->exportMarkdown(meetingId);
    if (!stillHere())
        co_return;
    if (const Success<QString>* done = exported.success())
        applyLoadedNote(done->value());
    else
        update([&](PostMeetingPageView& v) { v.errorMessage = userMessageOf(*exported.failure()); });

    const Attempt<bool> hasNote = co_await attempt(port->hasNote(meetingId));
    if (!stillHere())
        co_return;
    if (hasNote.error)
        cfWarn(kTag, QStringLiteral("hasNote failed"), describeErr(hasNote.error));
    // The panel's default only applies until the user touches it. When hasNote is known, the panel
    // opens only if a note exists and the content is wide. When hasNote failed, width alone
    // decides.
    const bool wide = contentWidth() >= kSidePanelBesideWidth;
    update([&](PostMeetingPageView& v) {
        if (hasNote.value)
            v.hasNote = *hasNote.value;
        if (!v.sidePanelTouched)
            v.sidePanelOpen = hasNote.value ? (*hasNote.value && wide) : wide;
    });

    const Attempt<bool> generating = co_await attempt(port->isNoteGenerating(meetingId));
    if (!stillHere())
        co_return;
    // On failure, generating stays false as set above.
    if (generating.error)
        cfWarn(kTag, QStringLiteral("isNoteGenerating failed"), describeErr(generating.error));
    else if (*generating.value && !m_view.generating)
        setGenerating(true);

    const Attempt<QList<Meeting>> meetings = co_await attempt(port->listMeetings());
    if (!stillHere())
        co_return;
    // On failure, importing stays false from the reset above and importFailure keeps its previous
    // value.
    if (meetings.error) {
        cfWarn(kTag, QStringLiteral("listMeetings failed (importing 查询降级)"), describeErr(meetings.error));
    } else {
        bool importing = false;
        std::optional<QString> importFailure;
        // If the meeting is not in the list, both importing and importFailure are cleared.
        for (const Meeting& entry : *meetings.value) {
            if (entry.id == meetingId) {
                importing = entry.status == MeetingStatus::importing;
                // The failure reason is looked up by meeting id and turned into display text.
                if (isFailedImport(entry))
                    importFailure = importFailureText(m_container.read(importFailureReasonsProvider)->reasonOf(meetingId));
                break;
            }
        }
        update([&](PostMeetingPageView& v) {
            v.importing = importing;
            v.importFailure = importFailure;
        });
    }

    const Attempt<QList<NetworkGap>> gaps = co_await attempt(port->getNetworkGaps(meetingId));
    if (!stillHere())
        co_return;
    if (gaps.error) {
        cfWarn(kTag, QStringLiteral("getNetworkGaps failed"), describeErr(gaps.error));
    } else {
        qint64 total = 0;
        // Adds up the gap windows. For example, 1000..4000 and 5000..5000 give 3000, because the
        // second window is shorter than 1 ms and is logged and skipped. Reversed windows are
        // skipped the same way.
        for (const NetworkGap& gap : *gaps.value) {
            if (gap.endMs - gap.startMs < 1) {
                cfWarn(kTag, QStringLiteral("negative network gap window: %1..%2").arg(gap.startMs).arg(gap.endMs));
                continue;
            }
            total += gap.endMs - gap.startMs;
        }
        update([&](PostMeetingPageView& v) { v.networkGapTotalMs = total; });
    }

    // busy is cleared only when every step ran to here.
    update([](PostMeetingPageView& v) { v.busy = false; });
    // Not awaited: the note is usable before the transcript arrives.
    spawn(m_container.controller(postMeetingTranscriptControllerProvider)->load(meetingId));
}

// Regenerates the note in the style chosen in settings. An ApiError gives its own user message,
// and other non-logic errors give kGenerationFailed. On success the whole page reloads. The
// cooldown then starts whatever the outcome, and the core is asked again whether generation is
// still running.
QCoro::Task<void> PostMeetingPageState::generateNote()
{
    const QPointer<PostMeetingPageState> self(this);
    const QString meetingId = m_meetingId;
    const auto stillHere = [&self, &meetingId] { return self && self->showsMeeting(meetingId); };
    const std::shared_ptr<const ConferaApiPort> port = m_container.read(apiPortProvider);

    setGenerating(true);
    update([](PostMeetingPageView& v) { v.errorMessage.reset(); });
    const NoteStyle noteStyle = m_container.read(settingsControllerProvider).noteStyle;
    // NoteStyle::detailed maps to SummaryStyle::detailed, and every other note style maps to
    // actionItems.
    const SummaryStyle style = noteStyle == NoteStyle::detailed ? SummaryStyle::detailed : SummaryStyle::actionItems;

    std::optional<QString> failureText;
    std::optional<MeetingNote> answer;
    try {
        answer = co_await port->regenerateNote(meetingId, style);
    } catch (const ApiError& error) {
        failureText = CfException::fromApiError(error).userMessage();
    } catch (const std::logic_error&) {
        throw;
    } catch (...) {
        cfWarn(kTag, QStringLiteral("regenerateNote failed (非 ApiError)"), describeErr(std::current_exception()));
        failureText = kGenerationFailed;
    }
    if (!stillHere())
        co_return;
    if (failureText)
        update([&](PostMeetingPageView& v) { v.errorMessage = failureText; });
    else
        co_await loadPage();
    if (!stillHere())
        co_return;

    // The cooldown starts after a failure too, so the button cannot be pressed again at once.
    startRegenCooldown();
    const Attempt<bool> still = co_await attempt(port->isNoteGenerating(meetingId));
    if (still.error)
        cfWarn(kTag, QStringLiteral("isNoteGenerating re-query failed"), describeErr(still.error));
    if (!stillHere())
        co_return;
    // While still generating, the flag and the recheck chain stay on, and the ended event or a
    // recheck finishes the job. A failed query counts as finished.
    if (still.value.value_or(false))
        co_return;
    setGenerating(false);
    // The core answers an empty note when there is nothing to summarise:
    // without a word the button would only grey out for the cooldown.
    if (answer && answer->content.trimmed().isEmpty() && !m_view.hasNote && !m_view.errorMessage)
        update([](PostMeetingPageView& v) { v.errorMessage = kNothingToSummarise; });
}

// Replaces any running cooldown. The deadline goes into the view for inRegenCooldown, and the
// timer clears it when it fires.
void PostMeetingPageState::startRegenCooldown()
{
    cancelCooldown();
    const QDateTime until = m_timers->now().addSecs(kRegenCooldown.count());
    update([&](PostMeetingPageView& v) { v.regenCooldownUntil = until; });
    const QPointer<PostMeetingPageState> self(this);
    // The job empties the handle first. A hidden page keeps the deadline, which inRegenCooldown
    // already treats as past.
    m_cooldownTimer = m_timers->start(kRegenCooldown, [self] {
        if (!self)
            return;
        self->m_cooldownTimer.reset();
        if (!self->isShown())
            return;
        self->update([](PostMeetingPageView& v) { v.regenCooldownUntil.reset(); });
    });
}

// Stops only the timer. regenCooldownUntil stays set unless the caller resets it, as setMeetingId
// does.
void PostMeetingPageState::cancelCooldown()
{
    if (m_cooldownTimer)
        m_timers->cancel(*std::exchange(m_cooldownTimer, std::nullopt));
}

// Keeps the rule that the recheck timer runs only while generating is true. false cancels the
// timer, and true schedules one only if none is pending.
void PostMeetingPageState::setGenerating(bool generating)
{
    update([&](PostMeetingPageView& v) { v.generating = generating; });
    if (!generating) {
        if (m_recheckTimer)
            m_timers->cancel(*std::exchange(m_recheckTimer, std::nullopt));
        return;
    }
    if (!m_recheckTimer)
        scheduleGeneratingRecheck();
}

// Part of a polling chain. The job empties the handle and, if generation is still on for the same
// meeting, spawns recheckGenerating, which schedules the next round.
void PostMeetingPageState::scheduleGeneratingRecheck()
{
    const QPointer<PostMeetingPageState> self(this);
    const QString meetingId = m_meetingId;
    m_recheckTimer = m_timers->start(kGeneratingRecheck, [self, meetingId] {
        if (!self)
            return;
        self->m_recheckTimer.reset();
        if (!self->m_view.generating || !self->showsMeeting(meetingId))
            return;
        spawn(self->recheckGenerating(meetingId));
    });
}

// Acts only if the core says generation is over: it then reloads the page, which clears generating
// and so ends the chain. On an error or while still generating, it schedules another check.
QCoro::Task<void> PostMeetingPageState::recheckGenerating(QString meetingId)
{
    const QPointer<PostMeetingPageState> self(this);
    const std::shared_ptr<const ConferaApiPort> port = m_container.read(apiPortProvider);
    const Attempt<bool> still = co_await attempt(port->isNoteGenerating(meetingId));
    if (!self || !self->showsMeeting(meetingId) || !self->m_view.generating)
        co_return;
    if (still.error)
        cfWarn(kTag, QStringLiteral("isNoteGenerating recheck failed"), describeErr(still.error));
    if (still.value && !*still.value) {
        // The ended event that would have reloaded the page never came.
        cfInfo(kTag, QStringLiteral("generation of %1 over without an ended event, reloading").arg(meetingId));
        co_await loadPage();
        co_return;
    }
    // setGenerating may already have scheduled a timer during the await, so a second one is not
    // started.
    if (!m_recheckTimer)
        scheduleGeneratingRecheck();
}

// Handles stream events only for the meeting on screen. A generating event turns the flag on,
// ended ends any import and reloads everything, and aborted matters only during an import. All
// other statuses are ignored.
void PostMeetingPageState::onMeetingState(const MeetingState& state)
{
    if (!isShown() || state.meetingId != m_meetingId)
        return;
    switch (state.status) {
    case MeetingStateStatus::generating:
        if (!m_view.generating)
            setGenerating(true);
        return;
    case MeetingStateStatus::ended:
        update([](PostMeetingPageView& v) { v.importing = false; });
        spawn(loadPage());
        return;
    case MeetingStateStatus::aborted:
        if (!m_view.importing)
            return;
        update([&](PostMeetingPageView& v) {
            v.importing = false;
            // The same text fills both errorMessage and importFailure, and importFailure makes
            // showsBodyAlone and actionsDisabled true.
            v.errorMessage = state.message && !state.message->isEmpty() ? *state.message : kTranscriptionFailed;
            v.importFailure = v.errorMessage;
            v.busy = false;
        });
        return;
    default:
        return;
    }
}

// Sets only the view flag. Typed text reaches the holder through editText.
void PostMeetingPageState::enterEdit()
{
    update([](PostMeetingPageView& v) { v.noteEditing = true; });
}

void PostMeetingPageState::editText(const QString& text)
{
    noteController()->edit(text);
}

// Snapshots the holder's content before the await and returns true when the core stored it. After
// the save, it checks only that the page is shown, because the save targets the captured meeting
// id even if the page has since switched to another meeting.
QCoro::Task<bool> PostMeetingPageState::saveEdits()
{
    const QPointer<PostMeetingPageState> self(this);
    const QString meetingId = m_meetingId;
    const std::shared_ptr<const NoteService> notes = m_container.read(noteServiceProvider);
    update([](PostMeetingPageView& v) {
        v.busy = true;
        v.errorMessage.reset();
    });
    const QString content = note().content;

    const Result<void> result = co_await notes->save(content, meetingId);
    if (!self || !self->isShown())
        co_return false;
    bool saved = false;
    if (const Fail* failure = result.failure()) {
        update([&](PostMeetingPageView& v) { v.errorMessage = userMessageOf(*failure); });
    } else {
        saved = true;
        // The holder now belongs to another meeting: nothing of it was stored.
        if (m_meetingId == meetingId) {
            const std::shared_ptr<PostMeetingController> holder = noteController();
            // Text typed while the save ran was not stored and stays unsaved.
            if (holder->state().content == content)
                holder->markSaved(content);
            else
                holder->loadBehindEdits(content);
        }
        m_host.showSuccess(QStringLiteral("已保存"));
    }
    update([](PostMeetingPageView& v) { v.busy = false; });
    co_return saved;
}

// Returns false at once while busy. It leaves edit mode only after a successful save with nothing
// typed during it, so text typed during the save keeps the editor open.
QCoro::Task<bool> PostMeetingPageState::doneEditing()
{
    if (m_view.busy)
        co_return false;
    const QPointer<PostMeetingPageState> self(this);
    const bool saved = co_await saveEdits();
    if (!self || !saved)
        co_return saved;
    if (!note().dirty)
        update([](PostMeetingPageView& v) { v.noteEditing = false; });
    co_return saved;
}

// Returns the holder to its baseline and hands that text back, so the view can put it into its
// editor.
QString PostMeetingPageState::discard()
{
    const std::shared_ptr<PostMeetingController> holder = noteController();
    holder->reset();
    update([](PostMeetingPageView& v) {
        v.errorMessage.reset();
        v.noteEditing = false;
    });
    return holder->state().content;
}

// Returns true at once when there are no edits. Confirm saves and returns whether the save worked.
// Secondary goes on without saving and leaves the edits in the holder. Cancel, dismiss, or the
// object being gone returns false.
QCoro::Task<bool> PostMeetingPageState::confirmDirtyBeforeAction(QString actionWord)
{
    if (!note().dirty)
        co_return true;
    const QPointer<PostMeetingPageState> self(this);
    // Named first: GCC 12 destroys a braced temporary in a co_await
    // expression twice.
    PostMeetingConfirmRequest request{
        QStringLiteral("编辑未保存"),
        QStringLiteral("当前纪要已修改但未保存，") + actionWord + QStringLiteral(" 前是否先保存？"),
        QStringLiteral("保存后继续"),
        QStringLiteral("丢弃编辑"),
        QStringLiteral("postmeeting-dirty-save"),
        QStringLiteral("postmeeting-dirty-discard"),
        QStringLiteral("postmeeting-dirty-cancel"),
    };
    const std::optional<bool> choice = co_await m_host.confirm(std::move(request));
    if (!self || !choice)
        co_return false;
    if (!*choice)
        co_return true;
    co_return co_await saveEdits();
}

// Runs after the unsaved-edits check. It shares the note under the current title, logs a stat and
// opens the share dialog. A failure goes to errorMessage.
QCoro::Task<void> PostMeetingPageState::shareNoteLink()
{
    const QPointer<PostMeetingPageState> self(this);
    const bool goOn = co_await confirmDirtyBeforeAction(QStringLiteral("分享"));
    if (!goOn || !self || !self->isShown())
        co_return;
    const QString meetingId = m_meetingId;
    const std::shared_ptr<const NoteService> notes = m_container.read(noteServiceProvider);
    update([](PostMeetingPageView& v) {
        v.busy = true;
        v.errorMessage.reset();
    });

    const Result<ShareNoteResponse> result = co_await notes->share(meetingId, meetingTitle());
    if (!self || !self->isShown())
        co_return;
    if (const Success<ShareNoteResponse>* done = result.success()) {
        m_stats.log(QStringLiteral("share_created"), {});
        showShareDialog(done->value().url, done->value().password);
    } else {
        update([&](PostMeetingPageView& v) { v.errorMessage = userMessageOf(*result.failure()); });
    }
    update([](PostMeetingPageView& v) { v.busy = false; });
}

void PostMeetingPageState::showShareDialog(const QString& url, const QString& password)
{
    m_host.showShareDialog(url, password);
}

// Called by the share dialog's copy buttons. A failed clipboard write is logged and shown as an
// error snack. On success the snack bar names whether the password or the link was copied.
void PostMeetingPageState::copyShareValue(const QString& text, ShareValue what)
{
    if (!m_host.setClipboardText(text)) {
        cfError(kTag, QStringLiteral("share copy failed: clipboard not written"));
        m_host.showError(kCopyFailed);
        return;
    }
    m_host.showSuccess(QStringLiteral("已复制") + (what == ShareValue::password ? QStringLiteral("密码") : QStringLiteral("链接")));
}

// Runs in order: the unsaved-edits check, the format menu, then saveAsFile, which calls choose to
// show the save dialog. A cancelled dialog comes back as a success with no path and shows nothing.
QCoro::Task<void> PostMeetingPageState::exportNote()
{
    const QPointer<PostMeetingPageState> self(this);
    const bool goOn = co_await confirmDirtyBeforeAction(QStringLiteral("导出"));
    if (!goOn || !self || !self->isShown())
        co_return;
    const std::optional<NoteFormat> format = co_await showFormatMenu();
    if (!format || !self || !self->isShown())
        co_return;
    const QString meetingId = m_meetingId;
    const std::shared_ptr<const NoteService> notes = m_container.read(noteServiceProvider);
    update([](PostMeetingPageView& v) {
        v.busy = true;
        v.errorMessage.reset();
    });

    // Captures only the QPointer. If the page is gone or hidden when NoteService asks for a path,
    // it answers none, the same as a cancel.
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
        if (const std::optional<QString>& path = done->value()) {
            // The stat records the chosen format by its file extension.
            m_stats.logCount(QStringLiteral("exported"),
                             {{QStringLiteral("target"), QStringLiteral("notes")},
                              {QStringLiteral("format"), extensionOf(*format)}});
            m_host.showSuccess(QStringLiteral("已导出到 ") + *path);
        }
    } else {
        update([&](PostMeetingPageView& v) { v.errorMessage = userMessageOf(*result.failure()); });
    }
    update([](PostMeetingPageView& v) { v.busy = false; });
}

QCoro::Task<std::optional<NoteFormat>> PostMeetingPageState::showFormatMenu()
{
    co_return co_await m_host.chooseFormat();
}

// From closed, it opens on the transcript. From open on the transcript, it closes. From open on
// Q&A, it stays open and switches to the transcript. Marking the panel touched stops loadPage from
// choosing a default.
void PostMeetingPageState::toggleTranscriptPanel()
{
    update([](PostMeetingPageView& v) {
        v.sidePanelTouched = true;
        if (v.sidePanelOpen && !v.sidePanelShowsQa) {
            v.sidePanelOpen = false;
            return;
        }
        v.sidePanelOpen = true;
        v.sidePanelShowsQa = false;
    });
}

// The same as toggleTranscriptPanel, with the Q&A tab in place of the transcript.
void PostMeetingPageState::toggleQaPanel()
{
    update([](PostMeetingPageView& v) {
        v.sidePanelTouched = true;
        if (v.sidePanelOpen && v.sidePanelShowsQa) {
            v.sidePanelOpen = false;
            return;
        }
        v.sidePanelOpen = true;
        v.sidePanelShowsQa = true;
    });
}

void PostMeetingPageState::closeSidePanel()
{
    // sidePanelShowsQa is kept, so reopening the panel shows the same tab.
    update([](PostMeetingPageView& v) {
        v.sidePanelOpen = false;
        v.sidePanelTouched = true;
    });
}

// Only switches the tab. It neither opens the panel nor marks it touched.
void PostMeetingPageState::setSidePanelShowsQa(bool showsQa)
{
    update([&](PostMeetingPageView& v) { v.sidePanelShowsQa = showsQa; });
}

void PostMeetingPageState::openSidePanel()
{
    update([](PostMeetingPageView& v) {
        v.sidePanelOpen = true;
        v.sidePanelTouched = true;
    });
}

void PostMeetingPageState::goToMeetings()
{
    m_host.go(QString::fromLatin1(kMeetingsRoute));
}

void PostMeetingPageState::goToNewMeeting()
{
    m_host.go(QString::fromLatin1(kPreMeetingRoute));
}

void PostMeetingPageState::goToImport()
{
    m_host.go(QString::fromLatin1(kImportingRoute));
}

// Only an explicit confirm goes on. Deletion marks the page busy; a failure shows an error snack.
// On success it logs a stat, reloads the meetings list without waiting for it, and navigates to
// the meetings route.
QCoro::Task<void> PostMeetingPageState::deleteFailedImport()
{
    const QPointer<PostMeetingPageState> self(this);
    const QString meetingId = m_meetingId;
    PostMeetingConfirmRequest request;
    request.title = QStringLiteral("删除会议");
    request.message = QStringLiteral("确定删除会议「%1」？录音、转写和纪要将永久删除，不可恢复。").arg(meetingTitle());
    request.confirmLabel = QStringLiteral("删除");
    request.confirmKey = QStringLiteral("postmeeting-import-delete-confirm");
    request.cancelKey = QStringLiteral("postmeeting-import-delete-cancel");
    const std::optional<bool> answer = co_await m_host.confirm(std::move(request));
    // The page must still show the same meeting, so a dialog answered after a meeting switch
    // deletes nothing.
    if (!self || !showsMeeting(meetingId) || answer != true)
        co_return;
    update([](PostMeetingPageView& v) { v.busy = true; });
    const Result<void> deleted = co_await m_container.read(meetingServiceProvider)->deleteMeeting(meetingId);
    if (!self || !isShown())
        co_return;
    update([](PostMeetingPageView& v) { v.busy = false; });
    if (const Fail* failure = deleted.failure()) {
        m_host.showError(QStringLiteral("删除失败：") + userMessageOf(*failure));
        co_return;
    }
    m_stats.log(QStringLiteral("meeting_deleted"), {{QStringLiteral("phase"), QStringLiteral("ended")}});
    spawn(m_container.controller(meetingsListProvider)->load());
    m_host.go(QString::fromLatin1(kMeetingsRoute));
}

} // namespace cf
