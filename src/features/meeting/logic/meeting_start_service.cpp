/*
 * Starts a new live meeting from the pre-meeting form as one recipe handed to the meeting
 * controller's withTransitionLock. The recipe releases a meeting that is still current, takes or
 * generates the id, prepares hotwords, then asks the meeting service to start and makes the result
 * current. Progress texts reach the watcher only while it is shown. After each await the recipe
 * gives up as abandoned when the screen is gone or the transition was cancelled, aborting a
 * meeting it already created.
 */
#include "features/meeting/logic/meeting_start_service.h"

#include <utility>

#include <QElapsedTimer>

#include "core/logging/cf_log.h"
#include "core/providers/core_providers.h"
#include "core/services/meeting_service.h"
#include "core/session/meeting_controller.h"
#include "core/transcript/transcript_controller.h"
#include "features/terms/logic/hotword_assembly.h"
#include "features/terms/logic/hotword_service.h"

namespace cf {

namespace {

const QString kTag = QStringLiteral("meeting");

const QString kExtracting = QStringLiteral("正在理解会议背景，提取专属热词...");
const QString kCreatingPhrases = QStringLiteral("正在创建热词表...");
const QString kConnecting = QStringLiteral("正在连接会议...");

// Logs the milliseconds since the stopwatch started, not since the previous step; the final steps
// repeat that figure as the total.
void stepLog(const QElapsedTimer& stopwatch, const QString& step)
{
    cfInfo(kTag, QStringLiteral("⏱️ [%1] delta=%2ms").arg(step).arg(stopwatch.elapsed()));
}

// Empty text becomes nullopt, so the service gets no value rather than an empty one: "" → nullopt,
// "Weekly sync" → "Weekly sync".
std::optional<QString> nonEmpty(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

MeetingStartOutcome outcome(MeetingStartOutcome::Kind kind, QString meetingId = {},
                            std::optional<Fail> failure = std::nullopt)
{
    return MeetingStartOutcome{kind, std::move(meetingId), std::move(failure)};
}

} // namespace

MeetingStartService::MeetingStartService(std::shared_ptr<const MeetingService> meetings,
                                         std::shared_ptr<const HotwordService> hotwords)
    : m_meetings(std::move(meetings))
    , m_hotwords(std::move(hotwords))
{
}

QCoro::Task<MeetingStartOutcome> MeetingStartService::start(PreMeetingForm form, StartGatePass pass,
                                                            MeetingStartHolders holders,
                                                            std::shared_ptr<MeetingStartWatcher> watcher) const
{
    // Only the localOnly pass turns transcription off; every other pass transcribes.
    const bool transcribing = pass != StartGatePass::localOnly;
    QElapsedTimer stopwatch;
    stopwatch.start();
    stepLog(stopwatch, QStringLiteral("autoStart_enter"));

    // Everything below may outlive the screen and this service's owner: it
    // works on its own references.
    const std::shared_ptr<MeetingController> meeting = holders.meeting;
    const std::shared_ptr<TranscriptController> transcript = holders.transcript;
    const std::shared_ptr<const MeetingService> meetings = m_meetings;
    const std::shared_ptr<const HotwordService> hotwordService = m_hotwords;
    // These lambdas and the recipe capture by reference; the locals they refer to live in this
    // coroutine's frame, which stays until the awaited recipe ends below.
    const auto shown = [&] { return watcher->shown(); };
    const auto setStatus = [&](const QString& text) {
        if (shown())
            watcher->status(text);
    };

    // Named before the co_await: see src/platform/async/README.md.
    const auto recipe = [&]() -> QCoro::Task<MeetingStartOutcome> {
        using Kind = MeetingStartOutcome::Kind;
        // When another meeting is current at the start, it is marked aborted best-effort: a
        // failure is only logged, and the controller and transcript are cleared regardless.
        if (const std::optional<QString> previous = meeting->state().currentRecordingId) {
            cfInfo(kTag, QStringLiteral("会中开新会议：释放上一场 ") + *previous);
            const Result<void> released = co_await meetings->markAborted(*previous);
            if (released.isSuccess())
                cfInfo(kTag, QStringLiteral("上一场 %1 已释放").arg(*previous));
            else
                cfWarn(kTag, QStringLiteral("释放上一场 %1 失败（best-effort）: %2")
                                 .arg(*previous, released.failure()->error().sentWireCode()));
            meeting->clearRecording();
            // The previous meeting is gone: its flags and lines go with it.
            meeting->reset();
            transcript->reset();
        }
        // The meeting current at entry may have ended meanwhile; its flags
        // still go.
        if (watcher->takeResetOnRelease())
            meeting->reset();
        stepLog(stopwatch, QStringLiteral("release_prev_done"));

        // A started draft keeps its id.
        QString meetingId;
        // A draft's id is reused; otherwise a new one is generated, and a failure there ends with
        // failed and an empty id.
        if (form.meetingId) {
            meetingId = *form.meetingId;
        } else {
            const Result<QString> generated = co_await meetings->generateMeetingId();
            if (const Fail* failure = generated.failure())
                co_return outcome(Kind::failed, {}, *failure);
            meetingId = generated.success()->value();
        }
        stepLog(stopwatch, QStringLiteral("generateMeetingId_done"));

        const std::optional<QString> title = nonEmpty(form.title);
        const std::optional<QString> agenda = nonEmpty(form.agenda);
        std::optional<QList<Participant>> participants;
        // An empty participant list is passed as none, like an empty title or agenda.
        if (form.participants && !form.participants->isEmpty())
            participants = *form.participants;
        const QList<PreMeetingMaterialInput> materials =
            form.materials ? *form.materials : QList<PreMeetingMaterialInput>();
        // Named before the co_await: see src/platform/async/README.md.
        const HotwordSources sources{title, agenda, participantNamesOf(participants), mergeMaterialsMd(materials)};
        HotwordProgress progress;
        progress.extracting = [&] { setStatus(kExtracting); };
        progress.creatingPhrases = [&] { setStatus(kCreatingPhrases); };
        progress.step = [&](const QString& step) { stepLog(stopwatch, step); };
        // prepare yields PreparedHotwords directly, not a Result; its progress callbacks update
        // the status text and log the steps.
        const PreparedHotwords prepared =
            co_await hotwordService->prepare(meetingId, sources, HotwordUse::liveMeeting, progress);
        const QList<Hotword>& hotwords = prepared.hotwords;
        const std::optional<QString> phraseId = prepared.phraseId;

        // The screen may have left during hotword preparation; nothing has been started yet, so
        // the recipe only stops.
        if (!shown())
            co_return outcome(Kind::abandoned);
        setStatus(kConnecting);

        // A cancel at this point marks the id aborted before giving up; the empty check skips the
        // call when there is no id, and a failure is only logged.
        if (meeting->isTransitionCancelled()) {
            if (!meetingId.isEmpty()) {
                const Result<void> aborted = co_await meetings->markAborted(meetingId);
                if (!aborted.isSuccess())
                    cfWarn(kTag, QStringLiteral("取消会议后 markAborted 失败（下次启动 cleanup_other_orphans 兜底）"));
            }
            co_return outcome(Kind::abandoned);
        }

        stepLog(stopwatch, QStringLiteral("before_meetingStart"));
        // Lines of a meeting released above may have arrived meanwhile.
        transcript->reset();
        std::optional<QList<Hotword>> startHotwords;
        // When there are no hotwords, none is passed rather than an empty list.
        if (!hotwords.isEmpty())
            startHotwords = hotwords;
        const Result<QString> result =
            co_await meetings->start(meetingId, title, agenda, participants, phraseId, startHotwords);
        stepLog(stopwatch, QStringLiteral("meetingStart_done"));

        // The core started a meeting nobody shows, so it is aborted by the id the core returned.
        // Only when that abort fails is the meeting kept as the current recording, so the
        // controller still knows of a meeting that records; the outcome is abandoned either way.
        if (result.isSuccess() && (!shown() || meeting->isTransitionCancelled())) {
            // Nobody shows this meeting: it must not record on unseen.
            const QString orphan = result.success()->value();
            const Result<void> aborted = co_await meetings->markAborted(orphan);
            if (!aborted.isSuccess()) {
                cfWarn(kTag, QStringLiteral("启动后页面已离开或已取消，markAborted 失败，保留为当前会议: ") + orphan);
                meeting->setCurrentRecording(orphan, transcribing);
            }
            co_return outcome(Kind::abandoned);
        }
        // A failed start whose screen has left ends as abandoned rather than refused.
        if (!shown())
            co_return outcome(Kind::abandoned);

        // On success, the id the core returned becomes current with the gate's transcribing
        // decision.
        if (const Success<QString>* success = result.success()) {
            const QString id = success->value();
            meeting->setCurrentRecording(id, transcribing);
            stepLog(stopwatch, QStringLiteral("meetingStart_success (total=%1ms)").arg(stopwatch.elapsed()));
            co_return outcome(Kind::started, id);
        }
        stepLog(stopwatch, QStringLiteral("meetingStart_failed (total=%1ms)").arg(stopwatch.elapsed()));
        co_return outcome(Kind::refused, {}, *result.failure());
    };
    // withTransitionLock receives the recipe, and its task's outcome is returned as the start's
    // outcome.
    QCoro::Task<MeetingStartOutcome> running = meeting->withTransitionLock(recipe);
    MeetingStartOutcome ended = co_await running;
    co_return ended;
}

// Built from the meeting and hotword services the container provides.
const Provider<std::shared_ptr<const MeetingStartService>> meetingStartServiceProvider(
    "meetingStartServiceProvider", [](Ref ref) -> std::shared_ptr<const MeetingStartService> {
        const std::shared_ptr<const MeetingService> meetings = ref.watch(meetingServiceProvider);
        return std::make_shared<MeetingStartService>(meetings, ref.watch(hotwordServiceProvider));
    });

} // namespace cf
