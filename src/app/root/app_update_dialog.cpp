/*
 * Shows the update prompt chosen by an AppUpdateDecision. A forced decision builds a modal dialog
 * that cannot be dismissed. It offers an exit button that calls the caller's hook and, when there
 * is a URL, a download button. A soft decision runs the shared confirmation as a detached
 * coroutine and opens the download page on confirm. Opening the browser is asynchronous, and a
 * failure shows a snack bar with the URL if the widget still exists. Both kinds count
 * "update_prompted" before showing.
 */
#include "app/root/app_update_dialog.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/stats/stats.h"
#include "core/update/app_update.h"
#include "core/update/external_links.h"
#include "platform/async/spawn.h"
#include "ui/theme/app_fonts.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/app_confirm_dialog.h"
#include "ui/widgets/app_dialog_frame.h"
#include "ui/widgets/app_snack_bar.h"

namespace cf {

namespace {

// Neither Escape nor closing the window ends it: it stays until the
// process does.
class ForcedUpdateDialog final : public QDialog {
public:
    using QDialog::QDialog;

protected:
    // Escape is swallowed here; every other key still reaches QDialog's own handling.
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Escape)
            return;
        QDialog::keyPressEvent(event);
    }
    // Ignoring the close event keeps the window open when the window system asks to close it.
    void closeEvent(QCloseEvent* event) override { event->ignore(); }
    // With an empty reject, nothing that routes through reject can end the dialog.
    void reject() override {}
};

// The widget is taken as a QPointer and the URL by value because the coroutine resumes after the
// caller has returned. The widget may be gone by then, so the snack bar is shown only if it still
// exists.
QCoro::Task<void> openDownloadPage(QPointer<QWidget> context, QString url)
{
    const bool opened = co_await openExternalHttpsUrl(url);
    if (!opened && context)
        AppSnackBar::show(context, QStringLiteral("未能打开浏览器，请手动访问下载页：\n") + url);
}

void showForced(QWidget* context, const AppUpdateDecision& decision, std::function<void()> onForcedExit)
{
    // Parented to the context's top-level window, or a window of its own when there is no context.
    auto* dialog = new ForcedUpdateDialog(context ? context->window() : nullptr);
    // Modal, so a click outside the card does nothing: the dialog stays.
    auto* column = new QVBoxLayout(installAppDialogFrame(dialog));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->setWindowTitle(QStringLiteral("需要更新后使用"));
    column->setContentsMargins(24, 24, 24, 16);
    column->setSpacing(16);
    auto* title = new QLabel(QStringLiteral("需要更新后使用"), dialog);
    title->setTextFormat(Qt::PlainText);
    title->setFont(appFont(AppTextStyle::title));
    auto* scroll = new QScrollArea(dialog);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setMinimumSize(400, 120);
    scroll->setMaximumHeight(360);
    setScrollBarStyle(scroll);
    auto* body = new QLabel(forcedUpdateBody(decision), scroll);
    body->setObjectName(QStringLiteral("update-forced-body"));
    body->setTextFormat(Qt::PlainText);
    body->setWordWrap(true);
    scroll->setWidget(body);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* exitButton = new QPushButton(QStringLiteral("退出"), dialog);
    exitButton->setObjectName(QStringLiteral("update-forced-exit"));
    setButtonVariant(exitButton, AppButtonVariant::text);
    // The exit hook is copied into the lambda and may be empty, in which case the button does
    // nothing.
    QObject::connect(exitButton, &QPushButton::clicked, dialog, [onForcedExit] {
        if (onForcedExit)
            onForcedExit();
    });
    buttons->addWidget(exitButton);
    if (decision.hasDownloadUrl()) {
        auto* download = new QPushButton(QStringLiteral("去下载"), dialog);
        download->setObjectName(QStringLiteral("update-forced-download"));
        setButtonVariant(download, AppButtonVariant::filled);
        // Copied so the lambda does not refer to the caller's decision after showForced returns.
        const QString url = decision.downloadUrl;
        QObject::connect(download, &QPushButton::clicked, dialog,
                         [dialog, url] { spawn(openDownloadPage(dialog, url)); });
        buttons->addWidget(download);
    }
    column->addWidget(title);
    column->addWidget(scroll, 1);
    column->addLayout(buttons);
    dialog->open();
}

QCoro::Task<void> showSoft(QPointer<QWidget> context, AppUpdateDecision decision)
{
    AppConfirmDialogOptions options;
    options.title = QStringLiteral("发现新版本 ") + decision.version;
    options.message = softUpdateMessage(decision);
    options.confirmLabel = QStringLiteral("立即下载");
    options.confirmKey = QStringLiteral("update-soft-download");
    options.cancelLabel = QStringLiteral("稍后");
    options.cancelKey = QStringLiteral("update-soft-later");
    const ConfirmOutcome outcome = co_await AppConfirmDialog::show(context, std::move(options));
    // Only an explicit confirm downloads; cancel, or a dismissal with no answer, counts
    // "update_dismissed". A confirm whose context has gone opens nothing and counts nothing.
    if (outcome.value_or(false)) {
        if (context)
            co_await openDownloadPage(context, decision.downloadUrl);
        co_return;
    }
    Stats::log(QStringLiteral("update_dismissed"));
}

} // namespace

QString forcedUpdateBody(const AppUpdateDecision& decision)
{
    // For example, version "2.0" with notes " fixes " gives the sentence, a blank line and
    // "fixes"; blank notes leave the sentence alone.
    QString body = QStringLiteral("当前版本过旧，请更新到 ") + decision.version + QStringLiteral(" 后使用。");
    const QString notes = decision.notes.trimmed();
    if (!notes.isEmpty())
        body += QStringLiteral("\n\n") + notes;
    return body;
}

QString softUpdateMessage(const AppUpdateDecision& decision)
{
    const QString notes = decision.notes.trimmed();
    return notes.isEmpty() ? QStringLiteral("新版本包含改进与修复，建议更新后使用。") : notes;
}

void showAppUpdateDialog(QWidget* context, const AppUpdateDecision& decision, std::function<void()> onForcedExit)
{
    // Any kind other than forced or soft shows nothing and counts nothing.
    if (decision.kind == AppUpdateKind::forced) {
        Stats::log(QStringLiteral("update_prompted"));
        showForced(context, decision, std::move(onForcedExit));
        return;
    }
    if (decision.kind == AppUpdateKind::soft) {
        Stats::log(QStringLiteral("update_prompted"));
        spawn(showSoft(context, decision));
    }
}

} // namespace cf
