/*
 * Shows the sensitive-data consent notice in the shared confirmation dialog and reports whether
 * the user agreed. The dialog carries an extra text button. A click on it spawns a coroutine that
 * hides the dialog while the privacy page is pushed on the router, then shows the dialog again
 * once that push completes. The dialog and the router are both held by QPointer, so either may be
 * destroyed while a step awaits.
 */
#include "features/consent/ui/sensitive_consent_dialog.h"

#include <memory>

#include <QPointer>
#include <QPushButton>

#include "core/routing/route_paths.h"
#include "platform/async/spawn.h"
#include "platform/router/router.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/app_confirm_dialog.h"

namespace cf {

namespace {

const QString kNotice = QStringLiteral(
    "实时转写与智能纪要需要处理你的声音特征与转写文本，其中可能包含敏感个人信息。相关内容仅用于生成转写与纪要，处理完成后即销毁，云端不留存。"
    "\n\n"
    "你可以不同意：本次操作将不启动云端转写，本地功能不受影响；也可随时在「设置 → 云端功能」停用全部云端功能。");

// The privacy page opens over the notice: the notice steps aside while the
// page is shown and comes back, still unanswered, when the page is left.
QCoro::Task<void> showPrivacyOver(QPointer<AppConfirmDialog> dialog, QPointer<Router> router)
{
    // Without a router there is nowhere to show the page, so the dialog is left as it is.
    if (!router)
        co_return;
    if (dialog)
        dialog->hide();
    co_await router->push(QString::fromLatin1(kPrivacyRoute));
    // The dialog is checked again after the push because it may have been closed or destroyed
    // while the page was shown.
    if (dialog)
        dialog->setVisible(true);
}

} // namespace

QCoro::Task<bool> showSensitiveConsentNotice(QWidget* context, Router* router)
{
    const QPointer<Router> privacyRouter = router;
    auto* link = new QPushButton(QStringLiteral("查看《隐私政策》"));
    link->setObjectName(QStringLiteral("sensitive-consent-privacy-link"));
    setButtonVariant(link, AppButtonVariant::text);

    AppConfirmDialogOptions options;
    options.title = QStringLiteral("敏感个人信息处理告知");
    options.message = kNotice;
    options.confirmLabel = QStringLiteral("同意并继续");
    options.confirmKey = QStringLiteral("sensitive-consent-confirm");
    options.cancelLabel = QStringLiteral("不同意");
    options.cancelKey = QStringLiteral("sensitive-consent-cancel");
    options.extra = link;
    QPointer<AppConfirmDialog> dialog = AppConfirmDialog::open(context, std::move(options));
    // The dialog is the connection's context, so clicks stop reaching the lambda once the dialog
    // is destroyed.
    QObject::connect(link, &QPushButton::clicked, dialog,
                     [dialog, privacyRouter] { spawn(showPrivacyOver(dialog, privacyRouter)); });
    const ConfirmOutcome outcome = co_await dialog->closed();
    // Any outcome other than ConfirmOutcome(true) yields false.
    co_return outcome == ConfirmOutcome(true);
}

} // namespace cf
