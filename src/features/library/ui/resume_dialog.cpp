/*
 * Shows the recovery dialog over a screen. showResumeDialog builds a ScreenResumeHost around the
 * calling widget and hands it to a ResumeDialogController, whose run decides which questions to
 * ask and which core calls to make. The controller reaches the screen only through the host's
 * overrides. The host keeps guarded pointers to the screen, router and snack-bar host, so each
 * step after an await checks what still lives. The snack-bar host is looked up once, when the host
 * is built.
 */
#include "features/library/ui/resume_dialog.h"

#include <memory>
#include <optional>
#include <utility>

#include <QPointer>
#include <QWidget>

#include "core/meetings/meeting_entry.h"
#include "core/routing/route_paths.h"
#include "features/library/logic/resume_dialog_controller.h"
#include "features/library/logic/resume_dialog_host.h"
#include "platform/router/router.h"
#include "ui/widgets/app_confirm_dialog.h"
#include "ui/widgets/app_snack_bar.h"

namespace cf {

namespace {

// Copies the form's texts and keys field by field; any option the form does not carry keeps the
// dialog options' default.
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

// The dialogs over the screen that opened the recovery. The snack-bar host
// is the screen's at the time: a screen gone meanwhile still has its
// messages shown where it stood.
class ScreenResumeHost final : public ResumeDialogHost {
public:
    ScreenResumeHost(QWidget* screen, Router* router, std::function<void(bool)> onProcessing)
        : m_screen(screen)
        , m_router(router)
        , m_messenger(AppSnackBarHost::of(screen))
        , m_onProcessing(std::move(onProcessing))
    {
    }

    bool isShown() const override { return m_screen != nullptr; }

    QCoro::Task<std::optional<bool>> ask(ResumeDialogForm form) override
    {
        // Unlike confirmEndCurrent, the optional answer is handed on as the dialog gives it, so
        // the controller can tell a missing answer from a yes or a no.
        return AppConfirmDialog::show(m_screen, optionsOf(form));
    }

    QCoro::Task<bool> confirmEndCurrent(QString message, QString confirmKey) override
    {
        AppConfirmDialogOptions options;
        options.title = QStringLiteral("结束当前会议");
        options.message = std::move(message);
        options.confirmLabel = QStringLiteral("结束并恢复");
        options.confirmKey = std::move(confirmKey);
        const ConfirmOutcome outcome = co_await AppConfirmDialog::show(m_screen, std::move(options));
        // Only a true answer agrees. A false answer and an empty outcome both count as declining.
        co_return outcome == true;
    }

    void showError(const QString& message) override { AppSnackBar::errorOn(m_messenger, message); }

    void openResumedMeeting(const QString& meetingId) override
    {
        // Both the screen and the router must still be alive. Otherwise the resumed meeting is
        // left unopened, and nothing tells the user.
        if (m_screen && m_router)
            m_router->go(QString::fromLatin1(kMeetingRoute), MeetingEntry(MeetingEntryResume{meetingId}));
    }

    void setProcessing(bool processing) override
    {
        // An empty callback, which is showResumeDialog's default, makes this do nothing.
        if (m_onProcessing)
            m_onProcessing(processing);
    }

private:
    QPointer<QWidget> m_screen;
    QPointer<Router> m_router;
    QPointer<AppSnackBarHost> m_messenger;
    std::function<void(bool)> m_onProcessing;
};

} // namespace

QCoro::Task<void> showResumeDialog(QWidget* context, ResumeDialogServices services, Router* router, Meeting meeting,
                                   ResumeDialogCaller caller, std::function<void(bool)> onProcessing)
{
    // With no widget to show the dialog over, nothing is asked, no core call is made and the task
    // completes at once.
    if (!context)
        co_return;
    // Host and controller live in this coroutine's frame, so they stay alive until run completes,
    // across every await inside it.
    ScreenResumeHost host(context, router, std::move(onProcessing));
    ResumeDialogController controller(std::move(services), host);
    co_await controller.run(std::move(meeting), caller);
}

} // namespace cf
