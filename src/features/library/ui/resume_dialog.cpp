#include "features/library/ui/resume_dialog.h"

#include <memory>
#include <optional>
#include <utility>

#include <QPointer>
#include <QWidget>

#include "core/errors/cf_exception.h"
#include "core/logging/cf_log.h"
#include "core/meetings/meeting_card_rules.h"
#include "core/meetings/meeting_entry.h"
#include "core/meetings/meetings_list_controller.h"
#include "core/routing/route_paths.h"
#include "core/services/meeting_service.h"
#include "core/session/meeting_controller.h"
#include "core/stats/stats.h"
#include "platform/async/spawn.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"
#include "ui/widgets/app_confirm_dialog.h"
#include "ui/widgets/app_snack_bar.h"

namespace cf {

namespace {

AppConfirmDialogOptions optionsOf(const ResumeDialogForm& form)
{
    AppConfirmDialogOptions options;
    options.title = form.title;
    options.message = form.message;
    options.confirmLabel = form.confirmLabel;
    options.confirmKey = form.confirmKey;
    options.secondaryLabel = form.secondaryLabel;
    options.secondaryKey = form.secondaryKey;
    return options;
}

// With another meeting current, resuming would have the core close it: the
// user agrees first and it is ended (its note stays possible), not aborted.
QCoro::Task<bool> endCurrentBeforeResume(const QPointer<QWidget>& screen, ProviderContainer& container,
                                         const Meeting& meeting, const ResumeDialogVariant& variant,
                                         const QPointer<AppSnackBarHost>& host)
{
    const std::shared_ptr<MeetingController> controller = container.controller(meetingControllerProvider);
    const std::optional<QString> current = controller->state().currentRecordingId;
    if (!resumeMustEndCurrentFirst(meeting, current))
        co_return true;
    AppConfirmDialogOptions options;
    options.title = QStringLiteral("结束当前会议");
    options.message = endCurrentBeforeResumeMessage(meeting);
    options.confirmLabel = QStringLiteral("结束并恢复");
    options.confirmKey = variant.resumeKey + QStringLiteral("-end-current");
    const ConfirmOutcome outcome = co_await AppConfirmDialog::show(screen, std::move(options));
    if (outcome != true || !screen)
        co_return false;
    const Result<void> ended = co_await controller->endMeeting(*current);
    if (const Fail* failure = ended.failure()) {
        cfWarn(variant.logTag, QStringLiteral("end current before resume failed"), failure->error().toString());
        AppSnackBar::errorOn(host, QStringLiteral("结束当前会议失败：") + failure->error().userMessage());
        co_return false;
    }
    co_return true;
}

} // namespace

QCoro::Task<void> showResumeDialog(QWidget* context, ProviderContainer& container, Router* router, Meeting meeting,
                                   ResumeDialogCaller caller, std::function<void(bool)> onProcessing)
{
    const QPointer<QWidget> screen(context);
    const QPointer<Router> routerGuard(router);
    if (!screen)
        co_return;
    const ResumeDialogVariant variant = resumeDialogVariant(caller);
    const ResumeDialogForm form = resumeDialogForm(meeting, variant);
    AppConfirmDialogOptions options = optionsOf(form);
    const ConfirmOutcome outcome = co_await AppConfirmDialog::show(screen, std::move(options));
    const ResumeChoice choice = resumeChoiceOf(form, outcome);
    if (choice == ResumeChoice::none || !screen)
        co_return;

    const QPointer<AppSnackBarHost> host(AppSnackBarHost::of(screen));
    if (onProcessing)
        onProcessing(true);
    const std::shared_ptr<const MeetingService> service = container.read(meetingServiceProvider);

    if (choice == ResumeChoice::resume) {
        if (co_await endCurrentBeforeResume(screen, container, meeting, variant, host)) {
            const Result<void> cleaned = co_await service->cleanupOtherOrphans(meeting.id);
            if (const Fail* failure = cleaned.failure()) {
                cfWarn(variant.logTag, variant.resumeCleanupFailureText, failure->error().toString());
                AppSnackBar::errorOn(host, QStringLiteral("清理其他会议失败：") + failure->error().userMessage());
            } else {
                Stats::log(QStringLiteral("meeting_crash_recovered"));
                if (screen && routerGuard && routableMeetingId(meeting.id))
                    routerGuard->go(QString::fromLatin1(kMeetingRoute), MeetingEntry(MeetingEntryResume{meeting.id}));
            }
        }
    } else {
        const Result<void> archived = co_await service->markAborted(meeting.id);
        if (const Fail* failure = archived.failure()) {
            cfWarn(variant.logTag, QStringLiteral("markAborted failed"), failure->error().toString());
            AppSnackBar::errorOn(host, QStringLiteral("归档失败：") + failure->error().userMessage());
        } else {
            Stats::log(QStringLiteral("meeting_archived"));
            // No clean-up of other orphans here: it would close the meeting
            // recording right now.
            if (variant.reloadListAfterArchive)
                spawn(container.controller(meetingsListProvider)->load());
        }
    }
    if (onProcessing)
        onProcessing(false);
}

} // namespace cf
