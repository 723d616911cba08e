/*
 * Drives the recovery dialog for a meeting that an earlier run left recording. run asks the host
 * with a form chosen from the caller and maps the answer to resume, archive or nothing. The chosen
 * action runs between the host's processing on and off. Resume may first end another current
 * meeting, then cleans up other orphans and opens the resumed meeting. Archive marks the meeting
 * aborted and reloads the shared list for variants that ask for it. Failures are logged under the
 * variant's tag and shown as errors.
 */
#include "features/library/logic/resume_dialog_controller.h"

#include <optional>
#include <utility>

#include "core/errors/cf_exception.h"
#include "core/logging/cf_log.h"
#include "core/meetings/meeting_card_rules.h"
#include "core/meetings/meetings_list_controller.h"
#include "core/services/meeting_service.h"
#include "core/session/meeting_controller.h"
#include "core/stats/stats.h"
#include "features/library/logic/resume_dialog_host.h"
#include "platform/async/spawn.h"
#include "platform/state/provider_container.h"

namespace cf {

ResumeDialogServices composeResumeDialogServices(ProviderContainer& container)
{
    // Reads the meeting service and takes the live meeting and list controllers from the
    // container, in the order ResumeDialogServices declares them.
    return {container.read(meetingServiceProvider), container.controller(meetingControllerProvider),
            container.controller(meetingsListProvider)};
}

ResumeDialogController::ResumeDialogController(ResumeDialogServices services, ResumeDialogHost& host)
    : m_services(std::move(services))
    , m_host(host)
{
}

QCoro::Task<void> ResumeDialogController::run(Meeting meeting, ResumeDialogCaller caller)
{
    // Nothing happens when the host is not shown. The host is checked again after the dialog,
    // since it may have closed while the user was answering.
    if (!m_host.isShown())
        co_return;
    const ResumeDialogVariant variant = resumeDialogVariant(caller);
    const ResumeDialogForm form = resumeDialogForm(meeting, variant);
    // Named before the co_await: see src/platform/async/README.md.
    QCoro::Task<std::optional<bool>> asking = m_host.ask(form);
    const std::optional<bool> outcome = co_await asking;
    // resumeChoiceOf turns the form and the dialog's optional answer into a choice. A choice of
    // none ends the run without touching processing.
    const ResumeChoice choice = resumeChoiceOf(form, outcome);
    if (choice == ResumeChoice::none || !m_host.isShown())
        co_return;
    // Processing is switched on only around the chosen action. It is cleared after that action
    // returns, including the action's own failure returns, which end resume or archive but not
    // run.
    m_host.setProcessing(true);
    if (choice == ResumeChoice::resume)
        co_await resume(meeting, variant);
    else
        co_await archive(meeting, variant);
    m_host.setProcessing(false);
}

// With another meeting current, resuming would have the core close it: the
// user agrees first and it is ended (its note stays possible), not aborted.
QCoro::Task<bool> ResumeDialogController::endCurrentBeforeResume(const Meeting& meeting,
                                                                 const ResumeDialogVariant& variant)
{
    // The current recording id, passed to resumeMustEndCurrentFirst, decides whether another
    // meeting stands in the way. If none does, the resume goes straight on.
    const std::optional<QString> current = m_services.live->state().currentRecordingId;
    if (!resumeMustEndCurrentFirst(meeting, current))
        co_return true;
    QCoro::Task<bool> asking = m_host.confirmEndCurrent(endCurrentBeforeResumeMessage(meeting),
                                                        variant.resumeKey + QStringLiteral("-end-current"));
    // A refusal, or a host that closed while confirming, cancels the resume.
    if (!co_await asking || !m_host.isShown())
        co_return false;
    // *current is dereferenced here, so this path relies on resumeMustEndCurrentFirst being true
    // only when an id is current.
    const Result<void> ended = co_await m_services.live->endMeeting(*current);
    if (const Fail* failure = ended.failure()) {
        cfWarn(variant.logTag, QStringLiteral("end current before resume failed"), failure->error().toString());
        m_host.showError(QStringLiteral("结束当前会议失败：") + failure->error().userMessage());
        co_return false;
    }
    co_return true;
}

QCoro::Task<void> ResumeDialogController::resume(const Meeting& meeting, const ResumeDialogVariant& variant)
{
    if (!co_await endCurrentBeforeResume(meeting, variant))
        co_return;
    // Other orphaned meetings are cleaned up only after any current meeting has ended. A failure
    // stops before the meeting is opened or counted.
    const Result<void> cleaned = co_await m_services.meetings->cleanupOtherOrphans(meeting.id);
    if (const Fail* failure = cleaned.failure()) {
        cfWarn(variant.logTag, variant.resumeCleanupFailureText, failure->error().toString());
        m_host.showError(QStringLiteral("清理其他会议失败：") + failure->error().userMessage());
        co_return;
    }
    Stats::log(QStringLiteral("meeting_crash_recovered"));
    // The meeting is opened only when routableMeetingId accepts its id; otherwise the recovery is
    // still logged as done.
    if (routableMeetingId(meeting.id))
        m_host.openResumedMeeting(meeting.id);
}

QCoro::Task<void> ResumeDialogController::archive(const Meeting& meeting, const ResumeDialogVariant& variant)
{
    // A failed markAborted is logged and shown, and skips both the stats entry and the list
    // reload.
    const Result<void> archived = co_await m_services.meetings->markAborted(meeting.id);
    if (const Fail* failure = archived.failure()) {
        cfWarn(variant.logTag, QStringLiteral("markAborted failed"), failure->error().toString());
        m_host.showError(QStringLiteral("归档失败：") + failure->error().userMessage());
        co_return;
    }
    Stats::log(QStringLiteral("meeting_archived"));
    // No clean-up of other orphans here: it would close the meeting
    // recording right now.
    if (variant.reloadListAfterArchive)
        spawn(m_services.list->load());
}

} // namespace cf
