/*
 * Asks through the shared confirm dialog whether meeting recordings may be backed up locally, and
 * turns the dialog's three possible outcomes into a consent answer.
 */
#include "features/meeting/ui/recording_consent_dialog.h"

#include "ui/widgets/app_confirm_dialog.h"

namespace cf {

QCoro::Task<RecordingConsentAnswer> showRecordingConsentDialog(QWidget* context)
{
    AppConfirmDialogOptions options;
    options.title = QStringLiteral("录音本地备份");
    options.message = QStringLiteral("Confera 可将会议录音加密存储于您的本地设备（不上传云端），用于断网后重新转写。"
                                     "您可随时在设置中关闭此功能。");
    options.confirmLabel = QStringLiteral("同意");
    options.confirmKey = QStringLiteral("recording-consent-agree");
    options.cancelLabel = QStringLiteral("拒绝");
    options.cancelKey = QStringLiteral("recording-consent-deny");
    QCoro::Task<ConfirmOutcome> asking = AppConfirmDialog::show(context, std::move(options));
    const ConfirmOutcome outcome = co_await asking;
    // An empty outcome means the dialog closed with neither button; true means agree and false
    // means deny.
    if (!outcome)
        co_return RecordingConsentAnswer::dismissed;
    co_return *outcome ? RecordingConsentAnswer::agree : RecordingConsentAnswer::deny;
}

} // namespace cf
