/*
 * Drives the live meeting page. dispatch reads the entry once and spawns one flow for it: a start
 * from a form, a resume of the current meeting, a resume of a paused one, or a core resume. Start
 * and resume go through their services with watcher objects, which reach the page only while it
 * lives; the outcomes then set the view state or route elsewhere. Once a meeting is shown, its
 * finals, key marks and speakers are loaded. Stream items refresh the speakers, and an ended
 * meeting sends the page to its post-meeting screen. Coroutines guard the page with a QPointer,
 * and most also check isShown after each await.
 */
#include "features/meeting/logic/meeting_page_controller.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <variant>

#include <QStringList>

#include "core/consent/sensitive_consent_service.h"
#include "core/errors/guard_service_call.h"
#include "core/logging/cf_log.h"
#include "core/meetings/meetings_list_controller.h"
#include "core/providers/core_providers.h"
#include "core/routing/route_paths.h"
#include "core/services/meeting_service.h"
#include "core/services/transcript_service.h"
#include "core/session/live_storage_notice.h"
#include "core/session/meeting_controller.h"
#include "core/session/recovered_meeting_start.h"
#include "core/stats/stats.h"
#include "core/transcript/transcript_controller.h"
#include "features/meeting/logic/live_transcript_feed.h"
#include "features/meeting/logic/meeting_resume_service.h"
#include "features/meeting/logic/meeting_start_service.h"
#include "features/preparation/logic/material_service.h"
#include "features/speakers/logic/speaker_service.h"
#include "features/speakers/logic/speakers_controller.h"
#include "platform/async/spawn.h"
#include "platform/state/provider_container.h"

namespace cf {

namespace {

// The log tag of every message here except toggleKey's, which uses its own.
const QString kTag = QStringLiteral("meeting");

const QString kPreparing = QStringLiteral("正在准备会议...");
const QString kResuming = QStringLiteral("正在恢复会议...");
const QString kCancelTransitionTitle = QStringLiteral("当前会议正在准备中");
const QString kCancelTransitionMessage = QStringLiteral("是否取消当前准备并恢复此场会议？");
const QString kCancelTransitionConfirm = QStringLiteral("恢复");
const QString kInterrupted = QStringLiteral("检测到录制已中断，正在恢复");
const QString kEntryParameterError = QStringLiteral("会议入口参数错误");
const QString kInitFailed = QStringLiteral("初始化失败，请重试");
const QString kMaterialsNotSaved = QStringLiteral("材料保存失败，纪要可能缺少相关背景");
const QString kEndCurrentTitle = QStringLiteral("结束当前会议");
const QString kEndCurrentBeforeStartMessage = QStringLiteral("当前会议仍在进行，先结束它再开始新会议？");
const QString kEndCurrentBeforeResumeMessage = QStringLiteral("当前会议仍在进行，先结束它再恢复这场会议？");
const QString kEndCurrentConfirm = QStringLiteral("结束并继续");
const QString kEndCurrentFailed = QStringLiteral("结束当前会议失败：");

// End failures in a row from which the forced end is offered.
constexpr int kForceEndAfterFailures = 3;
// Final lines reload the speakers at most this often.
constexpr qint64 kSpeakerRefreshIntervalMs = 3'000;
// A failed insert of the materials is tried again before the form, which
// still holds them, is given up on.
constexpr int kMaterialInsertAttempts = 3;

// Gives a consent result its log name. failed, and any value outside the switch, both come out as
// failed.
QString nameOf(SensitiveConsentResult result)
{
    switch (result) {
    case SensitiveConsentResult::granted:
        return QStringLiteral("granted");
    case SensitiveConsentResult::declined:
        return QStringLiteral("declined");
    case SensitiveConsentResult::failed:
        break;
    }
    return QStringLiteral("failed");
}

// Whether a meeting transcribes is the live-meeting holder's word, given by
// the start or resume that made the meeting current just before the page
// shows it, and kept while it stays current; the page takes it then.
void takeTranscription(MeetingPageViewState& page, const MeetingViewState& meeting)
{
    // Only a page holding the holder's current meeting takes the flag. Any other page keeps what
    // it had, such as the true set before a local-only start.
    if (page.meetingId && meeting.currentRecordingId == page.meetingId)
        page.liveTranscriptionOff = !meeting.transcribing;
}

// Holds the list for as long as its load runs: an account change may drop
// the container's own reference meanwhile.
QCoro::Task<void> reloadList(std::shared_ptr<MeetingsListController> list)
{
    // The shared_ptr argument sits in the coroutine frame, so the list stays alive until load
    // completes.
    co_await list->load();
}

} // namespace

// The page as the start sees it: reached only while it lives.
class MeetingPageController::StartWatcher final : public MeetingStartWatcher {
public:
    // Holds only a guarded pointer, so the start service may keep the watcher after the page is
    // destroyed.
    explicit StartWatcher(QPointer<MeetingPageController> page) : m_page(std::move(page)) {}

    // False once the page is destroyed or hidden, so the start stops acting on the screen.
    bool shown() const override { return m_page && m_page->isShown(); }
    void status(const QString& text) override
    {
        if (m_page)
            m_page->update([&](MeetingPageViewState& s) { s.statusText = text; });
    }
    // Hands out the reset-on-release flag at most once. The exchange clears it, so any later
    // caller gets false.
    bool takeResetOnRelease() override { return m_page && std::exchange(m_page->m_resetOnRelease, false); }

private:
    QPointer<MeetingPageController> m_page;
};

// The page as a resume sees it: reached only while it lives.
class MeetingPageController::ResumeWatcher final : public MeetingResumeWatcher {
public:
    // Holds only a guarded pointer, so the resume service may keep the watcher after the page is
    // gone.
    explicit ResumeWatcher(QPointer<MeetingPageController> page) : m_page(std::move(page)) {}

    // present only asks whether the page still exists; shown also requires it to be on screen.
    bool present() const override { return static_cast<bool>(m_page); }
    bool shown() const override { return m_page && m_page->isShown(); }
    QCoro::Task<bool> agreeToCancelTransition() override
    {
        if (!m_page)
            co_return false;
        const bool agreed = co_await m_page->m_host.confirm(kCancelTransitionTitle, kCancelTransitionMessage,
                                                            kCancelTransitionConfirm, false);
        co_return agreed;
    }
    QCoro::Task<bool> endOtherCurrent(QString meetingId) override
    {
        if (!m_page)
            co_return false;
        // Named before the co_await: see src/platform/async/README.md.
        QCoro::Task<bool> ending = m_page->endOtherCurrentMeeting(std::move(meetingId), false);
        const bool ended = co_await ending;
        co_return ended;
    }
    void interrupted() override
    {
        // shown() checks the pointer first, so m_page is never used after the page is gone.
        if (shown())
            m_page->m_host.showInfo(kInterrupted);
    }
    void resuming() override
    {
        if (!m_page)
            return;
        // Marks the page busy and starting, and shows the resuming status, before the resume's
        // core calls.
        m_page->update([](MeetingPageViewState& s) {
            s.busy = true;
            s.starting = true;
            s.statusText = kResuming;
        });
    }
    bool takeResetOnRelease() override { return m_page && std::exchange(m_page->m_resetOnRelease, false); }

private:
    QPointer<MeetingPageController> m_page;
};

MeetingPageController::MeetingPageController(MeetingPageServices services, MeetingEntry entry, MeetingPageHost& host,
                                             std::unique_ptr<Clock> clock, QObject* parent)
    : StateController(MeetingPageViewState{})
    , m_services(std::move(services))
    , m_entry(std::move(entry))
    , m_host(host)
    , m_clock(clock ? std::move(clock) : makeEventLoopClock())
{
    // The parent is set after the base is built; composeMeetingPageController passes no parent and
    // hands ownership to its caller.
    setParent(parent);
}

std::unique_ptr<MeetingPageController> composeMeetingPageController(ProviderContainer& container, MeetingEntry entry,
                                                                    MeetingPageHost& host, std::unique_ptr<Clock> clock)
{
    MeetingPageServices services;
    // Only these reads are guarded. A throw leaves the remaining services empty and records the
    // exception, while the holders below are fetched either way.
    try {
        services.meetings = container.read(meetingServiceProvider);
        services.start = container.read(meetingStartServiceProvider);
        services.resume = container.read(meetingResumeServiceProvider);
        services.consent = container.read(sensitiveConsentServiceProvider);
        services.materials = container.read(materialServiceProvider);
        services.speakerService = container.read(speakerServiceProvider);
        services.transcriptService = container.read(transcriptServiceProvider);
        services.meetingsList = container.controller(meetingsListProvider);
    } catch (...) {
        // The page still opens: each of its flows fails with this, as a
        // core that cannot be had fails it.
        services.unavailable = std::current_exception();
    }
    services.meeting = container.controller(meetingControllerProvider);
    services.transcript = container.controller(transcriptControllerProvider);
    services.speakers = container.controller(speakersControllerProvider);
    services.form = container.controller(preMeetingFormProvider);
    auto controller = std::make_unique<MeetingPageController>(std::move(services), std::move(entry), host,
                                                              std::move(clock));
    MeetingPageController* page = controller.get();
    // The holder of the transcript is fed outside the page, so the current
    // meeting's lines keep arriving while another page is shown.
    (void)container.read(liveTranscriptFeedProvider);
    // Both listeners take the page as context and only forward items to its handlers; the feed
    // above is what applies the lines.
    container.listen(transcriptStreamProvider, page,
                     [page](const std::optional<AsyncValue<TranscriptUpdate>>&,
                            const AsyncValue<TranscriptUpdate>& next) { page->onTranscriptItem(next); });
    container.listen(meetingStateStreamProvider, page,
                     [page](const std::optional<AsyncValue<MeetingState>>&, const AsyncValue<MeetingState>& next) {
                         page->onMeetingStateItem(next);
                     });
    return controller;
}

MeetingPageController::~MeetingPageController() = default;

bool MeetingPageController::isShown() const
{
    return m_host.isShown();
}


void MeetingPageController::dispatch()
{
    // Runs at most once per controller; every later call does nothing.
    if (m_dispatched)
        return;
    m_dispatched = true;

    const std::shared_ptr<MeetingController> meeting = m_services.meeting;
    const std::optional<QString> current = meeting->state().currentRecordingId;
    const auto namesCurrent = [&](const QString& id) { return current && *current == id; };
    // Only the two resume entries can name the current meeting. A start entry never does, so for a
    // start entryNamesCurrent stays false.
    bool entryNamesCurrent = false;
    if (const auto* resume = std::get_if<MeetingEntryResume>(&m_entry))
        entryNamesCurrent = namesCurrent(resume->meetingId);
    else if (const auto* paused = std::get_if<MeetingEntryResumePaused>(&m_entry))
        entryNamesCurrent = namesCurrent(paused->meetingId);

    // A meeting that still records keeps its state until it is released;
    // clearing it here would leave it recording unseen.
    if (!entryNamesCurrent) {
        // Another meeting is still recording, so the reset is deferred: the start or resume takes
        // the flag through its watcher.
        if (current) {
            m_resetOnRelease = true;
        } else {
            // No meeting is current, so the transcript and meeting holders are cleared now, before
            // any flow starts.
            m_services.transcript->reset();
            meeting->reset();
        }
    }

    if (const auto* start = std::get_if<MeetingEntryStart>(&m_entry)) {
        if (start->form) {
            // A start entry without a form falls through to the entry error below.
            spawn(autoStart(*start->form, start->pass));
            return;
        }
    } else if (const auto* paused = std::get_if<MeetingEntryResumePaused>(&m_entry)) {
        spawn(resumePausedMeeting(paused->meetingId));
        return;
    } else if (const auto* resume = std::get_if<MeetingEntryResume>(&m_entry)) {
        // The current meeting is resumed through the active flow, and any other meeting through
        // the core flow.
        if (entryNamesCurrent)
            spawn(resumeActiveMeeting(resume->meetingId));
        else
            spawn(resumeMeeting(resume->meetingId));
        return;
    }
    // Reached only by a start entry with no form. The recording is cleared only when nothing is
    // current, so one still running is kept.
    if (!current)
        meeting->clearRecording();
    update([](MeetingPageViewState& s) { s.entryError = kEntryParameterError; });
}

// An exception always shows the generic failure text to the user; its own text only reaches the
// log.
void MeetingPageController::onInitFail(const QString& step, std::exception_ptr error)
{
    // The core's refusals arrive as results; what is thrown is anything else.
    failInit(step, thrownText(error), kInitFailed);
}

void MeetingPageController::onInitFail(const QString& step, const Fail& failure)
{
    // An unexpected failure shows the generic text, while a refusal from the core shows its own
    // user message.
    failInit(step, describeFailure(failure), failure.isUnexpected() ? kInitFailed : failure.error().userMessage());
}

void MeetingPageController::failInit(const QString& step, const QString& text, const QString& message)
{
    cfWarn(kTag, QStringLiteral("%1 failed: %2").arg(step, text), text);
    // The failure is always logged, but the view state is left alone once the page is no longer
    // shown.
    if (!isShown())
        return;
    update([&](MeetingPageViewState& s) {
        s.busy = false;
        s.starting = false;
        s.entryError = message;
    });
}

QCoro::Task<void> MeetingPageController::autoStart(PreMeetingForm form, StartGatePass pass)
{
    // Kept in the frame: after runStart throws, this object may already be destroyed, so the
    // report goes through the guard.
    const QPointer<MeetingPageController> self(this);
    try {
        co_await runStart(std::move(form), pass);
    } catch (...) {
        if (self)
            self->onInitFail(QStringLiteral("autoStart"), std::current_exception());
    }
}

QCoro::Task<void> MeetingPageController::runStart(PreMeetingForm form, StartGatePass pass)
{
    const QPointer<MeetingPageController> self(this);
    const auto shown = [&] { return self && self->isShown(); };
    const std::shared_ptr<const MeetingStartService> startService = have(m_services.start);

    // With the cloud features off nothing goes to the cloud: the meeting
    // records locally only and no consent to cloud processing is asked. The
    // pre-meeting page's gate told the user and decided; the switch is not
    // read again, and the start hands the pass on to the holder, whose word
    // the page shows.
    const bool cloudOff = pass == StartGatePass::localOnly;
    if (cloudOff) {
        cfInfo(kTag, QStringLiteral("云端功能已关闭：本场会议仅本地录音，不启动实时转写，不请求敏感信息同意"));
        // The pass is what the holder will be given: the page says so
        // already while the start runs.
        update([](MeetingPageViewState& s) { s.liveTranscriptionOff = true; });
    }
    // Starts as granted, so a local-only start, which asks nothing, passes the gate below.
    SensitiveConsentResult consent = SensitiveConsentResult::granted;
    if (!cloudOff) {
        QCoro::Task<SensitiveConsentResult> consenting = ensureSensitiveConsent(have(m_services.consent), m_host);
        consent = co_await consenting;
    }
    // The consent dialog may outlive the page; if it did, nothing after it runs.
    if (!self)
        co_return;
    // Only a decline shows a message; a failed gate is just logged. In both cases a shown page
    // goes back, or to the pre-meeting route when there is nowhere to go back to.
    if (consent != SensitiveConsentResult::granted) {
        if (consent == SensitiveConsentResult::declined)
            cfInfo(kTag, QStringLiteral("敏感信息单独同意未给出，本次会议不启动云端转写（#192）"));
        else
            cfInfo(kTag, QStringLiteral("敏感同意门控未通过（%1），本次会议不启动（#192）").arg(nameOf(consent)));
        if (!isShown())
            co_return;
        if (consent == SensitiveConsentResult::declined)
            m_host.showError(QStringLiteral("未同意敏感信息处理，本次未启动转写"));
        if (!m_host.back())
            m_host.go(QString::fromLatin1(kPreMeetingRoute));
        co_return;
    }

    // The form's meeting id is the target. When that meeting is already current, nothing is asked
    // and the start goes on.
    const bool goOn = co_await endOtherCurrentMeeting(form.meetingId, true);
    if (!goOn || !self)
        co_return;

    update([](MeetingPageViewState& s) {
        s.busy = true;
        s.starting = true;
        s.statusText = kPreparing;
    });

    // The start may outlive the page: the form holder is kept here, and the
    // page is reached only while it lives.
    const std::shared_ptr<PreMeetingFormController> formHolder = m_services.form;
    // Named before the co_await: see src/platform/async/README.md.
    MeetingStartHolders holders{m_services.meeting, m_services.transcript};
    // The watcher holds only a QPointer to the page, so the start may finish after the page is
    // gone.
    std::shared_ptr<MeetingStartWatcher> watcher = std::make_shared<StartWatcher>(self);
    QCoro::Task<MeetingStartOutcome> starting = startService->start(form, pass, std::move(holders), std::move(watcher));
    const MeetingStartOutcome outcome = co_await starting;
    // abandoned ends silently; failed is reported through onInitFail; refused puts the core's
    // message both on the page and in an error; started goes on below.
    switch (outcome.kind) {
    case MeetingStartOutcome::Kind::abandoned:
        co_return;
    case MeetingStartOutcome::Kind::failed:
        if (self)
            self->onInitFail(QStringLiteral("autoStart"), *outcome.failure);
        co_return;
    case MeetingStartOutcome::Kind::refused: {
        if (!shown())
            co_return;
        const QString message = outcome.failure->error().userMessage();
        update([&](MeetingPageViewState& s) {
            s.busy = false;
            s.starting = false;
            s.entryError = message;
        });
        m_host.showError(message);
        co_return;
    }
    case MeetingStartOutcome::Kind::started:
        break;
    }
    const QString started = outcome.meetingId;
    // The page takes the meeting only while it is shown. The form is reset even when the page is
    // gone, and the loads run as long as the controller lives.
    if (shown()) {
        const MeetingViewState& meeting = m_services.meeting->state();
        update([&](MeetingPageViewState& s) {
            s.meetingId = started;
            s.busy = false;
            s.starting = false;
            takeTranscription(s, meeting);
        });
        takeLatestRecordingNotice();
    }
    // The form now belongs to the started meeting, which carries its
    // materials on below: kept, it would offer to start a second meeting.
    formHolder->reset();
    if (!self)
        co_return;
    // Materials are persisted when there are any, or when the form named a meeting whose stored
    // materials must be cleared first.
    const bool hasMaterials = form.materials && !form.materials->isEmpty();
    spawn(loadSpeakers(started));
    if (hasMaterials || form.meetingId)
        spawn(persistMaterials(started, std::move(form)));
}

QCoro::Task<void> MeetingPageController::persistMaterials(QString meetingId, PreMeetingForm form)
{
    const QPointer<MeetingPageController> self(this);
    const std::shared_ptr<const MaterialService> service = have(m_services.materials);
    const QList<PreMeetingMaterialInput> materials =
        form.materials ? *form.materials : QList<PreMeetingMaterialInput>();

    // A form tied to a meeting first deletes what is stored for the started meeting. A failure
    // there is only logged, and the insert still runs.
    if (form.meetingId) {
        const Result<void> deleted = co_await service->deleteStored(meetingId);
        if (const Fail* failure = deleted.failure())
            cfWarn(kTag, QStringLiteral("deletePreMeetingMaterials failed (降级继续)"), describeFailure(*failure));
    }
    if (materials.isEmpty())
        co_return;

    // Stored materials are matched by content, so an insert tried again
    // never stores one twice. What fails in the end is the started
    // meeting's: the message names it while its page shows it.
    std::optional<MaterialPersistSummary> summary;
    QString failure;
    // At most three tries, stopping at the first success. failure keeps the text of the last
    // failed try only.
    for (int attempt = 0; attempt < kMaterialInsertAttempts && !summary; ++attempt) {
        const Result<MaterialPersistSummary> inserted = co_await service->insert(meetingId, materials);
        if (const Success<MaterialPersistSummary>* stored = inserted.success())
            summary = stored->value();
        else
            failure = describeFailure(*inserted.failure());
    }
    const auto shown = [&] { return self && self->isShown(); };
    if (!summary) {
        cfWarn(kTag, QStringLiteral("insertPreMeetingMaterials failed"), failure);
        // The message appears only while the page still shows the started meeting, not after it
        // has moved to another one.
        if (shown() && self->state().meetingId == meetingId)
            self->m_host.showError(kMaterialsNotSaved);
        co_return;
    }

    // Example: 2 duplicates and 1 failure give both notices, joined into one info message. A
    // summary with neither count above zero shows nothing.
    QStringList notice;
    if (summary->duplicateCount > 0)
        notice.push_back(QStringLiteral("%1 个材料与已添加内容相同，已跳过").arg(summary->duplicateCount));
    if (summary->failedCount > 0) {
        cfWarn(kTag, QStringLiteral("insertPreMeetingMaterials partial failure (failed=%1/%2)")
                         .arg(summary->failedCount)
                         .arg(materials.size()));
        notice.push_back(QStringLiteral("%1 个材料保存失败，纪要可能缺少相关背景").arg(summary->failedCount));
    }
    if (!notice.isEmpty() && shown() && self->state().meetingId == meetingId)
        self->m_host.showInfo(notice.join(QStringLiteral("；")));
}

void MeetingPageController::showMeeting(const QString& meetingId)
{
    const MeetingViewState& meeting = m_services.meeting->state();
    update([&](MeetingPageViewState& s) {
        // Switching to another meeting drops the old recording notice; showing the same meeting
        // again keeps it.
        if (s.meetingId != meetingId)
            s.recordingNotice.reset();
        s.meetingId = meetingId;
        s.busy = false;
        s.starting = false;
        takeTranscription(s, meeting);
    });
    // Runs after the state holds meetingId, because takeRecordingNotice accepts only events of the
    // page's own meeting.
    takeLatestRecordingNotice();
    // The two loads run side by side, and each checks on return that this meeting is still shown.
    spawn(loadFinals(meetingId));
    spawn(loadSpeakers(meetingId));
}

QCoro::Task<void> MeetingPageController::resumeActiveMeeting(QString meetingId)
{
    return runResume(std::move(meetingId), MeetingResumeFlow::active, QStringLiteral("resumeActiveMeeting"));
}

QCoro::Task<void> MeetingPageController::resumePausedMeeting(QString meetingId)
{
    return runResume(std::move(meetingId), MeetingResumeFlow::paused, QStringLiteral("resumePausedMeeting"));
}

QCoro::Task<void> MeetingPageController::resumeMeeting(QString meetingId)
{
    return runResume(std::move(meetingId), MeetingResumeFlow::core, QStringLiteral("resumeMeeting"));
}

QCoro::Task<void> MeetingPageController::runResume(QString meetingId, MeetingResumeFlow flow, QString step)
{
    const QPointer<MeetingPageController> self(this);
    // Kept outside the try, so only the service call and its setup reach onInitFail. The switch
    // below runs unguarded.
    std::optional<MeetingResumeOutcome> outcome;
    try {
        const std::shared_ptr<const MeetingResumeService> service = have(m_services.resume);
        // Named before the co_await: see src/platform/async/README.md.
        MeetingStartHolders holders{m_services.meeting, m_services.transcript};
        std::shared_ptr<MeetingResumeWatcher> watcher = std::make_shared<ResumeWatcher>(self);
        QCoro::Task<MeetingResumeOutcome> resuming =
            service->resume(meetingId, flow, std::move(holders), std::move(watcher));
        outcome = co_await resuming;
    } catch (...) {
        if (self)
            self->onInitFail(step, std::current_exception());
        co_return;
    }
    if (!self)
        co_return;
    // abandoned does nothing; shown takes the meeting onto the page; importing and ended route to
    // their screens while shown; refused falls through below.
    switch (outcome->kind) {
    case MeetingResumeOutcome::Kind::abandoned:
        co_return;
    case MeetingResumeOutcome::Kind::shown:
        // An interrupted recording stamps the time of recovery, and the next finals load uses it
        // to place the running clock.
        if (outcome->interrupted)
            m_recoveredAtMs = m_clock->now().toMSecsSinceEpoch();
        showMeeting(outcome->meetingId);
        co_return;
    case MeetingResumeOutcome::Kind::importing:
        if (isShown())
            m_host.go(QString::fromLatin1(kImportingRoute), RouteArgument(outcome->meetingId));
        co_return;
    case MeetingResumeOutcome::Kind::ended:
        if (isShown())
            m_host.go(postMeetingRoute(outcome->meetingId));
        co_return;
    case MeetingResumeOutcome::Kind::refused:
        break;
    }
    // As the start says it: the core's own text may be a technical one.
    const QString text = outcome->failure->error().userMessage();
    // The refused resume is stated on the page and in an error. The meetings list is then
    // reloaded, and a shown page leaves for it.
    update([&](MeetingPageViewState& s) {
        s.busy = false;
        s.starting = false;
        s.entryError = text;
    });
    m_host.showError(text);
    spawn(reloadList(have(m_services.meetingsList)));
    if (isShown())
        m_host.go(QString::fromLatin1(kMeetingsRoute));
}

// Starting or resuming a meeting while another one is current would have
// that one aborted: the user agrees first, and it is ended as its end button
// ends it, so its note can still be made. False when the user declined or
// the end failed; the page has then left for where it came from.
QCoro::Task<bool> MeetingPageController::endOtherCurrentMeeting(std::optional<QString> target, bool starting)
{
    const QPointer<MeetingPageController> self(this);
    const std::shared_ptr<MeetingController> meeting = m_services.meeting;
    const std::shared_ptr<MeetingsListController> list = have(m_services.meetingsList);
    const std::optional<QString> current = meeting->state().currentRecordingId;
    // Nothing to end when nothing is current or the target is the current one. A start with no
    // form meeting id has an empty target, so any current meeting must be ended.
    if (!current || current == target)
        co_return true;
    // Goes back when it can; otherwise it goes to the pre-meeting page for a start and to the
    // meetings list for a resume. Does nothing once the page is gone or hidden.
    const auto leave = [&] {
        if (!self || !self->isShown() || self->m_host.back())
            return;
        if (starting)
            self->m_host.go(QString::fromLatin1(kPreMeetingRoute));
        else
            self->m_host.go(QString::fromLatin1(kMeetingsRoute));
    };
    const QString& question = starting ? kEndCurrentBeforeStartMessage : kEndCurrentBeforeResumeMessage;
    const bool agreed = co_await m_host.confirm(kEndCurrentTitle, question, kEndCurrentConfirm, false);
    if (!self)
        co_return false;
    if (!agreed) {
        cfInfo(kTag, QStringLiteral("another meeting is current, the user keeps it: ") + *current);
        leave();
        co_return false;
    }
    cfInfo(kTag, QStringLiteral("ending the current meeting %1 first").arg(*current));
    // Ends the meeting through the meeting holder, the same call the page's own end uses, rather
    // than marking it aborted.
    const Result<void> ended = co_await meeting->endMeeting(*current);
    if (!self)
        co_return false;
    // A failed end shows the error while the page is shown, then leaves. The caller gets false and
    // neither starts nor resumes.
    if (const Fail* failure = ended.failure()) {
        cfWarn(kTag, QStringLiteral("end of the current meeting %1 failed: %2").arg(*current, sentWireCode(*failure)));
        if (isShown())
            m_host.showError(kEndCurrentFailed + failure->error().userMessage());
        leave();
        co_return false;
    }
    // The list reference was taken before the awaits, so the reload does not depend on the page
    // still living.
    spawn(reloadList(list));
    co_return true;
}

QCoro::Task<void> MeetingPageController::pauseMeeting()
{
    // Ignored without a meeting or while another action is running. busy is set at once below, so
    // a repeated press is dropped.
    if (!state().meetingId || state().busy)
        co_return;
    const QPointer<MeetingPageController> self(this);
    const QString meetingId = *state().meetingId;
    const std::shared_ptr<const MeetingService> meetings = have(m_services.meetings);
    update([](MeetingPageViewState& s) { s.busy = true; });
    // Clears busy only if the page lives and is shown; a hidden page keeps busy set.
    const auto clearBusy = [&] {
        if (self && self->isShown())
            self->update([](MeetingPageViewState& s) { s.busy = false; });
    };
    std::optional<Result<void>> result;
    // An exception still clears busy before it is rethrown to the caller.
    try {
        result = co_await meetings->pause(meetingId);
    } catch (...) {
        clearBusy();
        throw;
    }
    // result is always set here, because the catch rethrows.
    if (!result->isSuccess() && self && isShown())
        m_host.showError(QStringLiteral("暂停失败：") + result->failure()->error().userMessage());
    clearBusy();
}

QCoro::Task<void> MeetingPageController::endMeeting()
{
    if (!state().meetingId || state().busy)
        co_return;
    const QPointer<MeetingPageController> self(this);
    const QString meetingId = *state().meetingId;
    const std::shared_ptr<MeetingController> meeting = m_services.meeting;
    update([](MeetingPageViewState& s) { s.busy = true; });
    const Result<void> result = co_await meeting->endMeeting(meetingId);
    // A page that is gone or hidden meanwhile keeps busy set and keeps its failure count
    // unchanged.
    if (!self || !isShown())
        co_return;
    // Success resets the failure count and leaves for the post-meeting screen.
    if (result.isSuccess()) {
        update([](MeetingPageViewState& s) {
            s.busy = false;
            s.endFailures = 0;
        });
        leaveForPostMeeting(meetingId);
        co_return;
    }
    update([](MeetingPageViewState& s) {
        s.busy = false;
        ++s.endFailures;
    });
    // Example: the first and second failures only show the error. The third reaches the threshold
    // and offers the forced end instead, and so does every later failure until an end succeeds.
    if (state().endFailures < kForceEndAfterFailures) {
        m_host.showError(result.failure()->error().userMessage());
        co_return;
    }
    co_await showForceEndDialog(meetingId);
}

QCoro::Task<void> MeetingPageController::showForceEndDialog(QString meetingId)
{
    const QPointer<MeetingPageController> self(this);
    const std::shared_ptr<MeetingController> meeting = m_services.meeting;
    const std::shared_ptr<const MeetingService> meetings = have(m_services.meetings);
    const QString title = QStringLiteral("结束会议失败");
    const QString message = QStringLiteral("已失败 3 次，是否强制标记结束？（会议数据可能丢失）");
    const QString confirmLabel = QStringLiteral("强制结束");
    const bool confirmed = co_await m_host.confirm(title, message, confirmLabel, true);
    if (!confirmed || !self || !isShown())
        co_return;
    // Marks the meeting aborted in the core. The holder's recording is cleared only if it still
    // names this meeting, and this happens even when the page is gone.
    const Result<void> result = co_await meetings->markAborted(meetingId);
    if (result.isSuccess() && meeting->state().currentRecordingId == meetingId)
        meeting->clearRecording();
    if (!self || !isShown())
        co_return;
    if (result.isSuccess()) {
        leaveForPostMeeting(meetingId);
        co_return;
    }
    const CfException& error = result.failure()->error();
    cfWarn(kTag, QStringLiteral("强制结束 markAborted 失败"), error.toString());
    // On a full disk the core keeps the meeting live with the lines it could
    // not store yet: a restart would lose them, so the user frees space.
    const bool diskFull =
        error.userText() == user_texts::Name::diskFull || error.userText() == user_texts::Name::diskFullNotSaved;
    // Disk-full errors show their own message; every other failure shows the generic restart
    // advice.
    m_host.showError(diskFull ? error.userMessage() : QStringLiteral("强制结束失败，请重启应用"));
}

void MeetingPageController::leaveForPostMeeting(const QString& meetingId)
{
    // Runs at most once per controller. The end, the forced end and the ended stream event can
    // each reach it, and only the first one reloads the list and navigates.
    if (std::exchange(m_left, true))
        return;
    spawn(reloadList(have(m_services.meetingsList)));
    m_host.go(postMeetingRoute(meetingId));
}

QCoro::Task<void> MeetingPageController::loadFinals(QString meetingId)
{
    const QPointer<MeetingPageController> self(this);
    // Results are applied only while the page lives, is shown and still holds this meeting.
    const auto stillShowing = [&] { return self && self->isShown() && self->state().meetingId == meetingId; };
    const std::shared_ptr<const MeetingService> meetings = have(m_services.meetings);
    const std::shared_ptr<TranscriptController> transcript = m_services.transcript;
    // The ticket is taken before the fetch and handed to loadFinals together with the lines
    // fetched after it.
    const TranscriptController::FinalsTicket ticket = transcript->finalsTicket();

    const Result<QList<TranscriptSegment>> result = co_await meetings->getFinalSegments(meetingId);
    if (!stillShowing())
        co_return;
    if (const Fail* failure = result.failure()) {
        cfWarn(kTag, QStringLiteral("loadFinals failed: ") + sentWireCode(*failure));
        m_host.showError(QStringLiteral("历史转写加载失败：") + failure->error().userMessage());
        co_return;
    }
    const QList<TranscriptSegment>& stored = result.success()->value();
    transcript->loadFinals(stored, ticket);
    // The exchange consumes the recovery stamp, so only the first finals load after a recovery
    // sets the start.
    if (const std::optional<qint64> resumedAtMs = std::exchange(m_recoveredAtMs, std::nullopt)) {
        // The core's clock goes on where the recorded audio ends, and so
        // does the running time; without its answer, from the last line.
        const Result<std::int64_t> position = co_await meetings->position(meetingId);
        if (!stillShowing())
            co_return;
        if (const Success<std::int64_t>* reached = position.success()) {
            // Start equals now minus the audio position. For example, at 10:00:00 with 90000 ms
            // recorded, the meeting counts from 09:58:30.
            m_services.resume->setRecoveredStart(
                RecoveredMeetingStart{meetingId, m_clock->now().toMSecsSinceEpoch() - reached->value()});
        } else {
            // Fallback: the largest end time among the stored lines is taken off the recovery
            // stamp. Lines ending at 40000 and 65000 ms give 65000.
            std::int64_t recordedMs = 0;
            for (const TranscriptSegment& segment : stored)
                recordedMs = std::max(recordedMs, segment.endMs);
            m_services.resume->setRecoveredStart(RecoveredMeetingStart{meetingId, *resumedAtMs - recordedMs});
        }
    }

    // Key marks are fetched even if the page left meanwhile, but they are applied only if it still
    // shows this meeting. A failure is just logged, and the lines stay unmarked.
    const Result<QList<KeySegment>> keySegments = co_await meetings->getKeySegments(meetingId);
    if (const Fail* keyFailure = keySegments.failure()) {
        cfWarn(kTag, QStringLiteral("loadKeyed failed（降级无标记恢复）"), describeFailure(*keyFailure));
        co_return;
    }
    QList<QString> keyed;
    for (const KeySegment& segment : keySegments.success()->value())
        keyed.push_back(segment.segmentId);
    if (stillShowing())
        transcript->loadKeyed(keyed);
}

QCoro::Task<void> MeetingPageController::loadSpeakers(QString meetingId)
{
    const QPointer<MeetingPageController> self(this);
    const std::shared_ptr<const SpeakerService> service = have(m_services.speakerService);
    const std::shared_ptr<SpeakersController> speakers = m_services.speakers;
    const Result<QList<Speaker>> result = co_await service->get(meetingId);
    // Answers that arrive for another meeting, or for a page that is gone or hidden, are dropped.
    if (!self || !isShown() || state().meetingId != meetingId)
        co_return;
    if (const Fail* failure = result.failure()) {
        cfWarn(kTag, QStringLiteral("loadSpeakers failed: ") + sentWireCode(*failure));
        m_host.showError(QStringLiteral("说话人加载失败：") + failure->error().userMessage());
        co_return;
    }
    QList<SpeakerEntry> entries;
    for (const Speaker& speaker : result.success()->value())
        entries.push_back(SpeakerEntry::fromSpeaker(speaker));
    speakers->load(std::move(entries));
}

QCoro::Task<bool> MeetingPageController::toggleKey(QString segmentId)
{
    const QString tag = QStringLiteral("final_pane");
    // Uses the holder's current recording, not the page's meeting id.
    const std::optional<QString> meetingId = m_services.meeting->state().currentRecordingId;
    if (!meetingId) {
        cfWarn(tag, QStringLiteral("星标跳过：无活跃会议（会议已结束，页面导航在途）"));
        // Returns true when nothing is current, so the caller sees no failure while the page's
        // navigation is still under way.
        co_return true;
    }
    // The save may outlive the page: it holds its own references.
    const std::shared_ptr<TranscriptController> transcript = m_services.transcript;
    const std::shared_ptr<const TranscriptService> service = have(m_services.transcriptService);
    // The mark flips in the holder first. If saving it fails, it is set back to its old value
    // below.
    const bool keyed = transcript->toggleKeyed(segmentId);
    std::optional<QString> failure;
    try {
        const Result<void> saved = co_await service->setSegmentKeyed(*meetingId, segmentId, keyed);
        if (const Fail* failed = saved.failure())
            failure = describeFailure(*failed);
    } catch (const std::exception& error) {
        // The core could not be had at all.
        failure = QString::fromUtf8(error.what());
    }
    if (!failure) {
        Stats::log(QStringLiteral("transcript_starred"));
        co_return true;
    }
    cfWarn(tag, QStringLiteral("setSegmentKeyed 失败: ") + *failure);
    transcript->setKeyed(segmentId, !keyed);
    co_return false;
}

QCoro::Task<Result<void>> MeetingPageController::labelSpeaker(QString meetingId, int speakerId,
                                                             std::optional<QString> label)
{
    const std::shared_ptr<const SpeakerService> service = have(m_services.speakerService);
    co_return co_await service->label(std::move(meetingId), speakerId, std::move(label));
}

void MeetingPageController::maybeRefreshSpeakers()
{
    if (!state().meetingId)
        return;
    const QDateTime now = m_clock->now();
    // Throttle: a refresh at 12000 ms blocks refreshes until 15000 ms, and the first final line
    // after that loads the speakers again.
    if (state().lastSpeakerRefresh && state().lastSpeakerRefresh->msecsTo(now) < kSpeakerRefreshIntervalMs)
        return;
    // The stamp is set before the load starts, so a failed load still waits out the full interval.
    update([&](MeetingPageViewState& s) { s.lastSpeakerRefresh = now; });
    spawn(loadSpeakers(*state().meetingId));
}

void MeetingPageController::onTranscriptItem(const AsyncValue<TranscriptUpdate>& next)
{
    // An error that is still loading is ignored like any other loading item; only a settled error
    // is logged.
    if (next.hasError() && !next.isLoading()) {
        cfWarn(kTag, QStringLiteral("transcriptStream error: ") + describeErr(next.error()));
        return;
    }
    if (next.isLoading() || !next.hasValue())
        return;
    // The feed has put the line into the holder already.
    if (next.value().kind == TranscriptKind::final_)
        maybeRefreshSpeakers();
}

void MeetingPageController::onMeetingStateItem(const AsyncValue<MeetingState>& next)
{
    if (next.hasError() && !next.isLoading()) {
        cfWarn(kTag, QStringLiteral("meetingStateStream error: ") + describeErr(next.error()));
        return;
    }
    if (next.isLoading() || !next.hasValue())
        return;
    const MeetingState& event = next.value();
    takeRecordingNotice(event);
    // Any state item may set the notice, but only an ended or aborted event of the shown meeting
    // moves the page.
    if (event.status != MeetingStateStatus::ended && event.status != MeetingStateStatus::aborted)
        return;
    if (!state().meetingId || event.meetingId != state().meetingId || !isShown())
        return;
    leaveForPostMeeting(*state().meetingId);
}

void MeetingPageController::takeLatestRecordingNotice()
{
    // The audio may have stopped before the page held the meeting.
    if (const AsyncValue<MeetingState> latest = m_services.resume->latestMeetingState(); latest.hasValue())
        takeRecordingNotice(latest.value());
}

void MeetingPageController::takeRecordingNotice(const MeetingState& event)
{
    // The strip says the core's latest notice of the meeting's audio and
    // lines, each one a declared text.
    if (!liveStorageNoticeOf(event.message) || !state().meetingId || event.meetingId != state().meetingId)
        return;
    // The notice stays until a later accepted notice replaces it, or until showMeeting switches to
    // another meeting.
    update([&](MeetingPageViewState& s) { s.recordingNotice = event.message; });
}

} // namespace cf
