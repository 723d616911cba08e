/*
 * Shows the close question as a confirm dialog with a "remember" checkbox and turns the pressed
 * button into a CloseAskResult. With a tray, confirm means hide to the tray and the secondary
 * button means exit. Without a tray, the secondary button is removed and confirm means exit. The
 * checkbox state travels with the result, so the caller can store the choice.
 */
#include "app/close/close_ask_dialog.h"

#include <memory>

#include <QCheckBox>
#include <QPointer>

#include "ui/theme/app_theme.h"
#include "ui/widgets/app_confirm_dialog.h"

namespace cf {

QCoro::Task<std::optional<CloseAskResult>> CloseAskDialog::show(QWidget* context, bool trayAvailable)
{
    auto* remember = new QCheckBox(QStringLiteral("记住我的选择（可在设置中修改）"));
    remember->setObjectName(QStringLiteral("close-ask-remember"));
    setFormControlStyle(remember);
    // The guarded pointer becomes null if the box is deleted, so the later read yields false
    // instead of touching a destroyed widget.
    const QPointer<QCheckBox> rememberBox(remember);
    AppConfirmDialogOptions options;
    options.title = QStringLiteral("关闭 Confera");
    options.message = QStringLiteral("您希望直接退出应用，还是隐藏到系统托盘继续运行？");
    options.cancelKey = QStringLiteral("close-ask-cancel");
    options.secondaryLabel = QStringLiteral("直接退出");
    options.secondaryKey = QStringLiteral("close-ask-exit");
    options.confirmLabel = QStringLiteral("隐藏到托盘");
    options.confirmKey = QStringLiteral("close-ask-tray");
    if (!trayAvailable) {
        options.message = QStringLiteral("系统托盘不可用，关闭窗口将直接退出应用。确定要退出吗？");
        options.secondaryLabel.reset();
        options.secondaryKey.clear();
        options.confirmLabel = QStringLiteral("直接退出");
        options.confirmKey = QStringLiteral("close-ask-exit");
    }
    options.extra = remember;
    AppConfirmDialog* dialog = AppConfirmDialog::open(context, options);
    // The box goes with the dialog; read it before the dialog is gone.
    bool ticked = false;
    // The checkbox is the connection's context object, so the slot is dropped once the box is
    // destroyed.
    QObject::connect(dialog, &AppConfirmDialog::outcomeReady, remember, [&ticked, rememberBox] {
        ticked = rememberBox && rememberBox->isChecked();
    });
    const ConfirmOutcome outcome = co_await dialog->closed();
    // An empty outcome means the dialog was dismissed. Otherwise true is the confirm button and
    // false is the secondary button.
    if (!outcome)
        co_return std::nullopt;
    if (!trayAvailable) {
        // With only two buttons, cancel yields false: only confirm exits.
        if (!*outcome)
            co_return std::nullopt;
        co_return CloseAskResult{CloseBehavior::exit, ticked};
    }
    // Example: with a tray, pressing the secondary exit button gives false, so the result is exit
    // together with the checkbox state.
    co_return CloseAskResult{*outcome ? CloseBehavior::tray : CloseBehavior::exit, ticked};
}

} // namespace cf
